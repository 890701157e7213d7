// Under --modern: line comments, directive lines, and the text "#if 0" and "#if 1" leave out.
#include "reader/directives.h"

#include <algorithm>
#include <cstring>

#include "bytes/window.h"
#include "reader/reader.h"
#include "reader/suppressions.h"

namespace nestcheck {

namespace {

// What a directive does to the conditional groups.
enum class Directive { OTHER, IF_ZERO, IF_ONE, OPENS, ELIF_ZERO, ELSE, ENDIF };

inline bool opens_group(Directive d) {
    return d == Directive::IF_ZERO || d == Directive::IF_ONE || d == Directive::OPENS;
}

enum class Text { CODE, LINE_COMMENT, BLOCK_COMMENT, LITERAL };

// The bytes a line of a directive or of skipped text acts on, for each of its texts.
struct StopTables {
    std::uint8_t stops[4][256] = {};
    constexpr void mark(Text text, const char* bytes) {
        for (; *bytes; ++bytes) stops[static_cast<int>(text)][static_cast<unsigned char>(*bytes)] = true;
    }
    constexpr StopTables() {
        mark(Text::CODE, "\n/\"'\\");
        mark(Text::LINE_COMMENT, "\n");
        mark(Text::BLOCK_COMMENT, "\n*");
        mark(Text::LITERAL, "\n\"'\\");
    }
};
constexpr StopTables LINE_STOPS;

// The bytes of a directive's name, as is_word_byte tells them, by table: the name is read
// a run at a time.
struct WordBytes {
    bool is[256] = {};
    constexpr WordBytes() {
        for (int c = 0; c < 256; ++c) is[c] = is_word_byte(c);
    }
};
constexpr WordBytes WORD_BYTES;

// A line end right after a backslash, or after a backslash and a CR, continues the line.
class Continuation {
public:
    void note(int c) {
        before_last_ = last_;
        last_ = c;
    }
    bool continues() const { return last_ == '\\' || (last_ == '\r' && before_last_ == '\\'); }

private:
    int last_ = END_OF_INPUT;
    int before_last_ = END_OF_INPUT;
};

// The first byte at or after p that a line in this text acts on, or end.
inline const unsigned char* scan_to_stop(Text text, const unsigned char* p, const unsigned char* end) {
    const std::uint8_t* const stops = LINE_STOPS.stops[static_cast<int>(text)];
#ifdef NESTCHECK_SSE2
    // Sixteen bytes at a time, as the fast path skips code.
    const auto quotes_backslash_end = [](__m128i v) {
        return _mm_or_si128(any_of_three(v, '"', '\'', '\\'), bytes_equal(v, '\n'));
    };
    switch (text) {
    case Text::CODE:
        // A '/' that opens no comment means nothing here (a path, a division): passed over,
        // rather than read, looked past and given back by the line's reader.
        for (;;) {
            const unsigned char* const q = scan_blocks(
                [&](__m128i v) { return _mm_or_si128(quotes_backslash_end(v), bytes_equal(v, '/')); }, stops, p, end);
            if (end - q < 2 || *q != '/' || q[1] == '*' || q[1] == '/') return q;
            p = q + 1;
        }
    case Text::LITERAL:
        return scan_blocks(quotes_backslash_end, stops, p, end);
    case Text::BLOCK_COMMENT:
        return scan_blocks([](__m128i v) { return _mm_or_si128(bytes_equal(v, '*'), bytes_equal(v, '\n')); },
                           stops, p, end);
    case Text::LINE_COMMENT: {
        const void* q = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        return q ? static_cast<const unsigned char*>(q) : end;
    }
    }
#endif
    while (p != end && !stops[*p]) ++p;
    return p;
}

// The reader, straight from the buffer, has passed over bytes [from, r.pos): the last two
// go to the continuation test.
inline void note_passed(const Reader& r, const unsigned char* from, Continuation& continuation) {
    const unsigned char* const p = r.pos;
    if (p - from >= 2) continuation.note(p[-2]);
    if (p != from) continuation.note(p[-1]);
}

// Skips, straight from the buffer, the bytes before the next one a line acts on.
inline void skip_to_stop(Reader& r, Text text, Continuation& continuation) {
    const unsigned char* const from = r.pos;
    r.pos = scan_to_stop(text, from, r.end);
    note_passed(r, from, continuation);
}

// The directive's name, the word after '#', and its condition, the rest of the logical
// line: the bytes outside comments (a comment reads as a blank) and inside no literal
// but its quote, with the backslash and line end of each continuation taken out. Only
// whether the trimmed condition is a single 0 or 1 matters, so only its first byte and
// the count of bytes that are not white space are kept.
class DirectiveWords {
public:
    void take(int c) {
        // A backslash, and a CR after it, wait for what follows: a line end joins the lines.
        if (held_ == 1 && c == '\r') {
            held_ = 2;
            return;
        }
        flush();
        if (c == '\\') held_ = 1;
        else classify(c);
    }
    void blank() { take(' '); }
    void join_lines() { held_ = 0; }
    // Nothing more can change what the directive is: the condition has two bytes that
    // are not white space, or the name is none that a condition matters to.
    bool settled() const {
        return held_ == 0 && part_ == CONDITION && (condition_bytes_ >= 2 || !condition_matters_);
    }
    // Takes the blanks before the name and the name's letters and digits straight from
    // the buffer [p, end), as take would one at a time; stops at any other byte, which it
    // leaves at p.
    void take_name_bytes(const unsigned char*& p, const unsigned char* end) {
        if (held_ != 0 || part_ == CONDITION) return;
        const unsigned char* q = p;  // a local, which the name's stores cannot alias
        if (part_ == LEAD) {
            while (q != end && (*q == ' ' || *q == '\t')) ++q;
        }
        const unsigned char* const word = q;
        while (q != end && WORD_BYTES.is[*q]) ++q;
        if (q != word) {
            part_ = NAME;
            const std::size_t length = static_cast<std::size_t>(q - word);
            if (name_length_ < NAME_CAPACITY)
                std::memcpy(name_ + name_length_, word, std::min(length, NAME_CAPACITY - name_length_));
            name_length_ += length;
        }
        p = q;
    }

