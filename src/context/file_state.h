// What the checker knows about the file being checked. A field added to FileState must
// be carried over where a check of a segment is taken over (adopt_segment_end, in
// segments/segment_state.cpp), which does not compile until it says what becomes of
// each field.
#pragma once

#include <string>
#include <vector>

#include "context/nest_stack.h"
#include "context/types.h"

namespace nestcheck {

// No indentation remembered (indentations are never negative).
constexpr Num NO_INDENT = -1;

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
};

// Which directive opened a group, as its messages name it.
enum class GroupOpener : unsigned char { IF, IFDEF, IFNDEF };

struct ConditionalGroup {
    Num line = 0;  // of the directive that opened it
    GroupOpener opener = GroupOpener::IF;
    bool alternative = false;  // an #elif or #else of it met: after_first is kept
    BranchState at_if;
    BranchState after_first;
};

// Groups nested deeper keep no state: their branches follow one another, and they are not
// named at the end of the file.
constexpr std::size_t RECORDED_GROUPS = 64;

// An #elif, #else or #endif that a segment's check met with none of its own groups open.
struct OuterDirective {
    bool endif;
    Num closed_before;  // the groups opened before the segment that #endif lines closed before it
    bool empty;         // the stack was empty there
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
