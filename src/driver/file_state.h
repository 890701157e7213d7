// What the checker knows about the file being checked, and how a check of one segment,
// started from a file start's state, carries over into the check that reaches that
// segment (see segments.h). A field added to FileState must be carried over in
// adopt_segment_end, which does not compile until it says what becomes of each field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "structure/nest_stack.h"
#include "types.h"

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

// The conditional groups open in checked text under --modern: how many, at which of those
// depths an "#if 1" opened, whose other branches are skipped, and the outermost ones with
// their states.
struct Conditionals {
    Num open = 0;
    std::vector<Num> if_one;
    std::vector<ConditionalGroup> groups;  // the outermost RECORDED_GROUPS open, outermost first
    std::vector<NestEntry> saved;          // their states' entries, in the order saved
    // A segment's check: groups may have been opened before its start. Its #endif lines
    // with no group open close those (counted), and an #elif or #else there belongs to one
    // of them, whose state at the #if the check cannot know.
    bool opened_before = false;
    Num outer_pops = 0;
    bool outer_alternative = false;
    std::size_t deepest = 0;  // the most groups the segment's check had open at once
};

// Turns a file start's state into the state a segment's check starts from: that of a
// file's start, past the '}' of a line of its own. The gate is as suppressed as it can
// be, so that a segment whose check asks it anything can still be taken over where the
// run's gate is suppressed too.
void enter_segment_start(FileState& fs, Conditionals& conditionals, NestStack& nest, const std::string* file_name);

// What a check from a segment's start left at the segment's end.
struct SegmentEnd {
    FileState fs;
    Conditionals conditionals;
    NestStack nest;
    std::uint64_t rereads = 0;
};
void capture_segment_end(SegmentEnd& end, const FileState& fs, const Conditionals& conditionals,
                         const NestStack& nest, std::uint64_t rereads);

// Whether the run stands in the state a segment's check started from. The indentation
// and the line's suppression need not agree: the line end that starts the segment resets
// both, and under --modern the line's facts for closers and braces. No "#if 1" may be
// open.
bool in_segment_start_state(const FileState& fs, const Conditionals& conditionals, const NestStack& nest);

// Whether the run's conditional groups let it take over a segment's check: the check met
// no #elif or #else of a group opened before the segment, no more #endif lines of such
// groups than the run has open, none of them of a group whose state the run brings back
// at its #endif, and its own groups are kept in the run as they were in the check.
bool conditionals_agree(const Conditionals& run, const Conditionals& segment);

// Whether the gate would have answered the segment's check as it answered it: every
// question it asked was answered "suppressed", which the run's gate answers too only when
// that class of messages is suppressed already. A class never asked about does not matter.
bool gate_agrees(const FileState& run, const FileState& segment);

// The run takes over a segment: its lines, counts and open entries, with the segment's
// line numbers moved to the run's.
void adopt_segment_end(FileState& fs, Conditionals& conditionals, NestStack& nest, std::uint64_t& rereads,
                       const SegmentEnd& end);

}  // namespace nestcheck
