// The rules of statement ends: what a ';' or a '}' ends, and which if an else binds to.
#include "structure/statement_ends.h"

#include "reader/reader.h"
#include "structure/missing_braces.h"

namespace nestcheck {

namespace {

// Reads the word after the blanks; true for "else" ending at a byte that is neither a
// letter nor a digit. c is left as the last character read.
// Fast twin: else_word_at (statement_ends.h).
bool read_else_word(Checker& k, int& c) {
    do c = next_char(k);
    while (c == ' ' || c == '\n');
    if (c != 'e') return false;
    if (k.options.modern) k.fs.code_on_line = true;  // a letter read ahead is code on its line
    for (const char* rest = "lse"; *rest; ++rest) {
        c = next_char(k);
        if (c != *rest) return false;
    }
    c = read_raw(k);
    return !is_word_byte(c);
}

void emit_if_else_lines(Checker& k, Record& r, Num if_line) {
    r.relate(if_line, ROLE_IF);
    emit(k, r, "\"if\" line ", if_line, ", \"else\" line ", k.fs.cur_line, ".");
}

}  // namespace

// The else binds to the innermost if, whose entry is now on top; judged by indentation.
void bind_else(Checker& k) {
    NestStack& s = k.nest;
    if (top_kind(s) == NEST_THEN) pop_nest(s);  // a then-statement that nothing ended
    // Under --modern an else at its if's indentation closes the if's block, whose '}' is
    // missing before it; the else stood after that '}'.
    const bool after_missing_closer = k.options.modern && close_block_before_else(k);
    const NestEntry& t = top_entry(s);
    const Num indent = k.fs.cur_indent;
    const Num line = k.fs.cur_line;
    if (after_missing_closer) {
    } else if (t.kind != NEST_IF) {
        // Under --modern the '}' before it may have stood for an if's block whose '{' is missing.
        if (k.options.modern && else_after_missing_opener(k)) {
        } else if (Record* r = report(k, SEV_ERROR, RULE_ELSE_WITHOUT_IF, line)) emit(k, *r, "Else with no if line ", line, ".");
    } else if (indent + 2 < t.indent) {
        if (Record* r = report(k, SEV_ERROR, RULE_DANGLING_ELSE, line)) {
            r->print("Dangling else -- bound to wrong if?  ");
            emit_if_else_lines(k, *r, t.line);
        }
    } else if (indent != t.indent) {
        if (Record* r = report(k, SEV_WARNING, RULE_ELSE_INDENT, line)) {
            r->print("Wrong indent for else");
            if (indent - 2 > t.indent) r->print(" (missing if?)");
            r->print(".  ");
            emit_if_else_lines(k, *r, t.line);
        }
    }
    if (top_kind(s) == NEST_IF) {
        pop_nest(s);
        // Under --modern an else-if chain keeps one else entry, stamped with its latest
        // else: a chain of any length takes the same few entries. Not an else that a do
        // or an expression at its top holds, which ends apart from the new one.
        if (k.options.modern && top_kind(s) == NEST_ELSE && top_entry(s).held == 0) {
            s.entries[s.depth] = NestEntry{NEST_ELSE, indent, line};
            return;
        }
    }
    push_nest(k, NEST_ELSE);
}

// Fast twin: the ';' case of event_in_place (loop/fast_loop.cpp), through end_then_in_place.
void handle_statement_end(Checker& k) {
    // Read again by the look-ahead or the main loop, so a keyword right after ';' is seen.
    push_back(k, ' ');
    end_then(k, END_BY_SEMICOLON);
}

// Fast twin: end_then_in_place (statement_ends.h).
void end_then(Checker& k, StatementEnd end) {
    NestStack& s = k.nest;
    pop_else_entries(s, end);
    if (then_ends_at(s, s.depth, end)) {
        pop_nest(s);
        check_else(k);
    }
}

// Fast twin: end_then_in_place, where the window shows the word after (statement_ends.h).
void check_else(Checker& k) {
    NestStack& s = k.nest;
    for (;;) {
        int c;
        if (read_else_word(k, c)) {
            push_back(k, c);
            bind_else(k);
            return;
        }
        // Not an else: what follows is read again, after a blank, by the main loop or by
        // the look-ahead on behalf of an enclosing if.
        push_back_char(k, c);
        push_back(k, ' ');
        if (!unwind_if_without_else(s)) return;
    }
}

bool unwind_if_without_else(NestStack& s) {
    if (top_kind(s) != NEST_IF) return false;
    pop_nest(s);
    pop_else_entries(s, END_BY_SEMICOLON);
    if (!then_ends_at(s, s.depth, END_BY_SEMICOLON)) return false;
    pop_nest(s);
    return true;
}

}  // namespace nestcheck
