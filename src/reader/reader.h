// The character reader: turns bytes into the significant characters the main loop
// dispatches on. Comments become one blank, runs of blanks one blank, and each line
// end with the empty lines and indentation after it one line-start mark '\n', returned
// after the new line has been counted and its indentation measured.
#pragma once

#include "driver/checker.h"

namespace nestcheck {

constexpr Num TAB_WIDTH = 8;

inline bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_space_class(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_word_byte(int c) { return is_letter(c) || is_digit(c); }

// A tab moves the indentation to the next multiple of TAB_WIDTH, (indent + 8) / 8 * 8.
// Indentations are never negative, so the division is a mask.
static_assert((TAB_WIDTH & (TAB_WIDTH - 1)) == 0, "the tab width is a power of two");
inline Num next_tab_stop(Num indent) { return (indent & ~(TAB_WIDTH - 1)) + TAB_WIDTH; }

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

// Counts lines and measures indentation from byte c on; pushes back the first other byte.
void line_start_in_code(Checker& k, int c);
// Reads a comment whose opener has just been consumed, checking it as it goes.
void skip_comment(Checker& k);
// The run of blanks and tabs after a first blank: '\n' if a line end follows, else ' '.
int blank_run(Checker& k);
// A line comment whose "//" has just been consumed, up to the line end that ends it, left
// unread (--modern).
void skip_line_comment(Checker& k);
// The error for a comment still open at end of input, opened on comment_line.
void report_unclosed_comment(Checker& k);

// The next significant character, or END_OF_INPUT.
inline int next_char(Checker& k) {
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
    return c;
}

}  // namespace nestcheck
