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

void report_unclosed_comment(Checker& k) {
    if (report(k, SEV_FORCED)) {
        k.out.print("Comment opened line ", k.fs.comment_line, " unclosed by end of file.\n");
    }
}

void report_nested_comment(Checker& k) {
    const FileState& fs = k.fs;
    if (report(k, SEV_WARNING)) {
        k.out.print("Nested comment: line ", fs.cur_line, ", indent ", fs.cur_indent,
                    ".  First open: line ", fs.comment_line, ", indent ", fs.comment_indent, "\n");
    }
}

// The closing line may be indented like the opening line or by one column more.
void check_comment_close(Checker& k) {
    const FileState& fs = k.fs;
    if (fs.cur_indent == fs.comment_indent || fs.cur_indent == fs.comment_indent + 1) return;
    if (report(k, SEV_WARNING)) {
        k.out.print("Indent of comment close doesn't match open: lines ", fs.comment_line, ", ",
                    fs.cur_line, ", indents ", fs.comment_indent, ", ", fs.cur_indent, "\n");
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
        // Comment text that holds no '*', '/' or line end is skipped a block at a time.
        if (k.fast_paths && r.pending_count == 0) r.pos = scan_comment(r.pos, r.end);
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
