// The byte layer: loading a Source's blocks, and the end of an input.
#include "bytes/input.h"

#include <algorithm>
#include <cstring>

namespace nestcheck {

namespace {

// The byte `back` bytes before the reader (1: the byte just read), in the block or in the
// tail before it; -1 where it is not known.
int byte_back(const Reader& r, int back) {
    if (!r.pos) return -1;
    const std::ptrdiff_t in_block = r.pos - r.begin;
    if (back <= in_block) return r.pos[-back];
    const std::ptrdiff_t t = r.tail_size - (back - in_block);
    return t >= 0 ? r.tail[t] : -1;
}

// Before the block goes (under --modern): its last bytes, after those kept of the blocks
// before, become the tail, with the characters before each on its line. Returns the
// characters before the block's end on its line.
std::int64_t keep_tail(Reader& r) {
    const std::ptrdiff_t from_block = std::min<std::ptrdiff_t>(r.end - r.begin, PENDING_CAPACITY);
    const int from_tail = std::min(r.tail_size, PENDING_CAPACITY - static_cast<int>(from_block));
    const int drop = r.tail_size - from_tail;
    std::memmove(r.tail, r.tail + drop, static_cast<std::size_t>(from_tail));
    std::memmove(r.tail_chars, r.tail_chars + drop, static_cast<std::size_t>(from_tail) * sizeof r.tail_chars[0]);
    int n = from_tail;
    const unsigned char* p = r.end - from_block;
    std::int64_t chars = chars_in_block(r, p);
    for (; p != r.end; ++p, ++n) {
        r.tail[n] = *p;
        r.tail_chars[n] = chars;
        chars = *p == '\n' ? 0 : chars + ((*p & 0xC0) != 0x80);
    }
    r.tail_size = n;
    return chars;
}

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
        r.begin_chars = r.modern ? keep_tail(r) : chars_in_block(r, r.end);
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
    r.tail_size = 0;
}

bool prime_input(Reader& r) {
    load_block(r);
    return !r.read_failed;
}

bool mark_given_back(Reader& r, int at) {
    // While characters are pending the reader stands still: each slot still holds what was
    // pushed there, with the reader where it was then.
    for (int i = 0; i <= at; ++i)
        if (byte_back(r, i + 1) != r.pending[i]) return false;
    const std::ptrdiff_t in_block = r.pos - r.begin;
    if (at < in_block) {
        mark_spot(r, r.pos - 1 - at);
    } else {
        const std::ptrdiff_t t = r.tail_size - 1 - (at - in_block);
        r.spot = nullptr;
        r.spot_byte = r.pending[at];
        r.spot_chars = r.tail_chars[t];
    }
    return true;
}

int refill_and_read(Reader& r) {
    if (!load_block(r)) return END_OF_INPUT;
    return *r.pos++;
}

}  // namespace nestcheck
