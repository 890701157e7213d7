// Keywords after a blank or a line start, if/while conditions, and the operators that
// matter inside a condition.
#pragma once

#include "driver/checker.h"

namespace nestcheck {

// After a blank or a line-start mark: looks for if, while, or a word starting with 'e'.
void look_for_keyword(Checker& k);
// After '!', '<' or '>': an immediately following '=' belongs to the operator.
void skip_comparison_equals(Checker& k);
// After '=': an assignment directly inside an if or while condition's parentheses.
void check_assignment_in_condition(Checker& k);
// After '*': a comment close in code.
void check_comment_close_without_open(Checker& k);

}  // namespace nestcheck
