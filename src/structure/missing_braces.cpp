// Where a missing brace belongs, judged by the indentation of the code lines (--modern).
#include "structure/missing_braces.h"

#include "reader/reader.h"

namespace nestcheck {

Record* report_until_counted(Checker& k, Rule rule, Num line) {
    Record* r = report_tentative(k, SEV_ERROR, rule, line);
    if (r && !k.fs.lines.awaiting_count) {
        k.fs.lines.awaiting_count = true;
        k.fs.lines.waiting = true;  // every code line is judged, for the count
        k.fs.lines.count_awaited = true;
        k.fs.lines.margins_off = 0;
    }
    return r;
}

namespace {

// The first bytes a statement line may start with: a word, a dereference, a cast or a
// parenthesis, an increment. A line starting otherwise continues an expression.
bool may_start_statement(unsigned char c) {
    return is_letter(c) || c == '*' || c == '(' || c == '+' || c == '-' || c >= 0x80;
}

void note_waiting(CodeLines& c) {
    c.waiting = c.opener.closer_line != 0 || c.closer.block.kind != NEST_BOTTOM || c.awaiting_count;
}

bool same_entry(const NestEntry& a, const NestEntry& b) {
    return a.kind == b.kind && a.line == b.line && a.indent == b.indent;
}

[[gnu::noinline, gnu::cold]] void report_block_closer(Checker& k, const MissingCloser& m, bool at_end) {
    Record* r = at_end ? &report_anyway(k, RULE_MISSING_BLOCK_CLOSER, m.last_line)
                       : report_until_counted(k, RULE_MISSING_BLOCK_CLOSER, m.end_line);
    if (!r) return;
    r->relate(m.block.line, ROLE_OPENER);
    if (at_end) insert_at_end(k, *r, m.block.indent);
    else r->insert_line('}', m.end_line, m.block.indent);
    if (at_end) r->print("Missing closer detected at end of file: ");
    else r->print("Missing closer detected line ", m.end_line, ": ");
    emit(k, *r, "the } of the block opened line ", m.block.line, " belongs after line ", m.last_line, ".");
}

[[gnu::noinline, gnu::cold]] void report_opener(Checker& k, const MissingOpener& m) {
    if (Record* r = report_until_counted(k, RULE_MISSING_OPENER, m.opener_line)) {
        if (m.closer_line != m.opener_line) r->relate(m.closer_line, ROLE_CLOSER);
        r->fix = Insertion{m.at_start ? INSERT_AT_CODE_START : INSERT_AT_CODE_END, '{', m.opener_line, m.next_line,
                           m.own_indent};
        emit(k, *r, "Missing opener { for the } of line ", m.closer_line, ": it belongs at ",
             m.at_start ? "the start of line " : "the end of line ", m.opener_line, ".");
    }
}

[[gnu::noinline, gnu::cold]] void report_mismatched_closer(Checker& k, const MissingOpener& m) {
    const NestEntry& b = m.inside;
    if (Record* r = report(k, SEV_WARNING, RULE_MISMATCHED_INDENT, m.closer_line)) {
        r->relate(b.line, ROLE_OPENER);
        r->column = m.closer_column;  // the spot has moved on since the '}'
        emit(k, *r, "Mismatched indent on closing } lines ", b.line, ", ", m.closer_line, "; indents ", b.indent,
             ", ", m.closer_indent, ".");
    }
}

// Takes an entry out of the stack, and with it the statement it was the block of: the
// then or else directly below, and the if of a then, as its '}' would have ended them.
void remove_block(NestStack& s, int at) {
    int from = at;
    int to = at;  // [to, from] goes
    for (;;) {
        const NestKind below = s.entries[to - 1].kind;
        if (to - 1 < 1) break;
        if (below == NEST_ELSE) {
            --to;
        } else if (below == NEST_THEN && to - 2 >= 1 && s.entries[to - 2].kind == NEST_IF) {
            to -= 2;
        } else {
            break;
        }
    }
    const int gone = from - to + 1;
    for (int d = from + 1; d <= s.depth; ++d) s.entries[d - gone] = s.entries[d];
    s.depth -= gone;
}

int find_entry(const NestStack& s, const NestEntry& e) {
    for (int d = s.depth; d >= 1; --d)
        if (same_entry(s.entries[d], e)) return d;
    return 0;
}

// Whether the block keeps its lines at this indentation: its cases, or its first line,
// stood there.
bool keeps_lines_at(const NestEntry& block, Num indent) { return block.keeps != -1 && indent >= block.keeps; }

void keep_lines_at(NestStack& s, Num indent) {
    Num& keeps = s.entries[s.depth].keeps;
    if (keeps == -1 || indent < keeps) keeps = indent;
}

// The brace under the innermost one, if any.
const NestEntry* outer_brace(const NestStack& s) {
    for (int d = s.depth - 1; d >= 1; --d)
        if (s.entries[d].kind == NEST_BRACE) return &s.entries[d];
    return nullptr;
}

// Whether the block was still open, and is closed now.
bool confirm_closer(Checker& k, bool at_end) {
    MissingCloser& m = k.fs.lines.closer;
    const int at = find_entry(k.nest, m.block);
    if (at) {
        report_block_closer(k, m, at_end);
        ++k.fs.brace_balance;
        remove_block(k.nest, at);
    }
    m.block.kind = NEST_BOTTOM;
    return at != 0;
}

// The line after one that ended a block: a line back inside the block, or a '}' right of
// the block around it (the block's own, then), shows that line to be one indented wrongly.
// Whether the stack changed.
bool settle_closer(Checker& k) {
    CodeLines& c = k.fs.lines;
    const NestEntry& b = c.closer.block;
    const NestEntry* outer = outer_brace(k.nest);
    const Num around = outer ? outer->indent : NO_INDENT;
    const bool back_inside = same_entry(top_entry(k.nest), b) &&
                             (c.current.indent > b.indent || (c.first == '}' && c.current.indent > around));
    bool changed = false;
    if (back_inside) c.closer.block.kind = NEST_BOTTOM;
    else changed = confirm_closer(k, false);
    note_waiting(c);
    return changed;
}

void confirm_opener(Checker& k) {
    MissingOpener& m = k.fs.lines.opener;
    report_opener(k, m);
    k.fs.lines.recovered = m.closer_line;
    m.closer_line = 0;
}

// The line after a '}' taken for the closer of a missing '{': a line left of the '}' that
// is no closer, with the block the '}' stood in still innermost, shows the '}' to be that
// block's own, indented wrongly.
// Whether the stack changed.
bool settle_opener(Checker& k) {
    CodeLines& c = k.fs.lines;
    MissingOpener& m = c.opener;
    if (m.inside.kind == NEST_BRACE && same_entry(top_entry(k.nest), m.inside) && c.current.indent < m.closer_indent &&
        c.first != '}') {
        report_mismatched_closer(k, m);
        pop_nest(k.nest);
        ++k.fs.brace_balance;  // no longer a closer without its opener
        m.closer_line = 0;
        return true;
    }
    confirm_opener(k);
    return false;
}

// Whether the current line, at or left of the innermost brace line's indentation, stands
// where that block's lines end: inside the block around it (a line left of that too would
// end both, and is rather one indented wrongly), and not where the block keeps lines.
bool may_end_block(const CodeLines& c, const NestStack& s) {
    if (!may_start_statement(c.first) || keeps_lines_at(top_entry(s), c.current.indent)) return false;
    const NestEntry* outer = outer_brace(s);
    return !outer || c.current.indent > outer->indent;
}

// ---- The brace count, which the reports of missing braces wait for

// Braces that balance by the count leave nothing open: the blocks and statements the
// readings of missing braces left on the stack are taken out, as closed. Not where a
// parenthesis, a bracket or a condition is open, which no brace count speaks for.
bool close_all_counted(Checker& k) {
    NestStack& s = k.nest;
    for (int d = 1; d <= s.depth; ++d) {
        const NestKind kind = s.entries[d].kind;
        if (kind != NEST_BRACE && kind != NEST_IF && !is_then_or_else(kind)) return false;
    }
    if (s.depth == 0) return false;
    while (s.depth > 0) {
        if (top_kind(s) == NEST_BRACE) ++k.fs.brace_balance;
        pop_nest(s);
    }
    return true;
}

// The count decides: the reports stand, or they are withdrawn (the braces balance, the
// code is only indented wrongly). Reports that stand account for the count as it is: the
// count goes on from there, as the rules read on as if the braces were there. Whether
// the stack changed.
bool decide_by_count(Checker& k, bool stands) {
    CodeLines& c = k.fs.lines;
    c.awaiting_count = false;
    c.held_to_group = 0;
    c.margins_off = 0;
    c.open_margin = 0;
    c.margin_opener = 0;
    bool changed = false;
    if (stands) {
        c.count_base = braces_counted(k);
        confirm_all_tentative(k);
    } else {
        withdraw_all_tentative(k);
        changed = close_all_counted(k);
    }
    settle_reports(k);
    return changed;
}

// After so many '}'s at indentation 0 that leave braces open, the reports waiting for the
// count stand: a block is open that no top-level block closes (or the text is all inside
// one, as in an extern "C" block, which only the end of the file would show). So that
// reports wait no longer than a few blocks, and the checking of blocks apart goes on.
constexpr int MARGINS_AWAITED = 16;

// Whether the brace of a '{' that began a line at indentation 0 after that line is open: a
// function's body began, in the style that puts its '{' on a line of its own. (A '{' after
// other text at indentation 0 is as often a declaration's, which may stand inside an
// extern "C" block or a union at indentation 0 too.)
bool top_level_block_after(const CodeLines& c, const NestStack& s) {
    if (c.margin_opener <= c.open_margin) return false;
    for (int d = 1; d <= s.depth; ++d)
        if (s.entries[d].kind == NEST_BRACE && s.entries[d].indent == 0 && s.entries[d].line == c.margin_opener)
            return true;
    return false;
}

// At a code line, while reports wait for the count. A '}' too many stands them at once.
// After a '}' at indentation 0, where a top-level block most often ends, nothing open
// withdraws them. Braces still open there are not enough to stand them (such a '}' may
// close an inner block indented wrongly, the function going on after it), but a function's
// body opened after it, or many such '}'s, are.
bool judge_count(Checker& k) {
    CodeLines& c = k.fs.lines;
    // Once a line: the fast path may hand a line it settled to the rule to judge again.
    if (c.counted_line == c.current.line) return false;
    c.counted_line = c.current.line;
    const Num open = braces_counted(k) - c.count_base;
    bool changed = false;
    const Num margin = c.margin_closer;
    if (open < 0) {
        changed = decide_by_count(k, true);
    } else if (margin != 0 && open == 0) {
        if (c.held_to_group == 0) changed = decide_by_count(k, false);
    } else if (margin != 0) {
        c.open_margin = margin;
        if (++c.margins_off >= MARGINS_AWAITED) changed = decide_by_count(k, true);
    } else if (c.open_margin != 0 && top_level_block_after(c, k.nest)) {
        changed = decide_by_count(k, true);
    }
    c.margin_closer = c.awaiting_count && c.first == '}' && c.current.indent == 0 ? c.current.line : 0;
    if (c.awaiting_count && c.first == '{' && c.current.indent == 0) c.margin_opener = c.current.line;
    return changed;
}

}  // namespace

bool settle_pending(Checker& k) {
    CodeLines& lines = k.fs.lines;
    bool changed = false;
    if (lines.opener.closer_line != 0) changed = settle_opener(k);
    if (lines.closer.block.kind != NEST_BOTTOM) changed |= settle_closer(k);
    if (lines.awaiting_count) changed |= judge_count(k);
    else lines.margin_closer = 0;
    if (!lines.awaiting_count) lines.held_to_group = 0;  // a finding settled without a report
    note_waiting(lines);
    return changed;
}

bool wants_first_word(Checker& k) {
    CodeLines& lines = k.fs.lines;
    const NestEntry& top = top_entry(k.nest);
    if (top.kind != NEST_BRACE || lines.current.indent > top.indent || lines.current.line <= top.line) return false;
    // A block whose first line stands at its brace line's indentation keeps its lines there.
    if (lines.last.line <= top.line) {
        keep_lines_at(k.nest, lines.current.indent);
        return false;
    }
    return may_end_block(lines, k.nest) && lines.last.indent > top.indent;
}

void take_first_word(Checker& k, LineStart kind) {
    CodeLines& lines = k.fs.lines;
    const NestEntry& top = top_entry(k.nest);
    // A label, and a case or a default, stand there by custom; statements of a switch's
    // cases may stand at the level of its cases from then on.
    switch (kind) {
    case LINE_CASE: keep_lines_at(k.nest, lines.current.indent); break;
    case LINE_LABEL: break;
    case LINE_OTHER:
        lines.closer = MissingCloser{top, lines.current.line, lines.last.end};
        lines.waiting = true;
        break;
    }
}

void judge_code_line(Checker& k, int c) {
    k.fs.lines.unjudged = false;
    if (k.fs.lines.waiting) settle_pending(k);
    if (wants_first_word(k)) take_first_word(k, classify_line_start(k, c));
}

bool close_by_missing_opener(Checker& k) {
    FileState& fs = k.fs;
    CodeLines& c = fs.lines;
    const Num indent = fs.cur_indent;
    if (c.current.line != fs.cur_line || c.first != '}' || c.last.indent <= indent) return false;
    const NestEntry& top = top_entry(k.nest);
    // A '}' a column or so right of the innermost brace's line is that brace's, indented wrongly.
    if (top.kind == NEST_BRACE ? top.indent + 2 > indent : k.nest.depth != 0) return false;
    const Num inside = top.kind == NEST_BRACE ? top.line : 0;  // the block the '}' stands in
    // The line where the deeper lines began: the last line at or left of the '}'.
    if (indent >= INDENT_LINES - 1) return false;
    Num opened = 0;
    Num opened_indent = 0;
    for (Num i = 0; i <= indent; ++i) {
        if (c.last_at[i] > opened) {
            opened = c.last_at[i];
            opened_indent = i;
        }
    }
    if (opened_indent != indent || opened <= inside) return false;
    if (c.opener.closer_line != 0) confirm_opener(k);
    // A '}' after other text that closed the brace of that line had stood for this one.
    const bool tail = c.tail_opened == opened && c.tail_line > opened;
    // It goes at the end of that line's statement; as a line of its own, before the first
    // line of the block. Or before the code of the line whose '}' closed the brace of the
    // line before, as a line of its own before that line.
    c.opener = MissingOpener{fs.cur_line, indent, tail ? c.tail_line : c.end_at[indent], tail,
                             tail ? c.tail_line : c.after_last_at[indent], tail ? c.tail_indent : indent,
                             top.kind == NEST_BRACE ? top : NestEntry{NEST_BOTTOM, 0, 0}};
    c.opener.closer_column = spot_column(k, RULE_MISMATCHED_INDENT, fs.cur_line);
    c.waiting = true;
    // The count may be taken after this '}' (judge_count).
    c.margin_closer = indent == 0 ? fs.cur_line : 0;
    --fs.brace_balance;
    return true;
}

void note_tail_close(Checker& k, const NestEntry& closed) {
    CodeLines& c = k.fs.lines;
    c.tail_line = k.fs.cur_line;
    c.tail_opened = closed.line;
    c.tail_indent = k.fs.cur_indent;
}

bool close_block_before_else(Checker& k) {
    NestStack& s = k.nest;
    if (s.depth < 3) return false;
    const NestEntry block = s.entries[s.depth];
    const NestEntry& then = s.entries[s.depth - 1];
    const NestEntry& if_entry = s.entries[s.depth - 2];
    const Num indent = k.fs.cur_indent;
    if (block.kind != NEST_BRACE || then.kind != NEST_THEN || if_entry.kind != NEST_IF || block.line >= k.fs.cur_line ||
        indent < if_entry.indent || indent > if_entry.indent + 1)
        return false;
    const Num line = k.fs.cur_line;
    if (Record* r = report_until_counted(k, RULE_MISSING_BLOCK_CLOSER, line)) {
        r->relate(block.line, ROLE_OPENER);
        r->fix = Insertion{INSERT_AT_CODE_START, '}', line, line, block.indent};
        emit(k, *r, "Missing closer detected line ", line, ": the } of the block opened line ", block.line,
             " belongs before the else.");
    }
    ++k.fs.brace_balance;
    // The line stands at the if's indentation, as it did with its '}'.
    k.fs.cur_indent = if_entry.indent;
    pop_nest(s);  // the block
    pop_nest(s);  // the then-statement it was
    return true;
}

bool else_after_missing_opener(Checker& k) {
    CodeLines& c = k.fs.lines;
    const auto just_before = [&](Num line) { return line != 0 && (line == k.fs.cur_line || line == c.last.line); };
    if (just_before(c.opener.closer_line)) {
        confirm_opener(k);
        note_waiting(c);
        return true;
    }
    return just_before(c.recovered);
}

void settle_at_end(Checker& k) {
    CodeLines& c = k.fs.lines;
    if (c.opener.closer_line != 0) confirm_opener(k);
    if (c.closer.block.kind != NEST_BOTTOM) confirm_closer(k, false);
    // The count of the whole file decides what waits for it.
    if (c.awaiting_count) decide_by_count(k, braces_counted(k) != c.count_base);
    c.waiting = false;
    const NestEntry& top = top_entry(k.nest);
    if (top.kind != NEST_BRACE || c.current.indent <= top.indent || c.current.line <= top.line) return;
    c.closer = MissingCloser{top, 0, c.current.end};
    confirm_closer(k, true);
}

}  // namespace nestcheck
