// The scan of a file's leading text, block by block: blanks and line ends, block and line
// comments, and directive lines (a '#' first on its line, to a line end that no backslash
// continues; comments and literals in it are passed over whole, so that "/*" in a string
// opens no comment). Anything else is code.
#include "bytes/leading_text.h"

#include <cstring>

namespace nestcheck {

namespace {

using In = LeadingText::In;

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The backslash state after the bytes [p, q), from `before`, the state before p.
int backslash_after(int before, const unsigned char* p, const unsigned char* q) {
    if (q == p) return before;
    if (q[-1] == '\\') return 1;
    if (q[-1] != '\r') return 0;
    const bool backslash_before_cr = q - p >= 2 ? q[-2] == '\\' : before == 1;
    return backslash_before_cr ? 2 : 0;
}

// In a block comment: to the byte after its close, or to end.
const unsigned char* block_comment(LeadingText& t, const unsigned char* p, const unsigned char* end) {
    while (p != end) {
        if (t.star && *p == '/') {
            t.in = t.in_directive ? In::DIRECTIVE : In::TEXT;
            t.backslash = 0;
            // A directive cannot begin after a comment on its line.
            if (!t.in_directive) t.line_start = false;
            return p + 1;
        }
        if (t.star) {
            t.star = *p == '*';
            ++p;
            continue;
        }
        const void* star = std::memchr(p, '*', static_cast<std::size_t>(end - p));
        if (!star) return end;
        p = static_cast<const unsigned char*>(star) + 1;
        t.star = true;
    }
    return end;
}

// In a line comment: to its line end (left for the text after it), or to end.
const unsigned char* line_comment(LeadingText& t, const unsigned char* p, const unsigned char* end) {
    while (p != end) {
        const auto* line_end = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!line_end) {
            t.backslash = backslash_after(t.backslash, p, end);
            return end;
        }
        const bool continued = backslash_after(t.backslash, p, line_end) != 0;
        t.backslash = 0;
        if (!continued) {
            t.in = In::TEXT;
            return line_end;
        }
        p = line_end + 1;
    }
    return end;
}

// In a directive line: to its line end (left for the text after it), to a '/' that may
// open a comment, or to end.
const unsigned char* directive(LeadingText& t, const unsigned char* p, const unsigned char* end, std::uint64_t at,
                               const unsigned char* begin) {
    for (; p != end; ++p) {
        const unsigned char c = *p;
        if (c == '\n' && t.backslash == 0) {
            t.in = In::TEXT;
            return p;
        }
        if (c == '/') {
            t.in = In::SLASH;
            t.in_directive = true;
            t.slash = at + static_cast<std::uint64_t>(p - begin);
            return p + 1;
        }
        if (c == '"' || c == '\'') {
            t.in = In::LITERAL;
            t.quote = c;
            t.backslash = 0;
            return p + 1;
        }
        t.backslash = c == '\\' ? 1 : (c == '\r' && t.backslash == 1) ? 2 : 0;
    }
    return end;
}

// In a string or character literal of a directive line: to the byte after its closing
// quote, to a line end that ends it unclosed (left for the text after it, as the
// directive's end), or to end. A backslash escapes the next byte, and a backslash with a CR
// the line end after them too.
const unsigned char* literal(LeadingText& t, const unsigned char* p, const unsigned char* end) {
    for (; p != end; ++p) {
        const unsigned char c = *p;
        if (t.backslash == 1) {
            t.backslash = c == '\r' ? 2 : 0;
            continue;
        }
        if (t.backslash == 2) {
            t.backslash = 0;
            if (c == '\n') continue;
        }
        if (c == '\\') {
            t.backslash = 1;
        } else if (c == t.quote) {
            t.in = In::DIRECTIVE;
            return p + 1;
        } else if (c == '\n') {
            t.in = In::TEXT;
            return p;
        }
    }
    return end;
}

}  // namespace

void scan_leading_text(LeadingText& t, const unsigned char* p, const unsigned char* end, std::uint64_t at) {
    // Beyond the limit no ignore-file counts, wherever the leading text ends.
    if (at >= LEADING_TEXT_LIMIT) {
        t.scanning = false;
        return;
    }
    const bool to_the_limit = static_cast<std::uint64_t>(end - p) >= LEADING_TEXT_LIMIT - at;
    if (to_the_limit) end = p + (LEADING_TEXT_LIMIT - at);
    const unsigned char* const begin = p;
    const auto offset = [&](const unsigned char* q) { return at + static_cast<std::uint64_t>(q - begin); };
    while (p != end && t.scanning) {
        switch (t.in) {
        case In::TEXT: {
            const unsigned char c = *p;
            if (c == '\n') {
                t.line_start = true;
                ++p;
            } else if (is_blank(c)) {
                ++p;
            } else if (c == '/') {
                t.in = In::SLASH;
                t.in_directive = false;
                t.slash = offset(p);
                ++p;
            } else if (c == '#' && t.line_start) {
                t.in = In::DIRECTIVE;
                t.backslash = 0;
                ++p;
            } else {
                t.first_code = offset(p);
                t.scanning = false;
            }
            break;
        }
        case In::SLASH:
            if (*p == '*') {
                t.in = In::BLOCK_COMMENT;
                t.star = false;
                ++p;
            } else if (*p == '/') {
                t.in = In::LINE_COMMENT;
                t.backslash = 0;
                ++p;
            } else if (t.in_directive) {
                t.in = In::DIRECTIVE;  // a '/' of the directive's text: this byte is read there
                t.backslash = 0;
            } else {
                t.first_code = t.slash;  // the '/' itself, maybe in the block before
                t.scanning = false;
            }
            break;
        case In::BLOCK_COMMENT:
            p = block_comment(t, p, end);
            break;
        case In::LINE_COMMENT:
            // A line comment ends a directive line too.
            p = line_comment(t, p, end);
            break;
        case In::DIRECTIVE:
            p = directive(t, p, end, at, begin);
            break;
        case In::LITERAL:
            p = literal(t, p, end);
            break;
        }
    }
    if (to_the_limit) t.scanning = false;
}

}  // namespace nestcheck
