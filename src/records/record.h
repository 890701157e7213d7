// A diagnostic as the gate hands it to the run's renderer: what it is, where it is, the
// other lines it names, and its text exactly as the default output prints it. It lives in
// the run's context and is reused, so that a message costs no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "records/types.h"

namespace nestcheck {

// One kind of message each; the ids are stable and the same in every output format.
enum Rule : int {
    RULE_MISSING_CLOSERS,
    RULE_MISSING_CLOSING,
    RULE_UNMATCHED_CLOSER,
    RULE_MISMATCHED_INDENT,
    RULE_INDENT_BACKWARDS,
    RULE_UNCLOSED_COMMENT,
    RULE_NESTED_COMMENT,
    RULE_COMMENT_CLOSE_INDENT,
    RULE_COMMENT_CLOSE_WITHOUT_OPEN,
    RULE_BAD_CHARACTER_CONSTANT,
    RULE_STRING_CROSSES_LINE,
    RULE_UNCLOSED_STRING,
    RULE_ASSIGNMENT_IN_CONDITION,
    RULE_MISSING_CONDITION,
    RULE_ELSE_WITHOUT_IF,
    RULE_DANGLING_ELSE,
    RULE_ELSE_INDENT,
    RULE_UNCLOSED_AT_EOF,
    RULE_STACK_OVERFLOW,
    RULE_SUMMARY,
    RULE_ERRORS_SUPPRESSED,
    RULE_WARNINGS_SUPPRESSED,
    // Only under --modern, and listed only there.
    RULE_UNCLOSED_CONDITIONAL,
    RULE_CONDITIONAL_WITHOUT_IF,
    RULE_BAD_SUPPRESSION,
    RULE_MISSING_OPENER,
    RULE_MISSING_BLOCK_CLOSER,
    RULE_COUNT
};
// The rules of the default profile are those before it.
constexpr int FIRST_MODERN_RULE = RULE_UNCLOSED_CONDITIONAL;
static_assert(RULE_COUNT <= 32, "a rule is one bit of a 32-bit set");

enum RecordLevel : int { LEVEL_WARNING, LEVEL_ERROR, LEVEL_NOTE };

// What stands on another line a message names.
enum Role : int { ROLE_OPENER, ROLE_IF, ROLE_FIRST_OPENER, ROLE_COMMENT_OPENER, ROLE_CLOSER, ROLE_COUNT };

struct RuleInfo {
    const char* id;           // "unmatched-closer"
    const char* name;         // "UnmatchedCloser"
    RecordLevel level;        // the level its messages have
    const char* summary;      // one line
    const char* description;  // a paragraph
    const char* help;         // what to do, from the guide
};
const RuleInfo& rule_info(Rule rule);
// The rule of an id ("unmatched-closer"); false when there is none.
bool rule_of_id(const std::string& id, Rule& rule);
// The bytes a report of the rule is about, when it is about one character (the closer,
// the opener, the '=', the quote; the second byte of a comment's opener or close, one
// character after the place named); null for the others.
const char* rule_character(Rule rule);
// Whether --disable may switch the rule off: not the stack overflow, which stops the run,
// nor the notices of the message limit, which say what the limit left out.
bool rule_can_be_off(Rule rule);
constexpr std::uint32_t rule_bit(Rule rule) { return std::uint32_t{1} << rule; }
// "error", "warning" or "note", as the gnu and SARIF formats both name levels.
const char* level_word(RecordLevel level);

struct RoleInfo {
    const char* id;    // "opener", as front ends see it
    const char* note;  // the text of a note on that line
};
const RoleInfo& role_info(Role role);

struct NamedLine {
    Num line;
    Role role;
};

// What the gate did with each rule's reports, for --statistics.
struct RuleCounts {
    std::uint64_t printed[RULE_COUNT] = {};
    std::uint64_t held_back[RULE_COUNT] = {};  // by the message limit, or warnings off (-q)
    std::uint64_t suppressed[RULE_COUNT] = {}; // by a suppression comment
    std::uint64_t off[RULE_COUNT] = {};        // the rule switched off (--disable)

