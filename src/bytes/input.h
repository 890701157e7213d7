// The byte layer under the character reader: blocks from a Source, an inline byte
// fetch, and the pending pushed-back characters that every read takes first.
#pragma once

#include <cassert>
#include <cstdint>

#include "bytes/leading_text.h"
#include "nestcheck/nestcheck.h"

namespace nestcheck {

constexpr int END_OF_INPUT = -1;
// Callers leave at most three characters pending, but for the first word of a line that
// --modern reads ahead and gives back (LINE_PEEK_BYTES, reader.h); a little headroom more.
constexpr int PENDING_CAPACITY = 80;

// A tab moves a column to the next multiple of TAB_WIDTH, (column + 8) / 8 * 8. Columns are
// never negative, so the division is a mask.
constexpr std::int64_t TAB_WIDTH = 8;
static_assert((TAB_WIDTH & (TAB_WIDTH - 1)) == 0, "the tab width is a power of two");
inline std::int64_t next_tab_stop(std::int64_t column) { return (column & ~(TAB_WIDTH - 1)) + TAB_WIDTH; }

struct Reader {
    const unsigned char* pos = nullptr;
    const unsigned char* end = nullptr;
    const unsigned char* begin = nullptr;  // the current block's first byte
    Source* source = nullptr;
    bool ended = true;        // end of input met: permanent for this input
    bool read_failed = false; // the input ended by a read error
    int pending[PENDING_CAPACITY] = {};
    int pending_count = 0;
    std::uint64_t rereads = 0;  // pushed-back characters taken again
    std::uint64_t blocks = 0;   // blocks loaded: a block's bytes are valid until the next
    // The bytes loaded before the current block: its offset in the input, until segments
    // taken over are skipped. That happens only past the leading text, and the count still
    // grows, so the reader is never taken to be in it again.
    std::uint64_t begin_offset = 0;
    LeadingText leading;             // where a file's leading text ends, when it is watched
    // Under --modern: the column of the block's first byte on its line, the column of one
    // byte the reader was asked to keep, worked out before its block goes, and the block's
    // first CR (its end when it has none), so that the windows before it need not look
    // for CR LF.
    bool modern = false;
    const unsigned char* first_cr = nullptr;
    // For the column a report names: the characters of the line before the block's first
    // byte, worked out before the block goes.
    bool columns = false;
    std::int64_t begin_column = 0;
    std::int64_t begin_chars = 0;
    // The byte a report may be about (columns on): in the current block, or, once its
    // block has gone, its value and the characters before it on its line.
    const unsigned char* spot = nullptr;
    int spot_byte = 0;
    std::int64_t spot_chars = -1;  // -1: no byte
    // Under --modern with columns on: the bytes right before the current block (at most
    // PENDING_CAPACITY, from the blocks before) and the characters before each on its line,
    // so that a character of an earlier block given back is still known.
    unsigned char tail[PENDING_CAPACITY] = {};
    std::int64_t tail_chars[PENDING_CAPACITY] = {};
    int tail_size = 0;
    const unsigned char* kept = nullptr;  // in the current block; null once worked out
    std::int64_t kept_column = 0;
};

// Starts reading a new input with nothing pending.
void attach_input(Reader& r, Source* source);
// Loads the first block without consuming it; false when reading fails at once.
bool prime_input(Reader& r);
// Fetches the next block; returns its first byte or END_OF_INPUT.
int refill_and_read(Reader& r);

// Under --modern, before the first block of a file's start is loaded: its leading text is
// looked for in each block as it loads.
inline void watch_leading_text(Reader& r) {
    r.leading = LeadingText();
    r.leading.watched = r.leading.scanning = true;
}
// The offset of the next byte the reader takes, pending characters counted as the bytes
// before it they were read from.
inline std::uint64_t reading_offset(const Reader& r) {
    const std::uint64_t at = r.begin_offset + static_cast<std::uint64_t>(r.pos ? r.pos - r.begin : 0);
    const auto pending = static_cast<std::uint64_t>(r.pending_count);
    return at >= pending ? at - pending : 0;
}
// Whether the reader is still in the watched leading text where an ignore-file counts: up
// to its first code (or where none has been found yet), within the first
// LEADING_TEXT_LIMIT bytes. The same wherever the blocks end: the bytes read have been
// scanned.
inline bool in_leading_text(const Reader& r) {
    if (!r.leading.watched) return false;
    const std::uint64_t at = reading_offset(r);
    return at < LEADING_TEXT_LIMIT && at <= r.leading.first_code;
}

// The column of byte p of the current block on its line (under --modern).
std::int64_t column_in_block(const Reader& r, const unsigned char* p);
// The characters before byte p of the current block on its line (columns on): UTF-8
// sequences count one, a tab one, any other byte one.
std::int64_t chars_in_block(const Reader& r, const unsigned char* p);
// Marks byte p of the current block as the one a report may be about.
inline void mark_spot(Reader& r, const unsigned char* p) { r.spot = p; }
// Marks no byte.
inline void clear_spot(Reader& r) {
    r.spot = nullptr;
    r.spot_chars = -1;
}
// The marked byte and the characters before it on its line; false when none is marked.
inline bool spot_chars(const Reader& r, int& byte, std::int64_t& chars) {
    if (r.spot) {
        byte = *r.spot;
        chars = chars_in_block(r, r.spot);
        return true;
    }
    byte = r.spot_byte;
    chars = r.spot_chars;
    return chars >= 0;
}
// Asks for the column of byte p of the current block, kept when its block goes.
inline void keep_column(Reader& r, const unsigned char* p) { r.kept = p; }
// The column asked for with keep_column.
inline std::int64_t kept_column(const Reader& r) { return r.kept ? column_in_block(r, r.kept) : r.kept_column; }

// The next byte with no processing at all: a pending character first.
inline int read_raw(Reader& r) {
    if (r.pending_count != 0) {
        ++r.rereads;
        return r.pending[--r.pending_count];
    }
    if (r.pos != r.end) return *r.pos++;
    return refill_and_read(r);
}

// The fast path has passed over the bytes of the current block before p (at most its
// end), with nothing pending: reading goes on at p.
inline void skip_to(Reader& r, const unsigned char* p) {
    assert(r.pending_count == 0 && p <= r.end);
    r.pos = p;
}

// Where the fast path may go on after a step that read through the reader: where the
// reader stands, or null when characters are pending or the input has ended.
inline const unsigned char* resume_point(const Reader& r) { return r.pending_count == 0 ? r.pos : nullptr; }

// Returns a character to the input; end of input is met again anyway, so it is dropped.
inline void push_back(Reader& r, int c) {
    if (c == END_OF_INPUT) return;
    assert(r.pending_count < PENDING_CAPACITY);
    if (r.pending_count < PENDING_CAPACITY) r.pending[r.pending_count++] = c;
}

// Returns a result of next_char: its line-start mark was counted already, so it goes
// back as a blank.
inline void push_back_char(Reader& r, int c) { push_back(r, c == '\n' ? ' ' : c); }

// Under --modern, for the character just read from pending slot `at`: marks it as the spot
// where it and every slot below it are given back unchanged, the bytes right before the
// reader in reverse (slot 0 at the byte just read), in the block or in the tail before
// it. A blank that stands for a run, a comment or a line start breaks that. False where
// it does not hold.
bool mark_given_back(Reader& r, int at);

// Marks the character c that a read has just returned as the spot, where it is known
// where it stood: the byte before the reader, when c was read from the input, or when the
// one character pending before the read was c and is that byte, pushed back after it was
// read; under --modern also one given back below others (mark_given_back). False where
// that is not known. pending_before: the characters pending before the read.
inline bool mark_read_char(Reader& r, int pending_before, int c) {
    if (r.pos && r.pos != r.begin &&
        (pending_before == 0 || (pending_before == 1 && r.pending_count == 0 && r.pos[-1] == c))) {
        mark_spot(r, r.pos - 1);
        return true;
    }
    return r.modern && pending_before > 0 && mark_given_back(r, pending_before - 1);
}

// Whether the next byte is a line end, leaving it unread.
inline bool line_end_follows(Reader& r) {
    if (r.pending_count == 0 && r.pos != r.end) return *r.pos == '\n';
    const int c = read_raw(r);
    push_back(r, c);
    return c == '\n';
}

}  // namespace nestcheck
