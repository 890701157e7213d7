// What the checker knows about the file being checked, and how a check of one segment,
// started from a file start's state, carries over into the check that reaches that
// segment (see segments.h). A field added to FileState must be carried over in
// adopt_segment_end, which does not compile until it says what becomes of each field.
#pragma once

#include <cstdint>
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

// The conditional groups open in checked text under --modern: how many, and at which of
// those depths an "#if 1" opened, whose other branches are skipped.
struct Conditionals {
    Num open = 0;
    std::vector<Num> if_one;
    Num outer_pops = 0;  // #endif lines met with no group open: a segment's closes groups opened before it
};

// Turns a file start's state into the state a segment's check starts from: that of a
// file's start, past the '}' of a line of its own. The gate is as suppressed as it can
// be, so that a segment whose check asks it anything can still be taken over where the
// run's gate is suppressed too.
void enter_segment_start(FileState& fs, NestStack& nest, const std::string* file_name);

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
// open: the segment's check takes an #else of a group opened before it for one of an
// ordinary group, which is then right.
bool in_segment_start_state(const FileState& fs, const Conditionals& conditionals, const NestStack& nest);

// Whether the gate would have answered the segment's check as it answered it: every
// question it asked was answered "suppressed", which the run's gate answers too only when
// that class of messages is suppressed already. A class never asked about does not matter.
bool gate_agrees(const FileState& run, const FileState& segment);

// The run takes over a segment: its lines, counts and open entries, with the segment's
// line numbers moved to the run's.
void adopt_segment_end(FileState& fs, Conditionals& conditionals, NestStack& nest, std::uint64_t& rereads,
                       const SegmentEnd& end);

}  // namespace nestcheck
