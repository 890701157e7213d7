// The dispatch table of the main loop, and the fast path that skips, straight from the
// input buffer, what no handler would act on.
#pragma once

#include "driver/checker.h"
#include "reader/literals.h"
#include "structure/delimiters.h"
#include "structure/statement_ends.h"
#include "structure/keywords_and_operators.h"

namespace nestcheck {

// Under --modern: whether c is the first significant character of its line, for a
// closer's warning; taken before c is dispatched, since its handler may read on past the
// line end.
inline void note_first_on_line(FileState& fs, int c) {
    fs.first_on_line = !fs.code_on_line;
    if (c != ' ' && c != '\n') fs.code_on_line = true;
}

// The dispatch table: each significant character runs its handler once.
inline void dispatch(Checker& k, int c) {
    switch (c) {
    case '\n':  // line-start mark
    case ' ':   // blanks or a comment
        look_for_keyword(k);
        break;
    case '!':
    case '<':
    case '>':
        skip_comparison_equals(k);
        break;
    case '=':
        check_assignment_in_condition(k);
        break;
    case '*':
        check_comment_close_without_open(k);
        break;
    case '"':
        skip_string(k);
        break;
    case '\'':
        check_char_constant(k);
        break;
    case '{':
        handle_opener(k, NEST_BRACE);
        break;
    case '[':
        handle_opener(k, NEST_BRACKET);
        break;
    case '(':
        handle_opener(k, NEST_PAREN);
        break;
    case ')':
        handle_close_paren(k);
        break;
    case ']':
        handle_close_bracket(k);
        break;
    case '}':
        handle_close_brace(k);
        break;
    case ';':
        handle_statement_end(k);
        break;
    default:
        break;
    }
}

// The main loop with the fast path: output identical to the plain loop's. No trace.
void fast_main_loop(Checker& k);

}  // namespace nestcheck
