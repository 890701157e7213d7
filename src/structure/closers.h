// Openers and closers: indentation is the evidence of which opener a closer belongs to.
#pragma once

#include "driver/checker.h"

namespace nestcheck {

// An opener on a line indented less than the innermost open structure is suspect.
void check_opener_indent(Checker& k);
// Matches a closer of a delimiter kind against the stack.
void close_nest(Checker& k, NestKind kind);

// The dispatch rows of the six delimiters.
void handle_opener(Checker& k, NestKind kind);
void handle_close_paren(Checker& k);
void handle_close_bracket(Checker& k);
void handle_close_brace(Checker& k);

}  // namespace nestcheck
