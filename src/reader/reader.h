// The character reader: turns bytes into the significant characters the main loop
// dispatches on. Comments become one blank, runs of blanks one blank, and each line
// end with the empty lines and indentation after it one line-start mark '\n', returned
// after the new line has been counted and its indentation measured.
#pragma once

#include "bytes/window.h"
#include "context/checker.h"

namespace nestcheck {

constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_space_class(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_word_byte(int c) { return is_letter(c) || is_digit(c); }

inline int read_raw(Checker& k) { return read_raw(k.rd); }
inline void push_back(Checker& k, int c) { push_back(k.rd, c); }
inline void push_back_char(Checker& k, int c) { push_back_char(k.rd, c); }

// A blank or a tab adds to the indentation of the line being measured; false for any
// other byte.
inline bool indent_step(FileState& fs, int c) {
    if (c == ' ') ++fs.cur_indent;
    else if (c == '\t') fs.cur_indent = next_tab_stop(fs.cur_indent);
    else return false;
    return true;
}

// One byte of a line start in code: a blank or tab adds to the indentation, a line end
// counts a line and starts the measure afresh. False for any other byte, which ends it.
inline bool line_start_step(FileState& fs, int c) {
    if (indent_step(fs, c)) return true;
    if (c != '\n') return false;
    ++fs.cur_line;
    fs.cur_indent = 0;
    fs.line_suppressed = false;
    return true;
}

// Whether the first byte of a line start in code makes it a code line (--modern): not
// the end of input, a control byte (the CR of an empty line in CR LF text) or a '/',
// which opens a comment or continues an expression.
constexpr bool starts_code_line(int c) { return c > ' ' && c != '/' && c != 127; }
// The same for a line's first byte in the buffer, where a '#' still stands for the
// directive that the reader reads as an empty line.
struct CodeLineFirsts {
    std::uint8_t is[256] = {};
    constexpr CodeLineFirsts() {
        for (int c = 0; c < 256; ++c) is[c] = starts_code_line(c) && c != '#';
    }
};
inline constexpr CodeLineFirsts CODE_LINE_FIRSTS;
inline bool starts_code_line_in_buffer(unsigned char b) { return CODE_LINE_FIRSTS.is[b] != 0; }

// Counts lines and measures indentation from byte c on; pushes back the first other byte.
void line_start_in_code(Checker& k, int c);
// The same with the reader at p: the line start met there by the fast path, which may
// run into the next block.
inline void line_start_at(Checker& k, const unsigned char* p) {
    skip_to(k.rd, p);
    line_start_in_code(k, read_raw(k.rd));
}
// The same straight from the buffer, for bytes [p, end) of the current block: returns
// the first byte that is no blank, tab or line end (left unread), or end.
// Modern: under --modern, where a CR before a line end is a blank (cr_before_line_end).
template <bool Modern>
inline const unsigned char* line_start_in_buffer(Checker& k, const unsigned char* p, const unsigned char* end) {
    k.fs.code_on_line = false;
    k.fs.continued_indent = NO_INDENT;
    for (;;) {
        while (p != end && line_start_step(k.fs, *p)) ++p;
        if (!Modern || end - p < 2 || p[0] != '\r' || p[1] != '\n') return p;
        ++k.fs.cur_indent;
        ++p;
    }
}

// The indentation of the blanks and tabs from b on.
inline Num measure_indent(const unsigned char* b) {
    FileState measure;
    measure.cur_indent = 0;
    while (indent_step(measure, *b)) ++b;
    return measure.cur_indent;
}

#ifdef NESTCHECK_SSE2
// The indentation of the line whose line end is window bit `last` and whose first byte is
// bit `first`: from the masks when tabs come before blanks, else a byte at a time.
inline Num line_indent(const CodeMasks& m, const unsigned char* window, int last, int first) {
    const Num tabs = leading_tabs(m, last, first);
    if (tabs >= 0) return tabs * TAB_WIDTH + (first - last - 1 - tabs);
    return measure_indent(window + last + 1);
}

// The indentation `indent` grows to over window bits [from, to), all blanks and tabs, as
// line_start_step would make it a byte at a time (a CR that the masks read as a blank is
// one).
inline Num indent_over(const CodeMasks& m, int from, int to, Num indent) {
    if (from >= to) return indent;
    const std::uint64_t tabs = m.tab & bits_between(from, to);
    if ((tabs >> from & ((tabs >> from) + 1)) == 0) {  // tabs first, then blanks: by counting
        const int count = tabs ? last_bit(tabs) + 1 - from : 0;
        if (count > 0) indent = (indent & ~(TAB_WIDTH - 1)) + TAB_WIDTH * count;
        return indent + (to - from - count);
    }
    for (int i = from; i < to; ++i) indent = (tabs >> i & 1) ? next_tab_stop(indent) : indent + 1;
    return indent;
}

// The line starts of window bytes [from, to) in code, made as line_start_in_code would
// make them: their lines counted, the last one's indentation measured, the line's
// suppression lifted. `to` lies after the end of the last one.
template <typename Isa>
inline void line_starts_in_window(Checker& k, const CodeMasks& m, const unsigned char* window, std::ptrdiff_t from,
                                  std::ptrdiff_t to) {
    const std::uint64_t ends = m.line_end & bits_between(from, to);
    if (ends == 0) return;
    FileState& fs = k.fs;
    const std::uint64_t more = ends & (ends - 1);  // mostly none: one line end per line start
    fs.cur_line += more == 0 ? 1 : 1 + Isa::count_bits(more);
    fs.line_suppressed = false;
    fs.code_on_line = false;
    fs.continued_indent = NO_INDENT;
    const int last = last_bit(ends);
    fs.cur_indent = line_indent(m, window, last, first_of_line(m, last));
}

// The same for bytes [from, 64) of a window that ends inside a line start, which the next
// window goes on with: the indentation of its last line is what the bytes to the window's
// end make of it.
template <typename Isa>
inline void line_starts_to_window_end(Checker& k, const CodeMasks& m, std::ptrdiff_t from) {
    const std::uint64_t ends = m.line_end & from_bit(from);
    if (ends == 0) return;
    FileState& fs = k.fs;
    fs.cur_line += Isa::count_bits(ends);
    fs.line_suppressed = false;
    fs.code_on_line = false;
    fs.continued_indent = NO_INDENT;
    const int last = last_bit(ends);
    fs.cur_indent = indent_over(m, last + 1, 64, 0);
}
#endif
// Reads a comment whose opener has just been consumed, checking it as it goes.
void skip_comment(Checker& k);
// The same for the comment whose opener the fast path met at `slash`.
inline void comment_at(Checker& k, const unsigned char* slash) {
    skip_to(k.rd, slash + 2);
    skip_comment(k);
}
// The run of blanks and tabs after a first blank: '\n' if a line end follows, else ' '.
int blank_run(Checker& k);
// A line comment whose "//" has just been consumed, up to the line end that ends it, left
// unread (--modern).
void skip_line_comment(Checker& k);
// The same for the line comment whose "//" the fast path met at `slash`.
inline void line_comment_at(Checker& k, const unsigned char* slash) {
    skip_to(k.rd, slash + 2);
    skip_line_comment(k);
}
// The error for a comment still open at end of input, opened on comment_line.
void report_unclosed_comment(Checker& k);

// Under --modern a CR right before a line end reads as a blank, so that CR LF ends a line
// as LF does. c is the byte just read; the line end after it is left unread.
inline bool cr_before_line_end(Checker& k, int c) {
    return c == '\r' && k.options.modern && line_end_follows(k.rd);
}
// A CR that next_char has read: a blank run when a line end follows (under --modern),
// else the CR. Out of line, so that next_char stays small where it is inlined.
int cr_in_code(Checker& k);

// The next significant character, or END_OF_INPUT.
[[gnu::always_inline]] inline int next_char(Checker& k) {
    int c = read_raw(k.rd);
    if (c == '/') {
        int d = read_raw(k.rd);
        if (d == '*') {
            skip_comment(k);
            return ' ';
        }
        if (d == '/' && k.options.modern) {
            skip_line_comment(k);
            return ' ';
        }
        push_back(k.rd, d);
        return '/';
    }
    if (c == '\n' || k.fs.at_line_start) {
        k.fs.at_line_start = false;
        line_start_in_code(k, c);
        return '\n';
    }
    if (c == ' ' || c == '\t') return blank_run(k);
    if (c == '\r') return cr_in_code(k);
    return c;
}

// What the first word of a line makes of it, for a line that may end a block by its
// indentation (--modern): a label (a word and then ':', not "::"), a case or a default,
// or anything else. The word, the blanks after it and two bytes more are looked at, or
// the bytes up to the line end, at most LINE_PEEK_BYTES; first_word_complete tells
// whether bytes hold enough.
enum LineStart { LINE_OTHER, LINE_LABEL, LINE_CASE };
constexpr int LINE_PEEK_BYTES = 64;
bool first_word_complete(const unsigned char* bytes, int size);
LineStart classify_line_start(const unsigned char* bytes, int size);
// The same for the line the main loop stands at, read ahead and given back: c is the
// character the main loop has read and not yet dispatched (a line start or a blank, or
// the word's first byte).
LineStart classify_line_start(Checker& k, int c);
// Fast twin: the same for the bytes [p, end) of the current block, from the line's first
// byte; false when they do not hold enough, and the rule must read on.
bool classify_line_start_in(const unsigned char* p, const unsigned char* end, LineStart& kind);

// next_char with the reader at p, where the fast path stands.
inline int next_char_at(Checker& k, const unsigned char* p) {
    skip_to(k.rd, p);
    return next_char(k);
}

}  // namespace nestcheck
