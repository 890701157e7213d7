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

// The conditional groups open in checked text under --modern: how many, and at which of
// those depths an "#if 1" opened, whose other branches are skipped.
struct Conditionals {
    Num open = 0;
    std::vector<Num> if_one;
    Num outer_pops = 0;  // #endif lines met with no group open: a segment's closes groups opened before it
};

}  // namespace nestcheck
