// The fast per-byte path. Every skip here is exact: each byte skipped is one whose
// handler would change nothing, so the output is the plain loop's, byte for byte; the
// fuzzer and the unit tests compare the two.
#include "driver/dispatch.h"
#include "reader/reader.h"
#include "reader/scan.h"

namespace nestcheck {

namespace {

// A line start in code met in the buffer: counts the lines and measures the indentation
// of the bytes in [p, end), as the reader's line-start procedure would. Returns the first
// byte that is no blank, tab or line end (left unread), or end.
const unsigned char* count_line_start(FileState& fs, const unsigned char* p, const unsigned char* end) {
    while (p != end && line_start_step(fs, *p)) ++p;
    return p;
}

// The reader finishes a line start that the fast path met at q (it may cross into the
// next block), and the look-ahead examines the line's first character.
void finish_line_start(Checker& k, const unsigned char* q) {
    k.rd.pos = q;
    line_start_in_code(k, read_raw(k.rd));
    look_for_keyword(k);
}

// Whether the handler of byte b, followed by next, would change nothing: a blank (or a
// run) only matters before a keyword or a '/'; the handlers of '*', '!', '<', '>' and ';'
// give back what they read ahead, as a blank run or as the byte itself; a '/' opens no
// comment unless '*' follows; an '=' is looked at only inside a condition's parentheses.
inline bool handler_changes_nothing(const Checker& k, unsigned char b, unsigned char next) {
    switch (b) {
    case ' ':
    case '\t': return !SCAN.blank_matters[next];
    case '/': return next != '*';
    case '*': return next != '/';
    case '!':
    case '<':
    case '>': return next != '=' && next != '/';
    case '=': {
        const NestKind below = kind_below_top(k.nest);
        return below != NEST_IF_COND && below != NEST_WHILE_COND;
    }
    case ';': {
        const NestKind top = top_kind(k.nest);
        return top != NEST_THEN && top != NEST_ELSE && !SCAN.blank_matters[next];
    }
    default: return false;
    }
}

// One special byte at a time, for the end of a block and where there is no SIMD.
void skip_inert_bytes(Checker& k, const unsigned char* p) {
    const unsigned char* const end = k.rd.end;
    for (;;) {
        p = scan_code(p, end);
        if (end - p < 2) break;  // the tests look at the byte after
        if (handler_changes_nothing(k, p[0], p[1])) {
            ++p;
            continue;
        }
        if (*p == '\n') {
            const unsigned char* q = count_line_start(k.fs, p, end);
            if (q != end && !SCAN.blank_matters[*q]) {
                p = q;  // the keyword look-ahead would give this byte straight back
                continue;
            }
            finish_line_start(k, q);
            return;
        }
        break;
    }
    k.rd.pos = p;
}

// Runs the handler of the character at `at` as the main loop would. True when the fast
// path may go on: nothing is pending and the input has not ended.
inline bool handle_in_place(Checker& k, const unsigned char* at) {
    k.rd.pos = at;
    int c = next_char(k);
    if (c == END_OF_INPUT) return false;
    dispatch(k, c);
    return k.rd.pending_count == 0;
}

// A word after a blank or a line start that the keyword look-ahead would give back
// unchanged: 'i' not followed by 'f', 'w' not followed by 'h', and 'e' not followed by
// 'l' (the else look-ahead then leaves a blank before the next byte, which must not matter,
// and it unwinds nothing unless an if is on top). Returns the byte after the letter, where
// skipping goes on, or null when the handlers must run.
inline const unsigned char* skip_word_start(const Checker& k, const unsigned char* letter,
                                            const unsigned char* end) {
    if (end - letter < 2 || !SCAN.returned_as_is[letter[1]]) return nullptr;
    const unsigned char next = letter[1];
    switch (*letter) {
    case 'i': return next != 'f' ? letter + 1 : nullptr;
    case 'w': return next != 'h' ? letter + 1 : nullptr;
    case 'e':
        return next != 'l' && !SCAN.blank_matters[next] && top_kind(k.nest) != NEST_IF ? letter + 1
                                                                                       : nullptr;
    default: return nullptr;
    }
}

#ifdef NESTCHECK_SSE2
// The bytes of a 64-byte window that need their handler: handler_changes_nothing in bit
// arithmetic over the whole window; after is the byte that follows the window.
inline std::uint64_t bytes_to_handle(const CodeMasks& m, unsigned char after, bool semicolon_ends,
                                     bool equals_tested) {
    auto followed_by = [](std::uint64_t mask, bool last) { return (mask >> 1) | (std::uint64_t{last} << 63); };
    const std::uint64_t next_matters = followed_by(m.blank_matters, SCAN.blank_matters[after]);
    const std::uint64_t next_slash = followed_by(m.slash, after == '/');
    const std::uint64_t next_equals = followed_by(m.equals, after == '=');
    const std::uint64_t next_star = followed_by(m.star, after == '*');
    std::uint64_t todo = m.line_end | (m.slash & next_star) | m.other;
    todo |= m.blank & next_matters;
    todo |= m.star & next_slash;
    todo |= m.comparison & (next_equals | next_slash);
    if (equals_tested) todo |= m.equals;
    todo |= m.semicolon & (semicolon_ends ? ~std::uint64_t{0} : next_matters);
    return todo;
}
#endif

// Skips what no handler would act on, straight from the buffer, and runs the handlers of
// the rest in place. Returns when a handler has left characters pending, at the end of
// the input, or near the end of a block, where the plain reader takes over. Only called
// while nothing is pending and the first line start of the input has been made.
void skip_inert_text(Checker& k) {
    const unsigned char* p = k.rd.pos;
#ifdef NESTCHECK_SSE2
    ScanWindow& w = k.window;
    for (;;) {
        const unsigned char* const end = k.rd.end;
        // The masks of a window stay true while its block is current; the tests that
        // depend on the stack are made again after each handler.
        if (w.block != k.rd.blocks || p < w.start || p - w.start >= 64) {
            if (end - p <= 64) break;  // the last byte of a window looks at the one after
            w.start = p;
            w.block = k.rd.blocks;
            w.masks = w.classify(p);
        }
        const NestKind top = top_kind(k.nest);
        const NestKind below = kind_below_top(k.nest);
        const bool semicolon_ends = top == NEST_THEN || top == NEST_ELSE;
        const bool equals_tested = below == NEST_IF_COND || below == NEST_WHILE_COND;
        const unsigned char* const window = w.start;
        std::uint64_t todo = bytes_to_handle(w.masks, window[64], semicolon_ends, equals_tested);
        todo &= ~std::uint64_t{0} << (p - window);
        p = window + 64;
        while (todo != 0) {
            const unsigned char* at = window + __builtin_ctzll(todo);
            const unsigned char* resume = nullptr;  // where skipping goes on
            if (*at == '\n') {
                const unsigned char* q = count_line_start(k.fs, at, end);
                if (q != end) resume = SCAN.blank_matters[*q] ? skip_word_start(k, q, end) : q;
                if (!resume) {
                    finish_line_start(k, q);
                    if (k.rd.pending_count != 0) return;
                    p = k.rd.pos;
                    break;
                }
            } else if (*at == ' ' || *at == '\t') {
                resume = skip_word_start(k, at + 1, end);
            }
            if (!resume) {
                if (!handle_in_place(k, at)) return;
                p = k.rd.pos;  // the stack may have changed: its tests are made again
                break;
            }
            if (resume - window >= 64) {
                p = resume;
                break;
            }
            todo &= ~std::uint64_t{0} << (resume - window);
        }
    }
#endif
    skip_inert_bytes(k, p);
}

}  // namespace

void fast_main_loop(Checker& k) {
    for (;;) {
        if (k.rd.pending_count == 0 && !k.fs.at_line_start) skip_inert_text(k);
        int c = next_char(k);
        if (c == END_OF_INPUT) return;
        dispatch(k, c);
    }
}

}  // namespace nestcheck
