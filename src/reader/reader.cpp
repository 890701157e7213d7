// The character reader: line starts, blank runs and comments, with the comment checks.
#include "reader/reader.h"

#include <algorithm>
#include <cstring>

#include "bytes/window.h"
#include "reader/directives.h"
#include "reader/suppressions.h"

namespace nestcheck {

namespace {

// Inside a comment a line start passes over the whole space class, '\r' included,
// and leaves line_suppressed alone.
void line_start_in_comment(Checker& k) {
    FileState& fs = k.fs;
    int c = '\n';
    fs.code_on_line = false;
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
// Comment text skipped a window at a time, as the comment loop would read it: lines
// counted and the last one's indentation measured from the masks, and whether the line
// holds only stars so far. Stops at the first "*/" or "/*" (left unread), at a line end
// whose line start the byte loop must make (it runs past the window, or holds a '\v',
// '\f' or '\r'), or near the end of the block. Modern: under --modern, where only_stars
// is kept.
template <bool Modern>
void skip_comment_text(Checker& k, bool& only_stars) {
    Reader& r = k.rd;
    FileState& fs = k.fs;
    ScanWindow& w = k.window;
    const unsigned char* p = r.pos;
    for (int i; (i = chunk_window<BaseIsa, Modern>(w, r, p, false)) >= 0;) {
        const unsigned char* const window = w.chunk.start + 64 * i;
        const CodeMasks& m = w.chunk.masks[i];
        const std::uint64_t next_slash = followed_by(m.slash, window[64] == '/');
        const std::uint64_t next_star = followed_by(m.star, window[64] == '*');
        const std::uint64_t stops = ((m.star & next_slash) | (m.slash & next_star)) & from_bit(p - window);
        const int to = stops != 0 ? first_bit(stops) : 64;
        const std::uint64_t ends = m.line_end & bits_between(p - window, to);
        std::ptrdiff_t line_from = p - window;
        if (ends != 0) {
            const int last = last_bit(ends);
            const int first = first_of_line(m, last);
            fs.code_on_line = false;  // a line end in a comment ends the line for a closer
            if (first == 64 || is_space_class(window[first])) {
                fs.cur_line += count_bits(ends) - 1;
                r.pos = window + last;
                return;
            }
            fs.cur_line += count_bits(ends);
            fs.cur_indent = line_indent(m, window, last, first);
            line_from = first;
            if (Modern) only_stars = true;
        }
        if (Modern) only_stars = only_stars && (~m.star & bits_between(line_from, to)) == 0;
        if (stops != 0) {
            r.pos = window + to;
            return;
        }
        p = window + 64;
    }
    r.pos = scan_comment(p, r.end);
    if (Modern && r.pos != p) only_stars = false;
}
#else
template <bool Modern>
void skip_comment_text(Checker& k, bool& only_stars) {
    const unsigned char* const from = k.rd.pos;
    k.rd.pos = scan_comment(from, k.rd.end);
    if (Modern && k.rd.pos != from) only_stars = false;
}
#endif

// The spot of the two bytes just read ("/*" or "*/"): the second, in this block (the
// gate names the place one character before it).
void note_token_spot(Checker& k) {
    Reader& r = k.rd;
    if (r.pending_count == 0 && r.pos && r.pos != r.begin) note_spot(k, r.pos - 1);
    else clear_spot(r);
}

void report_nested_comment(Checker& k) {
    const FileState& fs = k.fs;
    note_token_spot(k);
    if (Record* r = report(k, SEV_WARNING, RULE_NESTED_COMMENT, fs.cur_line)) {
        r->relate(fs.comment_line, ROLE_FIRST_OPENER);
        emit(k, *r, "Nested comment: line ", fs.cur_line, ", indent ", fs.cur_indent, ".  First open: line ",
             fs.comment_line, ", indent ", fs.comment_indent);
    }
}

// The closing line may be indented like the opening line or by one column more. Under
// --modern only a close that stands first on its line (after blanks and stars) is
// judged, and it may also stand at the column of the opener or one column right of it.
void check_comment_close(Checker& k, bool first_on_line, bool opener_known) {
    const FileState& fs = k.fs;
    if (fs.cur_indent == fs.comment_indent || fs.cur_indent == fs.comment_indent + 1) return;
    if (k.options.modern) {
        if (!first_on_line) return;
        const Num opener = opener_known ? kept_column(k.rd) - 1 : NO_INDENT;
        if (opener != NO_INDENT && (fs.cur_indent == opener || fs.cur_indent == opener + 1)) return;
    }
    note_token_spot(k);
    if (Record* r = report(k, SEV_WARNING, RULE_COMMENT_CLOSE_INDENT, fs.cur_line)) {
        r->relate(fs.comment_line, ROLE_COMMENT_OPENER);
        emit(k, *r, "Indent of comment close doesn't match open: lines ", fs.comment_line, ", ", fs.cur_line,
             ", indents ", fs.comment_indent, ", ", fs.cur_indent);
    }
}

}  // namespace

void report_unclosed_comment(Checker& k) {
    const Num line = k.fs.comment_line;
    if (Record* r = report(k, SEV_FORCED, RULE_UNCLOSED_COMMENT, line)) {
        emit(k, *r, "Comment opened line ", line, " unclosed by end of file.");
    }
}

// Fast twins: line_start_in_buffer, line_starts_in_window and line_starts_to_window_end
// (reader.h); a line start carried across windows, line_start_goes_on (fast_loop.cpp); a
// CR before a line end, read_cr_before_line_end_as_blank (window.h); a code line's note,
// note_line_first (fast_loop.cpp).
void line_start_in_code(Checker& k, int c) {
    FileState& fs = k.fs;
    fs.code_on_line = false;
    fs.continued_indent = NO_INDENT;
    for (;;) {
        while (line_start_step(fs, c)) c = read_raw(k.rd);
        if (cr_before_line_end(k, c)) {
            ++fs.cur_indent;  // a blank, which the line end after it clears
            c = read_raw(k.rd);
            continue;
        }
        // Under --modern a directive reads as an empty line: the line start goes on at its
        // final line end.
        if (c != '#' || !k.options.modern) break;
        c = read_directive(k);
    }
    // A line start at a line's first byte, whose line the fast path has started, notes nothing.
    if (k.options.modern && fs.cur_line != fs.lines.current.line && starts_code_line(c)) {
        if (line_continues_expression(k.nest)) note_continuation(fs.lines, fs.cur_line);
        else note_code_line(fs.lines, fs.cur_line, fs.cur_indent, c);
    }
    push_back(k.rd, c);
}

namespace {

// The blanks, the word and the blanks after it at the start of bytes: where each ends.
struct FirstWord {
    int begin;
    int end;
    int after;  // the first byte after the blanks that follow it
};
FirstWord first_word(const unsigned char* bytes, int size) {
    int i = 0;
    while (i < size && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
    const int begin = i;
    while (i < size && is_word_byte(bytes[i])) ++i;
    const int end = i;
    while (i < size && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
    return FirstWord{begin, end, i};
}

bool is_word(const unsigned char* bytes, const FirstWord& w, const char* word) {
    const auto n = std::strlen(word);
    return static_cast<std::size_t>(w.end - w.begin) == n && std::memcmp(bytes + w.begin, word, n) == 0;
}

}  // namespace

bool first_word_complete(const unsigned char* bytes, int size) {
    if (size >= LINE_PEEK_BYTES || (size > 0 && bytes[size - 1] == '\n')) return true;
    return first_word(bytes, size).after + 1 < size;  // a ':' and the byte after it
}

namespace {

// classify_line_start with the first word of the bytes already found.
LineStart classify_first_word(const unsigned char* bytes, int size, const FirstWord& w) {
    if (is_word(bytes, w, "case") || is_word(bytes, w, "default")) return LINE_CASE;
    const int i = w.after;
    if (w.end > w.begin && !is_digit(bytes[w.begin]) && i < size && bytes[i] == ':' &&
        (i + 1 == size || bytes[i + 1] != ':'))
        return LINE_LABEL;
    return LINE_OTHER;
}

}  // namespace

LineStart classify_line_start(const unsigned char* bytes, int size) {
    return classify_first_word(bytes, size, first_word(bytes, size));
}

bool classify_line_start_in(const unsigned char* p, const unsigned char* end, LineStart& kind) {
    // As first_word_complete grows bytes one at a time: the word and the blanks after it,
    // then two bytes more, or up to a line end, or LINE_PEEK_BYTES.
    const int have = static_cast<int>(std::min<std::ptrdiff_t>(end - p, LINE_PEEK_BYTES));
    const FirstWord w = first_word(p, have);
    int size = std::min(w.after + 2, LINE_PEEK_BYTES);
    const void* line_end = std::memchr(p, '\n', static_cast<std::size_t>(std::min(size, have)));
    if (line_end) size = static_cast<int>(static_cast<const unsigned char*>(line_end) - p) + 1;
    if (size > have) return false;
    // The word found in `have` bytes is the one in `size`: it and the blanks after it end
    // before any line end and within size.
    kind = classify_first_word(p, size, w);
    return true;
}

LineStart classify_line_start(Checker& k, int c) {
    unsigned char bytes[LINE_PEEK_BYTES];
    int size = 0;
    const bool took_c = c != ' ' && c != '\n';
    if (took_c) bytes[size++] = static_cast<unsigned char>(c);
    while (!first_word_complete(bytes, size)) {
        const int b = read_raw(k.rd);
        if (b == END_OF_INPUT) break;
        bytes[size++] = static_cast<unsigned char>(b);
    }
    const LineStart kind = classify_line_start(bytes, size);
    for (int i = size; i-- > (took_c ? 1 : 0);) push_back(k.rd, bytes[i]);
    return kind;
}

int cr_in_code(Checker& k) { return cr_before_line_end(k, '\r') ? blank_run(k) : '\r'; }

// Fast twin: handler_changes_nothing and window_events skip blanks that matter to no
// handler (loop/dispatch.h); the masks read a CR before a line end as a blank
// (read_cr_before_line_end_as_blank, window.h).
int blank_run(Checker& k) {
    int c;
    do c = read_raw(k.rd);
    while (c == ' ' || c == '\t' || cr_before_line_end(k, c));
    if (c == '\n') {
        line_start_in_code(k, c);
        return '\n';
    }
    push_back(k.rd, c);
    return ' ';
}

namespace {

// The comment loop, under --modern or not: Modern keeps whether the line holds only
// stars so far and asks for the column of the opener.
template <bool Modern>
void read_comment(Checker& k) {
    FileState& fs = k.fs;
    fs.comment_line = fs.cur_line;
    fs.comment_indent = fs.cur_indent;
    Reader& r = k.rd;
    // The opener's '*' is the byte before the reader's position when nothing is pending:
    // no rule pushes back a '*' and then the '/' before it.
    const bool opener_known = Modern && r.pending_count == 0;
    if (opener_known) keep_column(r, r.pos - 1);
    // Under --modern a comment may begin with a suppression.
    if (Modern) read_suppression(k);
    bool only_stars = false;  // on this line of the comment, after its line start
    for (;;) {
        if (k.fast_paths && r.pending_count == 0) skip_comment_text<Modern>(k, only_stars);
        int c = read_raw(r);
        switch (c) {
        case END_OF_INPUT:
            report_unclosed_comment(k);
            r.kept = nullptr;
            if (Modern) end_of_suppression_comment(k);
            return;
        case '/': {
            int d = read_raw(k.rd);
            // An inner opener starts no new level: the first close ends the comment.
            if (d == '*') report_nested_comment(k);
            else push_back(k.rd, d);
            if (Modern) only_stars = false;
            break;
        }
        case '*': {
            int d = read_raw(k.rd);
            if (d == '/') {
                check_comment_close(k, only_stars, opener_known);
                r.kept = nullptr;
                if (Modern) end_of_suppression_comment(k);
                return;
            }
            push_back(k.rd, d);  // so that "**/" closes too
            break;
        }
        case '\n':
            line_start_in_comment(k);
            if (Modern) only_stars = true;
            break;
        default:
            if (Modern) only_stars = false;
            break;
        }
    }
}

}  // namespace

// Fast twin: skip_comment_text, above, which it calls while nothing is pending.
void skip_comment(Checker& k) {
    if (k.options.modern) read_comment<true>(k);
    else read_comment<false>(k);
}

}  // namespace nestcheck
