// Under --modern: where a missing brace belongs, judged by the indentation of the code
// lines (CodeLines, context/file_state.h). A line that ends a block by its indentation
// lacks the block's '}' before it; a '}' that fits no open brace closes a block that the
// indentation opened, whose '{' is missing. Either finding waits for the next code line,
// which may show the line to be one indented wrongly instead.
#pragma once

#include "context/checker.h"

namespace nestcheck {

// At the main loop's first dispatch after a code line's line start, c the character it is
// about to dispatch: settles what the line before left open, and takes the line as the
// end of the innermost block where its indentation says so.
void judge_code_line(Checker& k, int c);
inline void judge_if_new_line(Checker& k, int c) {
    if (k.fs.lines.unjudged) judge_code_line(k, c);
}

// A '}' first on its line fits no open brace (the innermost is indented less, or none is
// open): when the indentation shows where its block opened, the '}' is taken as the
// closer of a missing '{' (counted so), for the next code line to confirm. True when it is.
bool close_by_missing_opener(Checker& k);

// A '}' after other text on its line closed a brace opened on an earlier line.
void note_tail_close(Checker& k, const NestEntry& closed);

// An else that finds no if: true when it follows a '}' whose '{' is missing, which then
// stood for the if's block, so that the else binds without a report.
bool else_after_missing_opener(Checker& k);

// At the end of input: settles what is waiting, and reports the innermost open brace whose
// last lines were indented deeper as lacking its '}' after them.
void settle_at_end(Checker& k);

}  // namespace nestcheck
