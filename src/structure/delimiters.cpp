// The rules of openers and closers: which entry a closer closes, judged by indentation.
#include "structure/delimiters.h"

#include "structure/keywords_and_operators.h"
#include "structure/missing_braces.h"
#include "structure/statement_ends.h"

namespace nestcheck {

namespace {

// Looks below the top for an entry of this kind opened at the closer's indentation.
// Returns how many entries lie above it, or 0 when there is none.
int find_matching_entry(const NestStack& s, NestKind kind, Num indent) {
    for (int above = 1; above < s.depth; ++above) {
        const NestEntry& e = s.entries[s.depth - above];
        if (e.indent < indent) return 0;
        if (e.kind == kind && e.indent == indent) return above;
    }
    return 0;
}

// Under --modern what a '}' finds wrong with the braces alone (blocks it abandons, or no
// brace to close) waits for the brace count with the reports of missing braces: in valid
// code indented wrongly it is the indentation's reading that is wrong, and the count then
// balances. An abandoned parenthesis, bracket or condition is wrong whatever the count.
bool waits_for_count(const Checker& k, NestKind kind, int abandoned) {
    if (kind != NEST_BRACE || !k.options.modern) return false;
    const NestStack& s = k.nest;
    for (int i = 0; i < abandoned; ++i)
        if (!counted_by_braces(s.entries[s.depth - i].kind)) return false;
    return true;
}

Record* report_closer_fault(Checker& k, bool waits, Rule rule, Num line) {
    return waits ? report_until_counted(k, rule, line) : report(k, SEV_ERROR, rule, line);
}

// The heading names the closer's line; each line below it one abandoned opener's. The
// messages are kept out of the closers' common path.
[[gnu::noinline, gnu::cold]] void report_missing_closers(Checker& k, NestKind kind, int abandoned) {
    const Num line = k.fs.cur_line;
    const bool waits = waits_for_count(k, kind, abandoned);
    if (Record* r = report_closer_fault(k, waits, RULE_MISSING_CLOSERS, line)) {
        emit(k, *r, abandoned > 1 ? "Missing closers detected line " : "Missing closer detected line ", line, ":");
    }
    // Under --modern an abandoned brace's '}' goes before the closer, as a line of its own
    // indented like the brace's line, where the closer begins a code line.
    const bool fix = k.options.modern && k.fs.first_on_line && k.fs.lines.current.line == line;
    for (int i = 0; i < abandoned; ++i) {
        const NestEntry& top = top_entry(k.nest);
        if (Record* r = report_closer_fault(k, waits, RULE_MISSING_CLOSING, top.line)) {
            r->detail = true;
            if (fix && top.kind == NEST_BRACE) r->insert_line('}', line, top.indent);
            emit(k, *r, "Missing closing ", kind_name(top.kind), " opened line ", top.line, ".");
        }
        if (Num* balance = delimiter_balance(k.fs, top.kind)) ++*balance;
        pop_nest(k.nest);
    }
}

[[gnu::noinline, gnu::cold]] void report_mismatched_indent(Checker& k, NestKind kind) {
    const NestEntry& top = top_entry(k.nest);
    const FileState& fs = k.fs;
    if (Record* r = report(k, SEV_WARNING, RULE_MISMATCHED_INDENT, fs.cur_line)) {
        r->relate(top.line, ROLE_OPENER);
        emit(k, *r, "Mismatched indent on closing ", kind_name(kind), " lines ", top.line, ", ", fs.cur_line,
             "; indents ", top.indent, ", ", fs.cur_indent, ".");
    }
}

[[gnu::noinline, gnu::cold]] void report_muddle(Checker& k, NestKind kind) {
    const Num line = k.fs.cur_line;
    if (Record* r = report_closer_fault(k, waits_for_count(k, kind, 0), RULE_UNMATCHED_CLOSER, line)) {
        emit(k, *r, "Muddle detected at unmatched closing ", kind_name(kind), " line ", line, ".");
    }
}

// Under --modern, for a closer first on its line: whether another closer follows it on
// its line, with nothing but blanks between. Peeks at the raw bytes and gives them back
// as the reader would read them again (the blanks as one).
bool closer_follows(Checker& k) {
    int c = read_raw(k);
    const bool blanks = c == ' ' || c == '\t';
    while (c == ' ' || c == '\t') c = read_raw(k);
    push_back(k, c);
    if (blanks) push_back(k, ' ');
    return c == ')' || c == ']' || c == '}';
}

}  // namespace

void check_opener_indent(Checker& k) {
    if (k.nest.depth == 0) return;
    if (k.fs.cur_indent >= top_entry(k.nest).indent) return;
    const Num line = k.fs.cur_line;
    if (Record* r = report(k, SEV_WARNING, RULE_INDENT_BACKWARDS, line)) emit(k, *r, "Indent jumps backwards line ", line, ".");
}

// Fast twin of the match: closed_on_the_spot and the *_in_place closers (delimiters.h).
NestEntry close_nest(Checker& k, NestKind kind) {
    NestStack& s = k.nest;
    const Num indent = k.fs.cur_indent;
    const NestEntry top = top_entry(s);
    if (closer_matches_top(k, kind)) {
        pop_nest(s);
        return top;
    }
    // Under --modern only one closer of a line is evidence of where the line belongs: the
    // first on it, or, where closers begin the line, the last of them. The others close
    // the top, like a closer that closes a structure opened on its own line.
    if (top.kind == kind && k.options.modern) {
        bool not_by_indent = top.line == k.fs.cur_line || !k.fs.first_on_line;
        if (!not_by_indent && closer_follows(k)) {
            not_by_indent = true;
            k.fs.code_on_line = false;  // the next closer is the line's evidence
        }
        if (not_by_indent) {
            if (kind == NEST_BRACE && !k.fs.first_on_line && top.line < k.fs.cur_line) note_tail_close(k, top);
            pop_nest(s);
            return top;
        }
    }
    if (int abandoned = find_matching_entry(s, kind, indent)) {
        report_missing_closers(k, kind, abandoned);
        const NestEntry matched = top_entry(s);
        pop_nest(s);  // the entry the closer belongs to
        return matched;
    }
    // Under --modern a '}' whose block the indentation opened lacks only its '{'.
    if (kind == NEST_BRACE && k.options.modern && k.fs.first_on_line && close_by_missing_opener(k))
        return NestEntry{NEST_BOTTOM, 0, 0};
    if (top.kind == kind) {
        report_mismatched_indent(k, kind);
        pop_nest(s);
        return top;
    }
    // Unmatched: counted before the gate is asked, and the stack stays as it was.
    --*delimiter_balance(k.fs, kind);
    report_muddle(k, kind);
    return NestEntry{NEST_BOTTOM, 0, 0};
}

// Fast twins: open_in_place ('(' and '[') and open_brace_in_place ('{'), delimiters.h.
void handle_opener(Checker& k, NestKind kind) {
    check_opener_indent(k);
    // A brace after a continued condition belongs to the line that opened the condition.
    if (kind == NEST_BRACE && k.fs.continued_indent != NO_INDENT) push_nest(k, kind, k.fs.continued_indent);
    else push_nest(k, kind);
}

// Fast twin: close_paren_in_place (delimiters.h).
void handle_close_paren(Checker& k) {
    const NestEntry closed = close_nest(k, NEST_PAREN);
    if (k.options.modern) {
        const bool earlier_line = closed.kind == NEST_PAREN && closed.line < k.fs.cur_line;
        k.fs.continued_indent = earlier_line ? closed.indent : NO_INDENT;
    }
    end_condition(k);
}

void end_condition(Checker& k) {
    NestStack& s = k.nest;
    const NestEntry& cond = s.entries[s.depth];
    const NestKind kind = cond.kind;
    if (kind != NEST_IF_COND && kind != NEST_WHILE_COND) return;
    // Under --modern the '=' that is the condition's truth value is reported when no comma
    // can follow it any more.
    if (cond.held != 0) report_assignment_in_condition(k, cond.held);
    // The then is stamped with the line of the ')'; under --modern with the indentation
    // of the line where the condition began, which the statement after a continued
    // condition keeps to.
    const Num indent = k.options.modern ? cond.indent : k.fs.cur_indent;
    pop_nest(s);
    if (kind == NEST_IF_COND) push_nest(k, NEST_THEN, indent);
    else if (then_on_top(s) && s.entries[s.depth].held >= HELD_BY_DO)
        s.entries[s.depth].held -= HELD_BY_DO;  // the while (...) of a do at the statement's top
}

// Fast twin: close_bracket_in_place (delimiters.h).
void handle_close_bracket(Checker& k) { close_nest(k, NEST_BRACKET); }

// Fast twin: close_brace_in_place (delimiters.h).
void handle_close_brace(Checker& k) {
    close_nest(k, NEST_BRACE);
    end_then(k, END_BY_BRACE);
}

}  // namespace nestcheck