    Directive directive() {
        flush();
        if (is("if")) {
            if (condition_is('0')) return Directive::IF_ZERO;
            return condition_is('1') ? Directive::IF_ONE : Directive::OPENS;
        }
        if (is("ifdef") || is("ifndef")) return Directive::OPENS;
        if (is("elif")) return condition_is('0') ? Directive::ELIF_ZERO : Directive::ELSE;
        if (is("else") || is("elifdef") || is("elifndef")) return Directive::ELSE;
        if (is("endif")) return Directive::ENDIF;
        return Directive::OTHER;
    }
    // Of a directive that opens a group.
    GroupOpener opener() const {
        if (is("ifdef")) return GroupOpener::IFDEF;
        return is("ifndef") ? GroupOpener::IFNDEF : GroupOpener::IF;
    }
    // The name as written, of a directive that directive() tells apart.
    const char* name() const {
        for (const char* known : {"if", "ifdef", "ifndef", "elif", "elifdef", "elifndef", "else", "endif"})
            if (is(known)) return known;
        return "";
    }

private:
    enum Part { LEAD, NAME, CONDITION };

    void flush() {
        if (held_ >= 1) classify('\\');
        if (held_ == 2) classify('\r');
        held_ = 0;
    }
    void classify(int c) {
        if (part_ == LEAD && is_space_class(c)) return;
        if (part_ != CONDITION && is_word_byte(c)) {
            part_ = NAME;
            if (name_length_ < NAME_CAPACITY) name_[name_length_] = static_cast<char>(c);
            ++name_length_;
            return;
        }
        if (part_ != CONDITION) {
            part_ = CONDITION;
            condition_matters_ = is("if") || is("elif");
        }
        if (!is_space_class(c) && condition_bytes_++ == 0) condition_first_ = c;
    }
    bool is(const char* word) const {
        return name_length_ == std::strlen(word) && std::memcmp(name_, word, name_length_) == 0;
    }
    bool condition_is(char digit) const { return condition_bytes_ == 1 && condition_first_ == digit; }

