// The rules of keywords and operators: if and while with their conditions, and the
// operators that matter in code.
#include "structure/keywords_and_operators.h"

#include "reader/reader.h"
#include "structure/statement_ends.h"

namespace nestcheck {

namespace {

int skip_blanks_and_line_starts(Checker& k) {
    int c;
    do c = next_char(k);
    while (c == ' ' || c == '\n');
    return c;
}

// The keyword's word must end right after it, judged on the raw byte that follows.
bool keyword_ends_here(Checker& k) {
    int b = read_raw(k);
    push_back(k, b);
    return !is_word_byte(b);
}

void report_missing_condition(Checker& k, const char* keyword) {
    const Num line = k.fs.cur_line;
    if (Record* r = report(k, SEV_ERROR, RULE_MISSING_CONDITION, line)) emit(k, *r, "Bad ", keyword, " (no condition) line ", line, ".");
}

// Fast twin: condition_in_place (keywords_and_operators.h).
void after_if(Checker& k) {
    int c = next_char(k);
    if (c != 'f') {
        push_back_char(k, c);
        return;
    }
    if (!keyword_ends_here(k)) return;
    push_nest(k, NEST_IF);
    c = skip_blanks_and_line_starts(k);
    if (c == '(') {
        push_nest(k, NEST_IF_COND);  // the '(' itself is read again and pushed on top
    } else {
        report_missing_condition(k, "if");
        // Under --modern an #else or #endif read on the way may have brought back a state
        // without it.
        if (top_kind(k.nest) == NEST_IF) pop_nest(k.nest);
    }
    push_back_char(k, c);
}

// Under --modern, with a then or an else on top: a do there holds the statement until its
// while (...) has come. Fast twin: skip_word_start (keywords_and_operators.h).
void after_d(Checker& k) {
    int c = next_char(k);
    if (c != 'o') {
        push_back_char(k, c);
        return;
    }
    if (keyword_ends_here(k)) k.nest.entries[k.nest.depth].held += HELD_BY_DO;
}

// Fast twin: condition_in_place (keywords_and_operators.h).
void after_w(Checker& k) {
    for (const char* rest = "hile"; *rest; ++rest) {
        int c = next_char(k);
        if (c != *rest) {
            push_back_char(k, c);
            return;
        }
    }
    if (!keyword_ends_here(k)) return;
    int c = skip_blanks_and_line_starts(k);
    if (c == '(') push_nest(k, NEST_WHILE_COND);
    else report_missing_condition(k, "while");
    push_back_char(k, c);
}

}  // namespace

// Fast twins: skip_word_start and condition_in_place (keywords_and_operators.h).
void look_for_keyword(Checker& k) {
    // An if on top waits for its else. Only under --modern, where an #else or #endif
    // brings back the state of a branch whose look-ahead for an else had not ended.
    if (top_kind(k.nest) == NEST_IF) {
        check_else(k);
        return;
    }
    int c = next_char(k);
    // Under --modern a letter read ahead is code on its line, whether or not it is given
    // back, so that a closer after it is not first on its line.
    if (k.options.modern && is_letter(c)) k.fs.code_on_line = true;
    switch (c) {
    case 'e':
        push_back(k, c);
        check_else(k);
        break;
    case 'i':
        after_if(k);
        break;
    case 'w':
        after_w(k);
        break;
    case 'd':
        if (k.options.modern && then_on_top(k.nest)) after_d(k);
        else push_back_char(k, c);
        break;
    default:
        push_back_char(k, c);
        break;
    }
}

// Fast twin: the comparison case of event_in_place (loop/fast_loop.cpp).
void skip_comparison_equals(Checker& k) {
    int c = next_char(k);
    if (c != '=') push_back_char(k, c);
}

void report_assignment_in_condition(Checker& k, Num line) {
    if (Record* r = report(k, SEV_ERROR, RULE_ASSIGNMENT_IN_CONDITION, line)) {
        emit(k, *r, "Assignment instead of equals in conditional, line ", line, ".");
    }
}

// Fast twins: handler_changes_nothing and window_events, where no condition is open
// (loop/dispatch.h); under --modern the '=' case of event_in_place (loop/fast_loop.cpp)
// for a then or an else on top.
void check_assignment_in_condition(Checker& k) {
    if (!k.options.modern) note_dispatched(k, '=');
    NestStack& s = k.nest;
    NestKind below = kind_below_top(s);
    if (below != NEST_IF_COND && below != NEST_WHILE_COND) {
        // Under --modern the braces after an '=' at a statement's top are an expression's.
        if (k.options.modern && then_on_top(s)) hold_for_expression(s);
        return;
    }
    int c = next_char(k);
    if (c == '=') return;  // a comparison
    push_back_char(k, c);
    const Num line = k.fs.cur_line;
    if (!k.options.modern) {
        report_assignment_in_condition(k, line);
        return;
    }
    // Under --modern only the first '=' after the condition's last top-level comma is its
    // truth value (in a = b = c the second is inside the first's right side): it is kept
    // until the condition ends.
    NestEntry& condition = s.entries[s.depth - 1];
    if (condition.held == 0) condition.held = line;
}

// Fast twin: the ',' case of event_in_place (loop/fast_loop.cpp).
void end_assignment_at_comma(Checker& k) {
    if (is_condition(kind_below_top(k.nest))) k.nest.entries[k.nest.depth - 1].held = 0;
}

// Fast twin: the compound-assignment case of event_in_place (loop/fast_loop.cpp).
void skip_compound_equals(Checker& k) {
    if (!is_condition(kind_below_top(k.nest))) return;
    int c = next_char(k);
    if (c != '=') push_back_char(k, c);
}

// Fast twin: handler_changes_nothing and window_events, for a '*' before no '/' (loop/dispatch.h).
void check_comment_close_without_open(Checker& k) {
    note_dispatched(k, '*');
    int c = next_char(k);
    if (c != '/') {
        // Under --modern "*=" in a condition is a compound assignment, no '='.
        if (!(c == '=' && k.options.modern && is_condition(kind_below_top(k.nest)))) push_back_char(k, c);
        return;
    }
    const Num line = k.fs.cur_line;
    if (Record* r = report(k, SEV_ERROR, RULE_COMMENT_CLOSE_WITHOUT_OPEN, line)) {
        emit(k, *r, "Line ", line, ": Comment close without open, indent ", k.fs.cur_indent);
    }
}

}  // namespace nestcheck
