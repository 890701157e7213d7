// Where a missing brace belongs, judged by the indentation of the code lines (--modern).
#include "structure/missing_braces.h"

#include <algorithm>

#include "reader/reader.h"

namespace nestcheck {

namespace {

// The first bytes a statement line may start with: a word, a dereference, a cast or a
// parenthesis, an increment. A line starting otherwise continues an expression.
bool may_start_statement(unsigned char c) {
    return is_letter(c) || c == '*' || c == '(' || c == '+' || c == '-' || c >= 0x80;
}

void note_waiting(CodeLines& c) {
    c.waiting = c.opener.closer_line != 0 || c.closer.block.kind != NEST_BOTTOM || c.closer_doubt.pending ||
                c.opener_doubts.count != 0;
}

bool same_entry(const NestEntry& a, const NestEntry& b) {
    return a.kind == b.kind && a.line == b.line && a.indent == b.indent;
}

// Whether the entry that stood at this depth is open still.
bool entry_open(const NestStack& s, int depth, const NestEntry& e) {
    return depth <= s.depth && same_entry(s.entries[depth], e);
}

// How a report is made: at once, in doubt (tentative, id set), or at the end of the file.
enum class Made { NOW, IN_DOUBT, AT_END };

Record* make_report(Checker& k, Rule rule, Num line, Made made, std::uint32_t& id) {
    id = 0;
    switch (made) {
    case Made::IN_DOUBT: return report_tentative(k, SEV_ERROR, rule, line, id);
    case Made::AT_END: return &report_anyway(k, rule, line);
    case Made::NOW: break;
    }
    return report(k, SEV_ERROR, rule, line);
}

[[gnu::noinline, gnu::cold]] std::uint32_t report_block_closer(Checker& k, const MissingCloser& m, Made made) {
    const bool at_end = made == Made::AT_END;
    std::uint32_t id;
    Record* r = make_report(k, RULE_MISSING_BLOCK_CLOSER, at_end ? m.last_line : m.end_line, made, id);
    if (!r) return id;
    r->relate(m.block.line, ROLE_OPENER);
    if (at_end) insert_at_end(k, *r, m.block.indent);
    else r->insert_line('}', m.end_line, m.block.indent);
    if (at_end) r->print("Missing closer detected at end of file: ");
    else r->print("Missing closer detected line ", m.end_line, ": ");
    emit(k, *r, "the } of the block opened line ", m.block.line, " belongs after line ", m.last_line, ".");
    return id;
}

[[gnu::noinline, gnu::cold]] std::uint32_t report_opener(Checker& k, const MissingOpener& m, Made made) {
    std::uint32_t id;
    if (Record* r = make_report(k, RULE_MISSING_OPENER, m.opener_line, made, id)) {
        if (m.closer_line != m.opener_line) r->relate(m.closer_line, ROLE_CLOSER);
        r->fix = Insertion{m.at_start ? INSERT_AT_CODE_START : INSERT_AT_CODE_END, '{', m.opener_line, m.next_line,
                           m.own_indent};
        emit(k, *r, "Missing opener { for the } of line ", m.closer_line, ": it belongs at ",
             m.at_start ? "the start of line " : "the end of line ", m.opener_line, ".");
    }
    return id;
}

void print_mismatched_closer(Checker& k, Record& r, const NestEntry& b, Num closer_line, Num closer_indent) {
    r.relate(b.line, ROLE_OPENER);
    emit(k, r, "Mismatched indent on closing } lines ", b.line, ", ", closer_line, "; indents ", b.indent, ", ",
         closer_indent, ".");
}

[[gnu::noinline, gnu::cold]] void report_mismatched_closer(Checker& k, const MissingOpener& m) {
    if (Record* r = report(k, SEV_WARNING, RULE_MISMATCHED_INDENT, m.closer_line))
        print_mismatched_closer(k, *r, m.inside, m.closer_line, m.closer_indent);
}

// An entry of the stack and the statement it was the block of: the then or else directly
// below, and the if of a then, as its '}' would have ended them. Returns the depth of the
// statement's first entry.
int statement_start(const NestStack& s, int at) {
    int to = at;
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
    return to;
}

// Takes the entries at depths [to, from] out of the stack.
void take_out(NestStack& s, int to, int from) {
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

// The innermost brace at or below depth d, or 0.
int brace_at_or_below(const NestStack& s, int d) {
    while (d >= 1 && s.entries[d].kind != NEST_BRACE) --d;
    return d;
}

// ---- '}'s taken for the closers of missing '{'s, in doubt (OpenersInDoubt)

// How many of the braces recorded are open still: those below the first one closed, since
// each holds open those it stands in.
int braces_open(const OpenersInDoubt& d, const NestStack& s) {
    int n = 0;
    while (n < d.braces && entry_open(s, d.depth[n], d.brace[n])) ++n;
    return n;
}

// The index among the braces recorded of the brace open at this depth, or -1.
int recorded_brace(const OpenersInDoubt& d, const NestStack& s, int depth) {
    for (int i = d.braces - 1; i >= 0; --i)
        if (d.depth[i] == depth) return entry_open(s, depth, d.brace[i]) ? i : -1;
    return -1;
}

void stand_openers(Checker& k) {
    OpenersInDoubt& d = k.fs.lines.opener_doubts;
    for (int i = 0; i < d.count; ++i) confirm_tentative(k, d.openers[i].report);
    d.count = 0;
}

// The last '}' in doubt closed the brace it stood in, indented wrongly: its report becomes
// that mismatched indentation.
void withdraw_opener(Checker& k) {
    OpenersInDoubt& d = k.fs.lines.opener_doubts;
    OpenerInDoubt& o = d.openers[--d.count];
    Severity* severity = nullptr;
    if (Record* r = tentative_record(k, o.report, severity)) {
        *severity = SEV_WARNING;
        r->start(RULE_MISMATCHED_INDENT, LEVEL_WARNING, o.closer_line);
        r->held = true;
        print_mismatched_closer(k, *r, o.inside, o.closer_line, o.closer_indent);
        confirm_tentative(k, o.report);
    }
}

// Fewer braces are open than there are '}'s in doubt: without the missing '{'s some '}'
// would have found no brace at all. They stand.
void settle_opener_doubts(Checker& k) {
    OpenersInDoubt& d = k.fs.lines.opener_doubts;
    if (d.count != 0 && !entry_open(k.nest, d.depth[d.count - 1], d.brace[d.count - 1])) stand_openers(k);
}

// Whether the block at this depth, which is ending by its indentation alone, accounts for
// a '}' in doubt: it is the innermost of the braces open that do.
bool accounts_for_opener(Checker& k, int at) {
    const OpenersInDoubt& d = k.fs.lines.opener_doubts;
    if (d.count == 0) return false;
    const int i = recorded_brace(d, k.nest, at);
    return i >= d.count - 1 && i == braces_open(d, k.nest) - 1;
}

// A '}' taken for a missing '{''s closer, after its next line agreed: in doubt while the
// brace it stood in is the innermost, and the braces of those in doubt before it are the
// ones right below. Returns how its report is made.
Made doubt_opener(Checker& k, const MissingOpener& m) {
    OpenersInDoubt& d = k.fs.lines.opener_doubts;
    const NestStack& s = k.nest;
    const int inside = m.inside.kind == NEST_BRACE ? find_entry(s, m.inside) : 0;
    if (inside == 0 || brace_at_or_below(s, s.depth) != inside) {
        stand_openers(k);
        return Made::NOW;
    }
    const int below = brace_at_or_below(s, inside - 1);
    if (d.count != 0 && (d.count == OPENERS_DOUBTED || below == 0 || recorded_brace(d, s, below) != braces_open(d, s) - 1))
        stand_openers(k);
    // The braces open now, the innermost ones when there are more.
    int n = 0;
    for (int b = inside; b >= 1 && n < BRACES_KEPT; b = brace_at_or_below(s, b - 1)) ++n;
    if (n < d.count + 1) {  // some of them would have found no brace
        stand_openers(k);
        return Made::NOW;
    }
    d.braces = n;
    for (int b = inside; b >= 1 && n > 0; b = brace_at_or_below(s, b - 1)) {
        --n;
        d.depth[n] = b;
        d.brace[n] = s.entries[b];
    }
    d.openers[d.count] = OpenerInDoubt{0, m.closer_line, m.closer_indent, m.inside};
    return Made::IN_DOUBT;
}

// A '}' abandons entries: when they are the braces that account for '}'s in doubt (with
// the statements they are the blocks of), each of those '}'s was the closer of one of
// them, and these braces are closed already. Takes them out without a report; false when
// they are not.
bool take_openers_in_doubt(Checker& k, int abandoned) {
    OpenersInDoubt& d = k.fs.lines.opener_doubts;
    if (d.count == 0) return false;
    NestStack& s = k.nest;
    int next = braces_open(d, s) - 1;  // the next brace that must come
    int braces = 0;
    for (int i = 0; i < abandoned; ++i) {
        const int depth = s.depth - i;
        const NestKind kind = s.entries[depth].kind;
        if (kind == NEST_BRACE) {
            if (next < 0 || d.depth[next] != depth || ++braces > d.count) return false;
            --next;
        } else if (kind != NEST_IF && !is_then_or_else(kind)) {
            return false;
        } else if (braces == 0) {
            return false;  // a statement opened in the innermost of them
        }
    }
    for (int i = 0; i < braces; ++i) withdraw_opener(k);
    for (int i = 0; i < abandoned; ++i) {
        if (Num* balance = delimiter_balance(k.fs, top_kind(s))) ++*balance;
        pop_nest(s);
    }
    note_waiting(k.fs.lines);
    return true;
}

// ---- A block a line ended, in doubt (CloserInDoubt)

void stand_closer(Checker& k) {
    CloserInDoubt& d = k.fs.lines.closer_doubt;
    if (!d.pending) return;
    confirm_tentative(k, d.report);
    d.pending = false;
}

// The entries below the block are closed (there the block's own '}' can no longer come),
// or a code line other than a '}' starts among them (the lines went on outside it).
void settle_closer_doubt(Checker& k) {
    const CloserInDoubt& d = k.fs.lines.closer_doubt;
    if (d.pending && (!entry_open(k.nest, d.below, d.below_top) || (k.nest.depth == d.below && k.fs.lines.first != '}')))
        stand_closer(k);
}

// Whether the block was still open, and is closed now.
bool confirm_closer(Checker& k, bool at_end) {
    CodeLines& c = k.fs.lines;
    MissingCloser& m = c.closer;
    NestStack& s = k.nest;
    const int at = find_entry(s, m.block);
    if (at) {
        const int to = statement_start(s, at);
        if (accounts_for_opener(k, at)) {
            withdraw_opener(k);
        } else if (at_end || at - to + 1 > TAKEN_KEPT) {
            report_block_closer(k, m, at_end ? Made::AT_END : Made::NOW);
        } else {
            stand_closer(k);
            CloserInDoubt& d = c.closer_doubt;
            d.report = report_block_closer(k, m, Made::IN_DOUBT);
            d.pending = true;
            d.below = to - 1;
            d.below_top = s.entries[to - 1];
            d.taken = at - to + 1;
            std::copy(s.entries + to, s.entries + at + 1, d.entries);
        }
        ++k.fs.brace_balance;
        take_out(s, to, at);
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
    return changed;
}

void confirm_opener(Checker& k) {
    CodeLines& c = k.fs.lines;
    MissingOpener& m = c.opener;
    const Made made = doubt_opener(k, m);
    const std::uint32_t id = report_opener(k, m, made);
    if (made == Made::IN_DOUBT) c.opener_doubts.openers[c.opener_doubts.count++].report = id;
    c.recovered = m.closer_line;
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

}  // namespace

bool settle_pending(Checker& k) {
    CodeLines& lines = k.fs.lines;
    bool changed = false;
    if (lines.opener.closer_line != 0) changed = settle_opener(k);
    settle_opener_doubts(k);
    if (lines.closer.block.kind != NEST_BOTTOM) changed |= settle_closer(k);
    settle_closer_doubt(k);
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
    c.waiting = true;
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
    if (Record* r = report(k, SEV_ERROR, RULE_MISSING_BLOCK_CLOSER, line)) {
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
    settle_opener_doubts(k);
    if (c.closer.block.kind != NEST_BOTTOM) confirm_closer(k, false);
    stand_closer(k);
    const NestEntry& top = top_entry(k.nest);
    if (top.kind == NEST_BRACE && c.current.indent > top.indent && c.current.line > top.line) {
        c.closer = MissingCloser{top, 0, c.current.end};
        confirm_closer(k, true);  // unless it accounts for a '}' in doubt
    }
    stand_openers(k);
    c.waiting = false;
}

bool abandons_openers_in_doubt(Checker& k, int abandoned) { return take_openers_in_doubt(k, abandoned); }

bool reopen_block_in_doubt(Checker& k) {
    CodeLines& c = k.fs.lines;
    CloserInDoubt& d = c.closer_doubt;
    NestStack& s = k.nest;
    if (!d.pending || s.depth != d.below || !same_entry(top_entry(s), d.below_top) ||
        k.fs.cur_indent != d.entries[d.taken - 1].indent)
        return false;
    withdraw_tentative(k, d.report);
    d.pending = false;
    --k.fs.brace_balance;
    for (int i = 0; i < d.taken; ++i) s.entries[++s.depth] = d.entries[i];
    note_waiting(c);
    return true;
}

}  // namespace nestcheck
