// Under --modern: where a missing brace belongs, judged by the indentation of the code
// lines (CodeLines, context/file_state.h). A line that ends a block by its indentation
// lacks the block's '}' before it; a '}' that fits no open brace closes a block that the
// indentation opened, whose '{' is missing. Either finding waits for the next code line,
// which may show the line to be one indented wrongly instead.
#pragma once

#include <limits>

#include "context/checker.h"
#include "reader/reader.h"

namespace nestcheck {

// A report of a missing brace, or of a '}' while such reports wait: made to wait, in its
// place, for the brace count (CodeLines::awaiting_count), which stands or withdraws them.
Record* report_until_counted(Checker& k, Rule rule, Num line);
// Whether the brace count speaks for an entry: a brace, or a statement of if or else that
// the readings of missing braces may leave open. A parenthesis, a bracket or a condition
// is wrong whatever the count.
inline bool counted_by_braces(NestKind kind) { return kind == NEST_BRACE || kind == NEST_IF || is_then_or_else(kind); }

// At the main loop's first dispatch after a code line's line start, c the character it is
// about to dispatch: settles what the line before left open, and takes the line as the
// end of the innermost block where its indentation says so.
void judge_code_line(Checker& k, int c);
inline void judge_if_new_line(Checker& k, int c) {
    CodeLines& lines = k.fs.lines;
    if (!lines.unjudged) return;
    // Most lines stand right of the innermost brace's line, with nothing waiting; a '}'
    // there closes the block.
    const NestEntry& top = top_entry(k.nest);
    if (!lines.waiting && (top.kind != NEST_BRACE || lines.current.indent > top.indent || lines.first == '}'))
        lines.unjudged = false;
    else judge_code_line(k, c);
}
// The parts of judge_code_line, for the fast path, which judges a line where its bytes
// lie: settles what the line before left open; then tells whether the line may end the
// innermost block, which its first word decides (read by classify_line_start).
// settle_pending tells whether it changed the stack (a block closed or a '}' taken back).
bool settle_pending(Checker& k);
bool wants_first_word(Checker& k);
void take_first_word(Checker& k, LineStart kind);

// A '}' first on its line fits no open brace (the innermost is indented less, or none is
// open): when the indentation shows where its block opened, the '}' is taken as the
// closer of a missing '{' (counted so), for the next code line to confirm. True when it is.
bool close_by_missing_opener(Checker& k);

// A '}' after other text on its line closed a brace opened on an earlier line.
void note_tail_close(Checker& k, const NestEntry& closed);

// An else whose if's then-statement is a block still open: when the else stands at the
// if's indentation, or one column right of it (where a '}' was taken from "} else"),
// reports the block's '}' as missing before it and closes the block and the then. True
// when it did: the else then binds to the if.
bool close_block_before_else(Checker& k);

// An else that finds no if: true when it follows a '}' whose '{' is missing, which then
// stood for the if's block, so that the else binds without a report.
bool else_after_missing_opener(Checker& k);

// At the end of input: settles what is waiting, and reports the innermost open brace whose
// last lines were indented deeper as lacking its '}' after them.
void settle_at_end(Checker& k);

// ---- Fast twin

// Twin of judge_code_line for a code line whose first byte lies at `first` in the current
// block, judged right after its line start: settles and judges as the rule does, reading
// the first word from the block. Returns null, or `first` when the block does not hold
// enough of the word, and the rule must judge the line (which stays unjudged); `first`
// too when settling changed the stack, since the window's events were chosen for the
// stack before (the rule then has nothing left to settle).
inline const unsigned char* judge_line_in_place(Checker& k, const unsigned char* first, const unsigned char* end) {
    CodeLines& lines = k.fs.lines;
    if (lines.waiting && settle_pending(k)) return first;
    const NestEntry& top = top_entry(k.nest);
    // Most lines stand right of the innermost brace's line; a '}' there closes the block.
    if (top.kind == NEST_BRACE && lines.current.indent <= top.indent && lines.first != '}' && wants_first_word(k)) {
        LineStart kind;
        if (!classify_line_start_in(first, end, kind)) return first;
        take_first_word(k, kind);
    }
    lines.unjudged = false;
    return nullptr;
}

// The indentation right of which a code line noted now needs no judging: the innermost
// brace's, when it is innermost and nothing waits for the next line (else every line
// needs it, and the least indentation says so).
inline Num lines_judged_right_of(const Checker& k) {
    if (k.fs.lines.waiting) return std::numeric_limits<Num>::max();
    const NestEntry& top = top_entry(k.nest);
    return top.kind == NEST_BRACE ? top.indent : NO_INDENT;
}

// Twin of judge_code_line for a line whose first word an else, just bound, was: with the
// else on top, no word is wanted.
inline void judge_line_after_else(Checker& k) {
    CodeLines& lines = k.fs.lines;
    if (lines.waiting) settle_pending(k);
    lines.unjudged = false;
}

}  // namespace nestcheck
