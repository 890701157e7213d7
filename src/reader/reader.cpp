#include "reader/reader.h"

#include "reader/scan.h"

namespace nestcheck {

namespace {

// Inside a comment a line start passes over the whole space class, '\r' included,
// and leaves line_suppressed alone.
void line_start_in_comment(Checker& k) {
    FileState& fs = k.fs;
    int c = '\n';
    for (;;) {
        if (!indent_step(fs, c) && c == '\n') {  // '\v', '\f' and '\r' change nothing
            ++fs.cur_line;
            fs.cur_indent = 0;
        }
        c = read_raw(k.rd);
        if (!is_space_class(c)) {
            push_back(k.rd, c);
            return;
        }
    }
}

#ifdef NESTCHECK_SSE2
// The indentation of a line start whose bytes in [first_blank, first) are blanks and tabs.
// Tabs then blanks (the usual indentation) come from the masks; any other mix is measured
// a byte at a time.
inline Num indentation(const CodeMasks& m, const unsigned char* window, int first_blank, int first) {
    const std::uint64_t tabs = (m.tab & ~from_bit(first)) >> first_blank;
    if ((tabs & (tabs + 1)) == 0) {
        const Num tab_count = __builtin_ctzll(~tabs);  // the tabs are the low bits
        return tab_count * TAB_WIDTH + (first - first_blank - tab_count);
    }
    FileState measure;
    measure.cur_indent = 0;
    for (const unsigned char* b = window + first_blank; indent_step(measure, *b); ++b) {
    }
    return measure.cur_indent;
}

// Comment text skipped a window at a time, as the comment loop would read it: lines
// counted and the last one's indentation measured from the masks. Stops at the first
// "*/" or "/*" (left unread), at a line end whose line start the byte loop must make (it
// runs past the window, or holds a '\v', '\f' or '\r'), or near the end of the block.
void skip_comment_text(Checker& k) {
    Reader& r = k.rd;
    FileState& fs = k.fs;
    ScanWindow& w = k.window;
    const unsigned char* p = r.pos;
    for (;;) {
        if (w.block != r.blocks || p < w.start || p - w.start >= 64) {
            if (r.end - p <= 64) break;  // the last byte of a window looks at the one after
            w.start = p;
            w.block = r.blocks;
            w.masks = w.classify(p);
        }
        const unsigned char* const window = w.start;
        const CodeMasks& m = w.masks;
        const std::uint64_t next_slash = (m.slash >> 1) | std::uint64_t{window[64] == '/'} << 63;
        const std::uint64_t next_star = (m.star >> 1) | std::uint64_t{window[64] == '*'} << 63;
        const std::uint64_t stops = ((m.star & next_slash) | (m.slash & next_star)) & from_bit(p - window);
        const int to = stops != 0 ? __builtin_ctzll(stops) : 64;
        const std::uint64_t ends = m.line_end & from_bit(p - window) & (to < 64 ? ~from_bit(to) : ~std::uint64_t{0});
        if (ends != 0) {
            const int last = 63 - __builtin_clzll(ends);
            const std::uint64_t others = last < 63 ? ~(m.line_end | m.blank) & from_bit(last + 1) : 0;
            const int first = others != 0 ? __builtin_ctzll(others) : 64;
            if (first == 64 || is_space_class(window[first])) {
                fs.cur_line += count_bits(ends) - 1;
                r.pos = window + last;
                return;
            }
            fs.cur_line += count_bits(ends);
            fs.cur_indent = indentation(m, window, last + 1, first);
        }
        if (stops != 0) {
            r.pos = window + to;
            return;
        }
        p = window + 64;
    }
    r.pos = scan_comment(p, r.end);
}
#else
void skip_comment_text(Checker& k) { k.rd.pos = scan_comment(k.rd.pos, k.rd.end); }
#endif

void report_unclosed_comment(Checker& k) {
    const Num line = k.fs.comment_line;
    if (Record* r = report(k, SEV_FORCED, RULE_UNCLOSED_COMMENT, line)) {
        emit(k, *r, "Comment opened line ", line, " unclosed by end of file.");
    }
}

void report_nested_comment(Checker& k) {
    const FileState& fs = k.fs;
    if (Record* r = report(k, SEV_WARNING, RULE_NESTED_COMMENT, fs.cur_line)) {
        r->relate(fs.comment_line, ROLE_FIRST_OPENER);
        emit(k, *r, "Nested comment: line ", fs.cur_line, ", indent ", fs.cur_indent, ".  First open: line ",
             fs.comment_line, ", indent ", fs.comment_indent);
    }
}

// The closing line may be indented like the opening line or by one column more.
void check_comment_close(Checker& k) {
    const FileState& fs = k.fs;
    if (fs.cur_indent == fs.comment_indent || fs.cur_indent == fs.comment_indent + 1) return;
    if (Record* r = report(k, SEV_WARNING, RULE_COMMENT_CLOSE_INDENT, fs.cur_line)) {
        r->relate(fs.comment_line, ROLE_COMMENT_OPENER);
        emit(k, *r, "Indent of comment close doesn't match open: lines ", fs.comment_line, ", ", fs.cur_line,
             ", indents ", fs.comment_indent, ", ", fs.cur_indent);
    }
}

}  // namespace

void line_start_in_code(Checker& k, int c) {
    while (line_start_step(k.fs, c)) c = read_raw(k.rd);
    push_back(k.rd, c);
}

int blank_run(Checker& k) {
    int c;
    do c = read_raw(k.rd);
    while (c == ' ' || c == '\t');
    if (c == '\n') {
        line_start_in_code(k, c);
        return '\n';
    }
    push_back(k.rd, c);
    return ' ';
}

void skip_comment(Checker& k) {
    FileState& fs = k.fs;
    fs.comment_line = fs.cur_line;
    fs.comment_indent = fs.cur_indent;
    Reader& r = k.rd;
    for (;;) {
        if (k.fast_paths && r.pending_count == 0) skip_comment_text(k);
        int c = read_raw(r);
        switch (c) {
        case END_OF_INPUT:
            report_unclosed_comment(k);
            return;
        case '/': {
            int d = read_raw(k.rd);
            // An inner opener starts no new level: the first close ends the comment.
            if (d == '*') report_nested_comment(k);
            else push_back(k.rd, d);
            break;
        }
        case '*': {
            int d = read_raw(k.rd);
            if (d == '/') {
                check_comment_close(k);
                return;
            }
            push_back(k.rd, d);  // so that "**/" closes too
            break;
        }
        case '\n':
            line_start_in_comment(k);
            break;
        default:
            break;
        }
    }
}

}  // namespace nestcheck
