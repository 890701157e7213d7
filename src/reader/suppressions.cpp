// Under --modern: the suppression comments, read where a comment starts, and the
// ignore-file comments of a file's leading comments, read as it starts.
#include "reader/suppressions.h"

#include <cstring>
#include <string>

#include "bytes/input.h"

namespace nestcheck {

namespace {

enum class Said { NOTHING, IGNORE, NEXT_LINE, FILE, NOT_UNDERSTOOD };

struct Suppression {
    Said said = Said::NOTHING;
    std::uint32_t rules = 0;
};

bool is_word_byte(int c) { return (c >= 'a' && c <= 'z') || c == '-'; }

// What a comment's text says, from its first byte on. Bytes come from `in`, which gives
// back the first byte the suppression does not take: next() returns a byte or
// END_OF_INPUT, give_back(c) returns one.
template <typename In>
Suppression read_words(In& in) {
    int c;
    do c = in.next();
    while (c == ' ' || c == '\t');
    for (const char* w = SUPPRESSION_WORDS; *w; ++w) {
        if (c != *w) {
            in.give_back(c);
            return {};
        }
        c = in.next();
    }
    while (c == ' ' || c == '\t') c = in.next();
    std::string word;
    for (; is_word_byte(c) && word.size() < 32; c = in.next()) word += static_cast<char>(c);
    Suppression s{Said::NOT_UNDERSTOOD, all_suppressible_rules()};
    bool understood = true;
    if (c == '=') {
        s.rules = 0;
        std::string id;
        for (c = in.next();; c = in.next()) {
            if (is_word_byte(c) && id.size() < 64) {
                id += static_cast<char>(c);
                continue;
            }
            Rule rule;
            if (id.empty() || !rule_of_id(id, rule) || !rule_can_be_off(rule)) understood = false;
            else s.rules |= rule_bit(rule);
            id.clear();
            if (c != ',') break;
        }
    }
    // A blank before any reason, or the end of the comment, of its line or of the input.
    understood = understood && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '*' || c == END_OF_INPUT);
    in.give_back(c);
    if (!understood) return s;
    if (word == "ignore") s.said = Said::IGNORE;
    else if (word == "ignore-next-line") s.said = Said::NEXT_LINE;
    else if (word == "ignore-file") s.said = Said::FILE;
    return s;
}

// The reader as read_words's input: what it takes is comment text that the comment's
// reading would pass over (blanks, letters, '-', '=', ',', ':').
struct ReaderInput {
    Reader& r;
    int next() { return read_raw(r); }
    void give_back(int c) { push_back(r, c); }
};

// Bytes of a block as read_words's input.
struct BlockInput {
    const unsigned char* p;
    const unsigned char* end;
    int next() { return p != end ? *p++ : END_OF_INPUT; }
    void give_back(int c) {
        if (c != END_OF_INPUT) --p;
    }
};

void report_bad_suppression(Checker& k, Num line, const char* what) {
    if (Record* r = report(k, SEV_WARNING, RULE_BAD_SUPPRESSION, line)) emit(k, *r, what, line, ".");
}

// Where a line comment that starts at p ends: its line end, or end when it runs past it.
const unsigned char* line_comment_end(const unsigned char* p, const unsigned char* end) {
    for (;;) {
        const auto* q = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!q) return end;
        // A backslash right before the line end (or before CR LF) continues the comment.
        const bool continued = (q - p >= 1 && q[-1] == '\\') || (q - p >= 2 && q[-1] == '\r' && q[-2] == '\\');
        if (!continued) return q;
        p = q + 1;
    }
}

// Where a block comment whose text starts at p ends: after its close, or end.
const unsigned char* block_comment_end(const unsigned char* p, const unsigned char* end) {
    for (; end - p >= 2; ++p)
        if (p[0] == '*' && p[1] == '/') return p + 2;
    return end;
}

// The ignore-file a comment whose text starts at p begins with, taken into the file's.
void take_ignore_file(Checker& k, const unsigned char* p, const unsigned char* end) {
    BlockInput in{p, end};
    const Suppression s = read_words(in);
    if (s.said == Said::FILE) k.suppressions.file |= s.rules;
}

// A directive line from p (its '#'): where it ends, at its line end or end. Comments in it
// are passed over whole, so that a line end in one does not end it.
const unsigned char* directive_end(const unsigned char* p, const unsigned char* end) {
    while (p != end) {
        if (*p == '\n') {
            const bool continued = (p[-1] == '\\') || (p[-1] == '\r' && p[-2] == '\\');
            if (!continued) return p;
        } else if (*p == '/' && end - p >= 2 && p[1] == '*') {
            p = block_comment_end(p + 2, end);
            continue;
        } else if (*p == '/' && end - p >= 2 && p[1] == '/') {
            return line_comment_end(p + 2, end);
        }
        ++p;
    }
    return end;
}

}  // namespace

void read_suppression_words(Checker& k) {
    Reader& r = k.rd;
    const Num line = k.fs.cur_line;
    const Suppressions& sup = k.suppressions;
    const bool leading = (r.blocks == sup.leading_block && r.pos && r.pos <= sup.leading_end) ||
                         (sup.leading_goes_on && !k.fs.had_error && !k.fs.had_warning && k.held.empty() &&
                          k.file.records == 0);
    ReaderInput in{r};
    const Suppression s = read_words(in);
    switch (s.said) {
    case Said::NOTHING:
        break;
    case Said::IGNORE:
        k.suppressions.add(line, s.rules);
        break;
    case Said::NEXT_LINE:
        k.suppressions.next_line = s.rules;
        break;
    case Said::FILE:
        // Taken when the file started (and again here, where the start's block ended inside
        // the comment); after code it would come too late for the reports made.
        if (leading) k.suppressions.file |= s.rules;
        else report_bad_suppression(k, line, "Suppression ignore-file after the first line of code, line ");
        break;
    case Said::NOT_UNDERSTOOD:
        report_bad_suppression(k, line, "Suppression comment not understood, line ");
        break;
    }
}

void apply_next_line_suppression(Checker& k) {
    Suppressions& s = k.suppressions;
    s.add(k.fs.cur_line + 1, s.next_line);
    s.next_line = 0;
}

void read_leading_suppressions(Checker& k) {
    const Reader& r = k.rd;
    Suppressions& sup = k.suppressions;
    const unsigned char* p = r.pos;
    const unsigned char* const end = r.end;
    if (!p || r.pending_count != 0) return;
    bool line_start = true;  // only blanks so far on this line: a '#' begins a directive
    while (p != end) {
        const unsigned char c = *p;
        if (c == '\n') {
            line_start = true;
            ++p;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++p;
        } else if (c == '/' && end - p >= 2 && p[1] == '*') {
            const unsigned char* text = p + 2;
            p = block_comment_end(text, end);
            take_ignore_file(k, text, p);
            line_start = false;
        } else if (c == '/' && end - p >= 2 && p[1] == '/') {
            const unsigned char* text = p + 2;
            p = line_comment_end(text, end);
            take_ignore_file(k, text, p);
        } else if (c == '#' && line_start) {
            p = directive_end(p, end);
        } else {
            break;  // the first code
        }
    }
    sup.leading_end = p;
    sup.leading_block = r.blocks;
    sup.leading_goes_on = p == end;
}

}  // namespace nestcheck
