// The rules of character constants and string literals.
#include "reader/literals.h"

#include "bytes/window.h"
#include "reader/reader.h"

namespace nestcheck {

namespace {

void report_bad_constant(Checker& k, const char* kind_text) {
    const Num line = k.fs.cur_line;
    if (Record* r = report(k, SEV_ERROR, RULE_BAD_CHARACTER_CONSTANT, line)) {
        emit(k, *r, "Bad character constant ", kind_text, "line ", line);
    }
}

bool is_octal(int c) { return c >= '0' && c <= '7'; }
bool is_hex(int c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// Under --modern the escapes of C are one character: one to three octal digits, \x with
// every hexadecimal digit after it, \u with four and \U with eight. c ends as the byte
// after the escape. True when a single quote ends the escape, and a \u or \U has all
// its digits.
bool read_modern_escape(Checker& k, int escaped, int& c) {
    c = read_raw(k);
    if (is_octal(escaped)) {  // the escaped byte is the first digit
        for (int more = 0; more < 2 && is_octal(c); ++more) c = read_raw(k);
        return c == '\'';
    }
    if (escaped == 'x') {
        while (is_hex(c)) c = read_raw(k);
        return c == '\'';
    }
    const int needed = escaped == 'u' ? 4 : escaped == 'U' ? 8 : 0;
    int digits = 0;
    for (; digits < needed && is_hex(c); ++digits) c = read_raw(k);
    return c == '\'' && digits == needed;
}

}  // namespace

void check_char_constant(Checker& k) {
    note_dispatched(k, '\'');
    FileState& fs = k.fs;
    int first = read_raw(k);
    int escaped = END_OF_INPUT;
    int c = first;
    if (first == '\\' && k.options.modern) {
        escaped = read_raw(k);
        if (!read_modern_escape(k, escaped, c)) report_bad_constant(k, is_octal(escaped) ? "with \\0 " : "with \\ ");
    } else if (first == '\\') {
        escaped = read_raw(k);
        if (is_digit(escaped)) {
            // Up to three digits; c ends as the byte after them (or a fourth digit).
            c = read_raw(k);
            if (is_digit(c)) {
                c = read_raw(k);
                if (is_digit(c)) c = read_raw(k);
            }
            if (c != '\'') report_bad_constant(k, "with \\0 ");
        } else {
            c = read_raw(k);
            if (c != '\'') report_bad_constant(k, "with \\ ");
        }
    } else if (first == '\'') {
        report_bad_constant(k, "");  // the empty constant: both quotes are consumed
        fs.line_suppressed = true;
    } else {
        c = read_raw(k);
        if (c != '\'') {
            report_bad_constant(k, "");
            fs.line_suppressed = true;
        }
    }
    if (c != '\'') {
        push_back(k, c);
        fs.odd_quote = !fs.odd_quote;
        fs.line_suppressed = true;
    }
    // Counted last, so that the message names the line of the opening quote.
    if (first == '\n' || escaped == '\n') ++fs.cur_line;
}

// Fast twin: scan_string (window.h), which it calls while nothing is pending.
void skip_string(Checker& k) {
    FileState& fs = k.fs;
    Reader& r = k.rd;
    for (;;) {
        if (k.fast_paths && r.pending_count == 0) r.pos = scan_string(r.pos, r.end);
        int c = read_raw(r);
        if (c == END_OF_INPUT) {
            if (Record* rec = report(k, SEV_FORCED, RULE_UNCLOSED_STRING, 0)) {
                emit(k, *rec, "Error: '\"' quoted string not ended by end of file.");
            }
            break;
        }
        if (c == '"') break;
        if (c == '\n') {
            if (!fs.string_warned) {
                if (Record* rec = report(k, SEV_WARNING, RULE_STRING_CROSSES_LINE, fs.cur_line)) {
                    emit(k, *rec, "Warning: '\"' quoted string not ended by end of line ", fs.cur_line, ".");
                }
            }
            fs.string_warned = true;
            ++fs.cur_line;
        } else if (c == '\\') {
            // The escaped byte never ends the literal; an escaped line end is counted only,
            // and under --modern so is an escaped CR LF.
            const int e = read_raw(k);
            if (e == '\n' || (cr_before_line_end(k, e) && read_raw(k) == '\n')) ++fs.cur_line;
        }
    }
    fs.string_warned = false;
}

}  // namespace nestcheck
