// Openers and closers: indentation is the evidence of which opener a closer belongs to.
#pragma once

#include "driver/checker.h"

namespace nestcheck {

// An opener on a line indented less than the innermost open structure is suspect.
void check_opener_indent(Checker& k);
// Matches a closer of a delimiter kind against the stack. Returns the entry it closed, or
// one of kind NEST_BOTTOM when it closed none.
NestEntry close_nest(Checker& k, NestKind kind);

// The common cases, inline for the fast path: an opener that warns of nothing and fits
// on the stack, and a closer that matches the top entry, kind and indentation.
inline bool opener_is_quiet(const Checker& k) {
    const NestStack& s = k.nest;
    return s.depth != NEST_CAPACITY - 1 && (s.depth == 0 || k.fs.cur_indent >= top_entry(s).indent);
}
inline bool closer_matches_top(const Checker& k, NestKind kind) {
    const NestEntry& top = top_entry(k.nest);
    return top.kind == kind && top.indent == k.fs.cur_indent;
}

// The dispatch rows of the six delimiters.
void handle_opener(Checker& k, NestKind kind);
void handle_close_paren(Checker& k);
void handle_close_bracket(Checker& k);
void handle_close_brace(Checker& k);
// After a ')' has been matched: it may have ended an if or a while condition.
void end_condition(Checker& k);

}  // namespace nestcheck
