// The byte layer: loading a Source's blocks, and the end of an input.
#include "bytes/input.h"

#include <cstring>

namespace nestcheck {

namespace {

// Makes the next non-empty block current; false once the input has ended.
bool load_block(Reader& r) {
    // The block's bytes go at the next call: the columns that need them are worked out now.
    if (r.modern && r.end) {
        if (r.kept) r.kept_column = column_in_block(r, r.kept);
        r.kept = nullptr;
        r.begin_column = column_in_block(r, r.end);
    }
    if (r.columns && r.end) {
        if (r.spot) {
            r.spot_byte = *r.spot;
            r.spot_chars = chars_in_block(r, r.spot);
            r.spot = nullptr;
        }
        r.begin_chars = chars_in_block(r, r.end);
    }
    if (r.begin) r.begin_offset += static_cast<std::uint64_t>(r.end - r.begin);
    while (!r.ended) {
        const unsigned char* data = nullptr;
        std::size_t size = 0;
        int status = r.source->next_block(data, size);
        if (status > 0 && size > 0) {
            r.begin = r.pos = data;
            r.end = data + size;
            if (r.modern) {
                const void* cr = std::memchr(data, '\r', size);
                r.first_cr = cr ? static_cast<const unsigned char*>(cr) : r.end;
            }
            ++r.blocks;
            if (r.leading.scanning) scan_leading_text(r.leading, data, r.end, r.begin_offset);
            return true;
        }
        if (status <= 0) {
            r.ended = true;
            r.read_failed = status < 0;
        }
    }
    r.begin = r.pos = r.end = nullptr;
    return false;
}

}  // namespace

std::int64_t column_in_block(const Reader& r, const unsigned char* p) {
    const unsigned char* from = p;
    while (from != r.begin && from[-1] != '\n') --from;
    std::int64_t column = from == r.begin ? r.begin_column : 0;
    for (; from != p; ++from) column = *from == '\t' ? next_tab_stop(column) : column + 1;
    return column;
}

std::int64_t chars_in_block(const Reader& r, const unsigned char* p) {
    const unsigned char* from = p;
    while (from != r.begin && from[-1] != '\n') --from;
    std::int64_t chars = from == r.begin ? r.begin_chars : 0;
    for (; from != p; ++from) chars += (*from & 0xC0) != 0x80;  // a continuation byte adds none
    return chars;
}

void attach_input(Reader& r, Source* source) {
    r.source = source;
    r.begin = r.pos = r.end = nullptr;
    r.begin_column = 0;
    r.begin_chars = 0;
    r.begin_offset = 0;
    r.leading = LeadingText();
    r.kept = nullptr;
    clear_spot(r);
    r.ended = source == nullptr;
    r.read_failed = false;
    r.pending_count = 0;
}

bool prime_input(Reader& r) {
    load_block(r);
    return !r.read_failed;
}

int refill_and_read(Reader& r) {
    if (!load_block(r)) return END_OF_INPUT;
    return *r.pos++;
}

}  // namespace nestcheck
