// Statement ends, and the binding of else to the if whose then-statement just ended.
#pragma once

#include "driver/checker.h"

namespace nestcheck {

// After ';'.
void handle_statement_end(Checker& k);
// After ';' or a matched '}': pops finished else-statements; looks for else after a then.
void end_then(Checker& k);
// Reads ahead for the word else and binds it, or unwinds the finished if statements.
void check_else(Checker& k);
// Binds an else just read (the look-ahead found it) to the if on top, judged by indentation.
void bind_else(Checker& k);
// Pops the else-statements on top of the stack.
void pop_else_entries(NestStack& s);
// After a look-ahead that found no else: pops the if on top and the else-statements under
// it. True when a then-statement under those ended too (and was popped): the look-ahead
// goes on for the if that it belongs to.
bool unwind_if_without_else(NestStack& s);

}  // namespace nestcheck
