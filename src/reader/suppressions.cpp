// Under --modern: the suppression comments, read where a comment starts.
#include "reader/suppressions.h"

#include <string>

#include "bytes/input.h"

namespace nestcheck {

namespace {

enum class Said { NOTHING, IGNORE, NEXT_LINE, FILE, NOT_UNDERSTOOD };

struct Suppression {
    Said said = Said::NOTHING;
    std::uint32_t rules = 0;
};

// The bytes of a suppression's word and rule ids (not those of a C word).
bool is_suppression_word_byte(int c) { return (c >= 'a' && c <= 'z') || c == '-'; }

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
    for (; is_suppression_word_byte(c) && word.size() < 32; c = in.next()) word += static_cast<char>(c);
    Suppression s{Said::NOT_UNDERSTOOD, all_suppressible_rules()};
    bool understood = true;
    if (c == '=') {
        s.rules = 0;
        std::string id;
        for (c = in.next();; c = in.next()) {
            if (is_suppression_word_byte(c) && id.size() < 64) {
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

// Out of the leading text by its limit, no code met before it: the ignore-file was not
// after code. (A segment's check watches none: its segment lies past the leading text.)
bool past_leading_limit(const Reader& r) {
    return r.leading.watched && r.leading.first_code == NO_OFFSET;
}

void report_bad_suppression(Checker& k, Num line, const char* what) {
    if (Record* r = report(k, SEV_WARNING, RULE_BAD_SUPPRESSION, line)) emit(k, *r, what, line, ".");
}

}  // namespace

void read_suppression_words(Checker& k) {
    Reader& r = k.rd;
    const Num line = k.fs.cur_line;
    // Where no code has come before the comment: the reports made so far wait for the
    // ignore-file comments still to come there (the gate holds them).
    const bool leading = in_leading_text(r);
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
        // After code it would come too late for the reports made; past the limit, for the
        // reports no longer held.
        if (leading) k.suppressions.file |= s.rules;
        else if (past_leading_limit(r)) report_bad_suppression(k, line, "Suppression ignore-file past the first 64 KiB, line ");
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

}  // namespace nestcheck
