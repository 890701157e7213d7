// What the checker knows about the file being checked. A field added to FileState must
// be carried over where a check of a segment is taken over (adopt_segment_end, in
// segments/segment_state.cpp), which does not compile until it says what becomes of
// each field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "context/nest_stack.h"
#include "records/types.h"

namespace nestcheck {

// No indentation remembered (indentations are never negative).
constexpr Num NO_INDENT = -1;

// Under --modern: the code lines read so far, by indentation, the evidence of where a
// missing brace belongs. A code line is a line whose line start is made in code, outside
// any parenthesis or bracket (a continuation line is not one), and whose first byte opens
// neither a comment nor a directive (nor is a control byte, such as the CR of an empty
// line in CR LF text). Kept as the last line, the one before it, and for each
// indentation below INDENT_LINES columns - 1 the last line there (before the last line)
// and the line after that one: where a block opened by indentation alone began.
struct CodeLine {
    Num line = 0;
    Num indent = NO_INDENT;  // none yet
    Num end = 0;             // the last line of its statement: the line itself, or its last continuation line
};
constexpr int INDENT_LINES = 128;  // the last slot takes the lines indented further, and is never read
inline Num indent_slot(Num indent) {
    return static_cast<std::uint64_t>(indent) < INDENT_LINES - 1 ? indent : INDENT_LINES - 1;
}

// A report that the next code line confirms or withdraws.
struct MissingCloser {  // a line ended the block by its indentation
    NestEntry block{NEST_BOTTOM, 0, 0};  // NEST_BOTTOM: none pending
    Num end_line = 0;                    // the line that ended it
    Num last_line = 0;                   // the last line indented deeper, where the '}' belongs after
};
struct MissingOpener {  // a '}' closed a block whose '{' is missing
    Num closer_line = 0;  // 0: none pending
    Num closer_indent = 0;
    Num opener_line = 0;  // where the '{' belongs
    bool at_start = false;  // at the start of opener_line's code, not at its end
    Num next_line = 0;      // where it goes as a line of its own: before this line
    Num own_indent = 0;     // indented so many columns
    NestEntry inside{NEST_BOTTOM, 0, 0};  // the innermost open brace (NEST_BOTTOM: none)
    Num closer_column = 0;  // the '}''s, for a report about it made later (0: none)
};

struct CodeLines {
    CodeLine current;         // the line being read
    unsigned char first = 0;  // its first byte
    CodeLine last;            // the code line before it
    // Before current: the last code line at each indentation, the code line after it, and
    // the last line of its statement.
    Num last_at[INDENT_LINES] = {};
    Num after_last_at[INDENT_LINES] = {};
    Num end_at[INDENT_LINES] = {};
    bool unjudged = false;  // current has yet to be judged by the main loop
    bool waiting = false;   // a finding waits for the next code line (closer or opener)
    MissingCloser closer;
    MissingOpener opener;
    // Reports of missing braces wait (tentative, in the gate) until the brace count shows
    // whether the braces really are unbalanced: valid code indented wrongly looks the same
    // to the indentation alone. The count is taken after a '}' at indentation 0, where a
    // top-level block most often ends.
    bool awaiting_count = false;  // such reports wait
    Num margin_closer = 0;  // the last code line, when a '}' at indentation 0 (0: it was not)
    int margins_off = 0;    // the '}'s at indentation 0 since they wait that left braces open
    Num open_margin = 0;    // the last of them (0: none)
    Num margin_opener = 0;  // the last code line that was a '{' at indentation 0, while they wait
    Num counted_line = 0;  // the last code line judge_count took
    Num count_base = 0;    // the count that reports standing account for
    // The group (its depth) in whose later branch reports made before it wait (or a
    // finding made before it, settled there): that branch's count does not hold their
    // braces, so it withdraws them only after the #endif.
    Num held_to_group = 0;
    bool count_awaited = false;  // some did in this check (a segment's count is not the text's)
    Num recovered = 0;  // the '}' of the last missing '{' reported
    // The last '}' after other text on its line that closed a brace opened on an earlier
    // line: where an opener may be missing that the brace's own '}' then lacks.
    Num tail_line = 0;
    Num tail_opened = 0;
    Num tail_indent = 0;
};

// A code line starts (--modern): the line before it joins the evidence. Only a change of
// indentation writes: before a deeper line, the line there is the last at its indentation
// (and the deeper one comes after it); a line left of the one before it is the last at
// its own, and no older line at or left of it can be the last one there again. Which is
// all that the last line at or left of an indentation is asked for (close_by_missing_opener).
inline void add_code_line(CodeLines& c, Num line, Num indent, int first) {
    const Num before = c.current.indent;
    if (before > c.last.indent) {
        const Num slot = indent_slot(c.last.indent);
        c.last_at[slot] = c.last.line;
        c.after_last_at[slot] = c.current.line;
        c.end_at[slot] = c.last.end;
    } else if (before < c.last.indent) {
        c.last_at[indent_slot(before)] = c.current.line;
    }
    c.last = c.current;
    c.current = CodeLine{line, indent, line};
    c.first = static_cast<unsigned char>(first);
}
// A line that continues the current code line's statement starts.
inline void note_continuation(CodeLines& c, Num line) { c.current.end = line; }
// The same, the line to be judged by the main loop.
inline void note_code_line(CodeLines& c, Num line, Num indent, int first) {
    add_code_line(c, line, indent, first);
    c.unjudged = true;
}

// Reset when each file starts.
struct FileState {
    const std::string* file_name = nullptr;  // null for standard input
    Num cur_line = 1;
    Num cur_indent = 0;
    bool at_line_start = true;
    Num comment_line = 0;
    Num comment_indent = 0;
    bool line_suppressed = false;
    bool odd_quote = false;
    Num brace_balance = 0;
    Num bracket_balance = 0;
    Num paren_balance = 0;
    bool had_error = false;
    bool had_warning = false;
    Num error_count = 0;    // -1: further errors of this file suppressed
    Num warning_count = 0;  // -1: further warnings suppressed; -2: warnings off
    bool string_warned = false;
    // Kept under --modern only.
    bool code_on_line = false;         // the main loop dispatched more than blanks since the line end
    bool first_on_line = false;        // ... not so before the character being dispatched
    Num continued_indent = NO_INDENT;  // of the '(' a ')' closed on a later line, for a '{' after it
    CodeLines lines;
};

// Under --modern the branches of a conditional group are alternatives: each starts from
// the nesting state held at the group's #if, and at its #endif the state after the first
// branch checked goes on. A nesting state: the stack, and the facts of the line.
struct BranchState {
    std::size_t first = 0;  // its entries, Conditionals::saved[first, first + depth)
    int depth = 0;
    bool code_on_line = false;
    bool first_on_line = false;
    Num continued_indent = NO_INDENT;
    Num brace_balance = 0;  // the brace count goes with the branch, as the stack does
};

// Which directive opened a group, as its messages name it.
enum class GroupOpener : unsigned char { IF, IFDEF, IFNDEF };

struct ConditionalGroup {
    Num line = 0;  // of the directive that opened it
    GroupOpener opener = GroupOpener::IF;
    bool alternative = false;  // an #elif or #else of it met: after_first is kept
    BranchState at_if;
    BranchState after_first;
    // The balance of the later branches whose brace count did not end as the first one's:
    // kept at the #endif, since one of those branches is wrong and none can say which.
    Num carried = 0;
};

// Groups nested deeper keep no state: their branches follow one another, and they are not
// named at the end of the file.
constexpr std::size_t RECORDED_GROUPS = 64;

// An #elif, #else or #endif that a segment's check met with none of its own groups open.
struct OuterDirective {
    bool endif;
    Num closed_before;  // the groups opened before the segment that #endif lines closed before it
    bool empty;         // the stack was empty there, the brace balance as at the start
};
constexpr std::size_t OUTER_DIRECTIVES_KEPT = 64;

// The conditional groups open in checked text under --modern: how many, at which of those
// depths an "#if 1" opened, whose other branches are skipped, and the outermost ones with
// their states.
struct Conditionals {
    Num open = 0;
    std::vector<Num> if_one;
    std::vector<ConditionalGroup> groups;  // the outermost RECORDED_GROUPS open, outermost first
    std::vector<NestEntry> saved;          // their states' entries, in the order saved
    // A segment's check: groups may have been opened before its start. Its #elif, #else
    // and #endif lines with no group open belong to those: the #endif lines close them
    // (counted), and each such line is noted with the groups closed before it and whether
    // the stack was empty there, as the segment's start left it. Where it was, the check
    // is what the run does when the state at that group's #if was empty too (and the state
    // after its first branch, which an #endif brings back); segment_state.cpp checks that.
    bool opened_before = false;
    Num outer_pops = 0;
    std::vector<OuterDirective> outer;
    bool outer_overflow = false;  // more of them than `outer` keeps
    std::size_t deepest = 0;      // the most groups the segment's check had open at once
};

}  // namespace nestcheck