    void add(const RuleCounts& more) {
        for (int r = 0; r < RULE_COUNT; ++r) {
            printed[r] += more.printed[r];
            held_back[r] += more.held_back[r];
            suppressed[r] += more.suppressed[r];
            off[r] += more.off[r];
        }
    }
};

// The fix a report carries (under --modern): one character to insert, and where. The
// checker knows lines, not where their code ends or begins in the bytes: a format that
// has the text finds that, and one that has not places the same character as a line of
// its own before the line own_line_before (at or after its line), indented own_indent
// columns, which reads as the same structure.
enum InsertionPlace : int {
    INSERT_NONE,
    INSERT_AT_CODE_END,    // at the end of line's code, before a comment that ends the line
    INSERT_AT_CODE_START,  // before the first character of line that is no blank
    INSERT_AS_LINE,        // as a line of its own before line
    INSERT_AT_END,         // as a line of its own at the end of the input
};
struct Insertion {
    InsertionPlace place = INSERT_NONE;
    char character = 0;
    Num line = 0;
    Num own_line_before = 0;
    Num own_indent = 0;
};

struct Record {
    static constexpr std::size_t TEXT_CAPACITY = 480;
    // The longest record, the summary of a check stopped by an overflow: its heading, the
    // odd quotes, three balances and the rest not checked.
    static constexpr int MAX_PARTS = 6;
    static constexpr int MAX_RELATED = 2;

    Rule rule;
    RecordLevel level;
    Num line;           // the primary line; 0 for a file-level record
    Num column;         // of the character the record is about, from 1 (a tab one); 0 for none
    bool prefixed;      // false: printed although the gate said no, so without the prefix
    bool silent;        // not to be rendered: its rule is off, or it is suppressed (an end-of-file message)
    bool held;          // waits for the end of its line, where a comment may suppress it
    bool has_fingerprint;
    std::uint64_t fingerprint;  // of its rule, its line's text and its occurrence (fingerprints.h)
    bool detail;        // a detail line under a heading: the default output leads it with a tab
    int related_count;
    NamedLine related[MAX_RELATED];
    Insertion fix;
    // The text in parts: the message, then (the summary) detail lines of their own.
    int part_count;
    std::uint16_t part_end[MAX_PARTS];
    std::size_t length;
    char text[TEXT_CAPACITY];

    void start(Rule r, RecordLevel l, Num at) {
        rule = r;
        level = l;
        line = at;
        column = 0;
        prefixed = true;
        silent = false;
        held = false;
        has_fingerprint = false;
        fingerprint = 0;
        detail = false;
        related_count = 0;
        fix.place = INSERT_NONE;
        part_count = 0;
        length = 0;
    }
    // A fix: the character as a line of its own before line, indented so many columns.
    void insert_line(char character, Num before, Num indent) {
        fix = Insertion{INSERT_AS_LINE, character, before, before, indent};
    }
    void relate(Num at, Role role) {
        if (related_count < MAX_RELATED) related[related_count++] = NamedLine{at, role};
    }

    // Texts and numbers in order, as a message's format string reads.
    template <typename... Pieces>
    void print(const Pieces&... pieces) {
        (add(pieces), ...);
    }
    // Ends the current part; the next text starts a new one.
    void end_part() {
        if (part_count < MAX_PARTS) part_end[part_count++] = static_cast<std::uint16_t>(length);
    }
    // Parts as [begin, end) offsets into text; part_count after the record is finished.
    std::size_t part_begin(int i) const { return i == 0 ? 0 : part_end[i - 1]; }

    void add(const char* s) { add(s, std::strlen(s)); }
    void add(const std::string& s) { add(s.data(), s.size()); }
    void add(const char* s, std::size_t n) {
        // The longest message is far shorter; a longer one is cut rather than overrun.
        if (n > TEXT_CAPACITY - length) n = TEXT_CAPACITY - length;
        std::memcpy(text + length, s, n);
        length += n;
    }
    void add(int value) { add(static_cast<Num>(value)); }
    void add(Num value);
};

}  // namespace nestcheck