    static constexpr std::size_t NAME_CAPACITY = 16;  // longer than any name looked for
    Part part_ = LEAD;
    bool condition_matters_ = false;  // the name is one whose condition is judged
    char name_[NAME_CAPACITY] = {};
    std::size_t name_length_ = 0;
    Num condition_bytes_ = 0;
    int condition_first_ = 0;
    int held_ = 0;
};

// A line end read inside a directive, a comment or skipped text: counted, and for a
// closer's warning it ends the line like any other.
inline void count_line_end(FileState& fs) {
    ++fs.cur_line;
    fs.code_on_line = false;
}

// Where reading a line stops, and what it tells.
struct LineRules {
    bool logical;              // a directive: a continued line end does not end it
    bool report_open_comment;  // a block comment open at end of input is reported
    DirectiveWords* words;     // takes the directive's name and condition; may be null
};

// Reads to the end of a line, starting in the given text: comments and literals are
// recognised, so that nothing in them ends it. A block comment may span lines; a line
// comment and a literal go on past a continued line end, and so does the code of a
// directive. Every line end read on the way is counted. Returns the line end that ends
// the line, consumed but not counted, or END_OF_INPUT.
int read_rest_of_line(Checker& k, Text text, const LineRules& rules) {
    FileState& fs = k.fs;
    Continuation continuation;
    int quote = 0;
    for (;;) {
        if (k.fast_paths && k.rd.pending_count == 0 && k.rd.pos) {
            if (!rules.words || text != Text::CODE || rules.words->settled()) {
                skip_to_stop(k.rd, text, continuation);
            } else {  // the directive's name, a run of letters at a time
                const unsigned char* const from = k.rd.pos;
                rules.words->take_name_bytes(k.rd.pos, k.rd.end);
                note_passed(k.rd, from, continuation);
            }
        }
        const int c = read_raw(k.rd);
        if (c == END_OF_INPUT) {
            if (text == Text::BLOCK_COMMENT && rules.report_open_comment) report_unclosed_comment(k);
            return c;
        }
        if (c == '\n') {
            const bool goes_on = text == Text::BLOCK_COMMENT ||
                                 (continuation.continues() && (rules.logical || text != Text::CODE));
            if (!goes_on) return c;
            count_line_end(fs);
            if (rules.words && text == Text::CODE) rules.words->join_lines();
            continuation.note(c);
            continue;
        }
        continuation.note(c);
        switch (text) {
        case Text::CODE:
            if (c == '/') {
                const int d = read_raw(k.rd);
                if (d == '*' || d == '/') {
                    if (rules.words) rules.words->blank();
                    continuation.note(d);
                    if (d == '/') {
                        text = Text::LINE_COMMENT;
                        break;
                    }
                    text = Text::BLOCK_COMMENT;
                    fs.comment_line = fs.cur_line;
                    fs.comment_indent = fs.cur_indent;
                    break;
                }
                push_back(k.rd, d);
            } else if (c == '"' || c == '\'') {
                quote = c;
                text = Text::LITERAL;
            }
            if (rules.words) rules.words->take(c);
            break;
        case Text::LITERAL:
            if (c == quote) {
                text = Text::CODE;
            } else if (c == '\\') {
                // The escaped byte means nothing; an escaped line end is a continued one.
                const int e = read_raw(k.rd);
                if (e == END_OF_INPUT) continue;  // met again by the next read
                if (e == '\n') count_line_end(fs);
                continuation.note(e);
            }
            break;
        case Text::BLOCK_COMMENT:
            if (c == '*') {
                const int d = read_raw(k.rd);
                if (d == '/') {
                    text = Text::CODE;
                    continuation.note(d);
                } else {
                    push_back(k.rd, d);  // so that "**/" closes too
                }
            }
            break;
        case Text::LINE_COMMENT:
            break;  // nothing in it means anything
        }
    }
}

// Reads a directive line whose '#' has been consumed, its name and condition into words.
// inside_skipped: nothing in it is reported.
int read_directive_line(Checker& k, DirectiveWords& words, bool inside_skipped) {
    Reader& r = k.rd;
    if (k.fast_paths && r.pending_count == 0 && r.pos) {
        // Most directive lines hold no comment, literal or continuation: up to their line end
        // in this block, the name and the condition are taken straight from the buffer.
        const unsigned char* const line_end = scan_to_stop(Text::CODE, r.pos, r.end);
        if (line_end != r.end && *line_end == '\n') {
            const unsigned char* p = r.pos;
            words.take_name_bytes(p, line_end);
            while (p != line_end && !words.settled()) words.take(*p++);
            r.pos = line_end + 1;
            return '\n';
        }
    }
    return read_rest_of_line(k, Text::CODE, LineRules{true, !inside_skipped, &words});
}

// Where skipping a branch ended.
enum class SkipEnd { ENDIF, REOPENED, END_OF_INPUT };

// Skips a branch of a conditional group, from the final line end of the directive line
// that starts it: line by line, read only for comments and literals, up to the directive
// that ends it at this level (#endif, or with to_endif false also #else and an #elif
// whose condition is not 0). The conditionals inside are counted. Returns the final line
// end of that directive, or END_OF_INPUT; how tells whether the #endif ended the group,
// checked text goes on inside it, or the input ended first.
int skip_branch(Checker& k, bool to_endif, SkipEnd& how) {
    FileState& fs = k.fs;
    Num depth = 0;
    how = SkipEnd::END_OF_INPUT;
    for (;;) {
        count_line_end(fs);  // the line end of the line before
        int c;
        do c = read_raw(k.rd);
        while (c == ' ' || c == '\t');
        if (c == '\n') continue;
        if (c == END_OF_INPUT) return c;
        if (c != '#') {
            push_back(k.rd, c);
            if (read_rest_of_line(k, Text::CODE, LineRules{false, false, nullptr}) == END_OF_INPUT)
                return END_OF_INPUT;
            continue;
        }
        DirectiveWords words;
        const int end = read_directive_line(k, words, true);
        const Directive d = words.directive();
        if (depth == 0) {
            if (d == Directive::ENDIF) {
                how = SkipEnd::ENDIF;
                return end;
            }
            if (!to_endif && d == Directive::ELSE) {
                how = SkipEnd::REOPENED;
                return end;
            }
        }
        if (opens_group(d)) ++depth;
        else if (d == Directive::ENDIF) --depth;
        if (end == END_OF_INPUT) return end;
    }
}

bool innermost_is_if_one(const Conditionals& g) { return !g.if_one.empty() && g.if_one.back() == g.open; }

// The group whose state is kept, when it is the innermost one.
ConditionalGroup* innermost_recorded(Conditionals& g) {
    return !g.groups.empty() && static_cast<Num>(g.groups.size()) == g.open ? &g.groups.back() : nullptr;
}

// The nesting state now, saved; every field of FileState by name, so that a new one is a
// compile error here until it says whether a branch starts from it.
BranchState save_state(Checker& k) {
    [[maybe_unused]] const auto& [file_name, cur_line, cur_indent, at_line_start, comment_line, comment_indent,
                                  line_suppressed, odd_quote, brace_balance, bracket_balance, paren_balance,
                                  had_error, had_warning, error_count, warning_count, string_warned, code_on_line,
                                  first_on_line, continued_indent, lines] = k.fs;
    // The rest are the reader's, the literals' and the counts of what was reported, which
    // every branch adds to; and the code lines, which are the text's in order, whichever
    // branch holds them.
    std::vector<NestEntry>& saved = k.conditionals.saved;
    BranchState b{saved.size(), k.nest.depth, code_on_line, first_on_line, continued_indent, brace_balance};
    saved.insert(saved.end(), k.nest.entries + 1, k.nest.entries + k.nest.depth + 1);
    return b;
}

// Brings back a saved nesting state. The highest depth reached stays.
void restore_state(Checker& k, const BranchState& b) {
    const auto from = k.conditionals.saved.begin() + static_cast<std::ptrdiff_t>(b.first);
    std::copy(from, from + b.depth, k.nest.entries + 1);
    k.nest.depth = b.depth;
    k.fs.code_on_line = b.code_on_line;
    k.fs.first_on_line = b.first_on_line;
    k.fs.continued_indent = b.continued_indent;
    k.fs.brace_balance = b.brace_balance;
}

// The braces a saved state holds open by the count: its braces and its balance.
Num braces_counted(const Conditionals& g, const BranchState& b) {
    const auto from = g.saved.begin() + static_cast<std::ptrdiff_t>(b.first);
    return b.brace_balance +
           std::count_if(from, from + b.depth, [](const NestEntry& e) { return e.kind == NEST_BRACE; });
}

// At the end of a later branch: valid branches each leave the braces as the first one
// did, and then what the rules did to the balance in this one is undone with its state;
// a branch that ends otherwise keeps its part of the balance, so that the count stays off.
void end_later_branch(Checker& k, ConditionalGroup& group) {
    if (braces_counted(k) != braces_counted(k.conditionals, group.after_first))
        group.carried += k.fs.brace_balance - group.at_if.brace_balance;
}

void open_group(Checker& k, Num line, GroupOpener opener, bool if_one) {
    Conditionals& g = k.conditionals;
    ++g.open;
    if (if_one) g.if_one.push_back(g.open);
    if (g.groups.size() < RECORDED_GROUPS) {
        ConditionalGroup group;
        group.line = line;
        group.opener = opener;
        // An "#if 1" never goes back to its state.
        if (if_one) group.at_if.first = g.saved.size();
        else group.at_if = save_state(k);
        g.groups.push_back(group);
    }
    g.deepest = std::max(g.deepest, static_cast<std::size_t>(g.open));
}

void close_group(Conditionals& g) {
    if (innermost_is_if_one(g)) g.if_one.pop_back();
    if (ConditionalGroup* group = innermost_recorded(g)) {
        g.saved.resize(group->at_if.first);
        g.groups.pop_back();
    }
    --g.open;
}

// An #elif or #else of the innermost group, an ordinary one: the state after its first
// checked branch is kept, and the next branch starts from the state at its #if.
void take_alternative(Checker& k) {
    ConditionalGroup* group = innermost_recorded(k.conditionals);
    if (!group) return;
    if (!group->alternative) {
        group->alternative = true;
        group->after_first = save_state(k);
    } else {
        end_later_branch(k, *group);
    }
    // Reports waiting, or a finding the next code line settles (which lies in this branch).
    CodeLines& lines = k.fs.lines;
    const bool pending = lines.opener.closer_line != 0 || lines.closer.block.kind != NEST_BOTTOM;
    if ((lines.awaiting_count || pending) && lines.held_to_group == 0) lines.held_to_group = k.conditionals.open;
    restore_state(k, group->at_if);
}

// At #endif: the state after the first checked branch goes on.
void end_group(Checker& k) {
    if (ConditionalGroup* group = innermost_recorded(k.conditionals)) {
        if (group->alternative) {
            end_later_branch(k, *group);
            restore_state(k, group->after_first);
            k.fs.brace_balance += group->carried;
        }
    }
    if (k.fs.lines.held_to_group == k.conditionals.open) k.fs.lines.held_to_group = 0;
    close_group(k.conditionals);
}

// An #elif, #else or #endif with no group open. In a segment's check it belongs to a
// group opened before the segment.
void stray_directive(Checker& k, Num line, const DirectiveWords& words, Directive d) {
    Conditionals& g = k.conditionals;
    if (g.opened_before) {
        if (g.outer.size() < OUTER_DIRECTIVES_KEPT)
            g.outer.push_back(OuterDirective{d == Directive::ENDIF, g.outer_pops, k.nest.depth == 0 && k.fs.brace_balance == 0});
        else g.outer_overflow = true;
        if (d == Directive::ENDIF) ++g.outer_pops;
        return;
    }
    if (Record* r = report(k, SEV_ERROR, RULE_CONDITIONAL_WITHOUT_IF, line))
        emit(k, *r, "#", words.name(), " with no #if line ", line, ".");
}

const char* opener_name(GroupOpener opener) {
    switch (opener) {
    case GroupOpener::IFDEF: return "#ifdef";
    case GroupOpener::IFNDEF: return "#ifndef";
    default: return "#if";
    }
}

}  // namespace

// No fast twin: the fast path hands a line whose first byte is '#' to the reader
// (add_modern_events in dispatch.h), which reads it here, a stretch at a time.
int read_directive(Checker& k) {
    const Num line = k.fs.cur_line;
    DirectiveWords words;
    int end = read_directive_line(k, words, false);
    Conditionals& g = k.conditionals;
    SkipEnd how = SkipEnd::END_OF_INPUT;
    const Directive d = words.directive();
    switch (d) {
    case Directive::IF_ZERO:
    case Directive::IF_ONE:
    case Directive::OPENS:
        open_group(k, line, words.opener(), d == Directive::IF_ONE);
        // The text "#if 0" leaves out; the group stays open where checked text goes on in it.
        if (d == Directive::IF_ZERO && end != END_OF_INPUT) {
            end = skip_branch(k, false, how);
            if (how == SkipEnd::ENDIF) close_group(g);
        }
        return end;
    case Directive::ENDIF:
        if (g.open == 0) stray_directive(k, line, words, d);
        else end_group(k);
        return end;
    case Directive::ELIF_ZERO:
    case Directive::ELSE:
        if (g.open == 0) {
            stray_directive(k, line, words, d);
        } else if (innermost_is_if_one(g)) {
            // The branches after those of an "#if 1" are left out, up to its #endif.
            if (end != END_OF_INPUT) end = skip_branch(k, true, how);
            if (how == SkipEnd::ENDIF) close_group(g);
        } else {
            take_alternative(k);
        }
        return end;
    case Directive::OTHER:
        break;
    }
    return end;
}

void report_open_conditionals(Checker& k) {
    const std::vector<ConditionalGroup>& groups = k.conditionals.groups;
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        emit(k, report_anyway(k, RULE_UNCLOSED_CONDITIONAL, group->line), "Unclosed conditional at EOF: ",
             opener_name(group->opener), " opened on line ", group->line, ".");
    }
}

// Fast twin: line_comment_in_place (fast_loop.cpp), which hands the comment back here.
void skip_line_comment(Checker& k) {
    Reader& r = k.rd;
    // It may begin with a suppression, whose next line follows its last.
    read_suppression(k);
    // Most line comments end in the block they start in, at a line end found by memchr
    // with the two bytes before it in the comment.
    while (k.fast_paths && r.pending_count == 0 && r.pos) {
        const auto* q = static_cast<const unsigned char*>(std::memchr(r.pos, '\n', static_cast<std::size_t>(r.end - r.pos)));
        if (!q || q - r.pos < 2) break;
        if (q[-1] != '\\' && !(q[-1] == '\r' && q[-2] == '\\')) {
            r.pos = q;  // the line end, left to the reader
            end_of_suppression_comment(k);
            return;
        }
        count_line_end(k.fs);
        r.pos = q + 1;
    }
    push_back(r, read_rest_of_line(k, Text::LINE_COMMENT, LineRules{false, false, nullptr}));
    end_of_suppression_comment(k);
}

}  // namespace nestcheck
