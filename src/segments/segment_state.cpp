// A segment's start state, and the run's taking over of its end state.
#include "segments/segment_state.h"

#include <algorithm>

namespace nestcheck {

void enter_segment_start(FileState& fs, Conditionals& conditionals, NestStack& nest, const std::string* file_name,
                         bool modern) {
    conditionals.opened_before = true;
    fs.at_line_start = false;
    fs.comment_line = 0;  // none opened in this segment yet
    fs.file_name = file_name;
    fs.error_count = -1;
    if (fs.warning_count == 0) fs.warning_count = -1;
    fs.lines = CodeLines();
    if (modern) {  // the line of the '}' is the code line being read
        fs.lines.current = CodeLine{1, 0, 1};
        fs.lines.first = '}';
    }
    nest.max_depth = 0;
}

void capture_segment_end(SegmentEnd& end, const FileState& fs, const Conditionals& conditionals,
                         const NestStack& nest, std::uint64_t rereads, const RuleCounts& counts) {
    end.fs = fs;
    end.conditionals = conditionals;
    end.nest.depth = nest.depth;
    end.nest.max_depth = nest.max_depth;
    std::copy(nest.entries + 1, nest.entries + nest.depth + 1, end.nest.entries + 1);
    end.rereads = rereads;
    end.counts = counts;
}

bool in_segment_start_state(const FileState& fs, const Conditionals& conditionals, const NestStack& nest,
                            bool modern) {
    const CodeLines& l = fs.lines;
    const bool lines_start = !modern || (!l.unjudged && !l.waiting && l.current.line == fs.cur_line &&
                                         l.current.indent == 0 && l.first == '}');
    return nest.depth == 0 && !fs.at_line_start && !fs.string_warned && conditionals.if_one.empty() && lines_start;
}

namespace {

// An entry of a segment's check with its lines moved by base to the run's.
NestEntry moved_entry(const NestEntry& e, Num base) {
    // A condition's held '=' is a line too.
    const Num held = is_condition(e.kind) && e.held != 0 ? e.held + base : e.held;
    return NestEntry{e.kind, e.indent, e.line + base, held, e.keeps};
}

// The segment's code lines with the run's numbers. A segment starts on the line of a '}'
// at indentation 0, which leaves the lines before it nothing to add once the next code
// line starts, and of the rest (the blocks with labels, the last missing opener and '}'
// after text) only lines of its own can meet the segment's lines.
void adopt_code_lines(CodeLines& run, const CodeLines& segment, Num base) {
    const auto moved = [base](Num line) { return line > 0 ? line + base : line; };
    run.current = CodeLine{moved(segment.current.line), segment.current.indent, moved(segment.current.end)};
    run.first = segment.first;
    run.last = CodeLine{moved(segment.last.line), segment.last.indent, moved(segment.last.end)};
    // The segment's own lines; at an indentation it has none, the run's older ones, which
    // the segment's '}' at indentation 0 and every line after it come after.
    for (int i = 0; i < INDENT_LINES; ++i) {
        if (segment.last_at[i] > 0) run.last_at[i] = moved(segment.last_at[i]);
        if (segment.after_last_at[i] > 0) run.after_last_at[i] = moved(segment.after_last_at[i]);
        if (segment.end_at[i] > 0) run.end_at[i] = moved(segment.end_at[i]);
    }
    run.unjudged = segment.unjudged;
    run.waiting = segment.waiting;
    const MissingCloser& mc = segment.closer;
    run.closer = MissingCloser{moved_entry(mc.block, base), moved(mc.end_line), moved(mc.last_line)};
    const MissingOpener& mo = segment.opener;
    run.opener = MissingOpener{moved(mo.closer_line), mo.closer_indent, moved(mo.opener_line), mo.at_start,
                               moved(mo.next_line), mo.own_indent, moved_entry(mo.inside, base)};
    if (segment.recovered > 0) run.recovered = moved(segment.recovered);
    // A segment with reports waiting for the brace count is not taken over.
    run.awaiting_count = segment.awaiting_count;
    run.held_to_group = segment.held_to_group;
    run.margin_closer = moved(segment.margin_closer);
    run.margins_off = segment.margins_off;
    run.open_margin = moved(segment.open_margin);
    run.margin_opener = moved(segment.margin_opener);
    run.counted_line = moved(segment.counted_line);
    if (segment.tail_line > 0) {
        run.tail_line = moved(segment.tail_line);
        run.tail_opened = moved(segment.tail_opened);
        run.tail_indent = segment.tail_indent;
    }
}

// Goes through the #elif, #else and #endif lines a segment's check met of the run's
// groups, as the run would meet them: false where the run would bring back a state that
// the check did not have. With apply, the run's groups take what those lines did to them
// (the first #elif or #else of a group keeps the empty state after its first branch).
// balance is the run's brace balance at the segment's start, which the check took for 0.
bool take_outer_directives(std::vector<ConditionalGroup>& groups, Num open, const Conditionals& segment,
                           Num balance, bool apply) {
    std::vector<bool> alternative_met;  // here, of the run's groups, for the check alone
    if (!apply) alternative_met.assign(groups.size(), false);
    for (const OuterDirective& d : segment.outer) {
        const auto level = static_cast<std::size_t>(open - d.closed_before);  // of the group, from 1
        if (level == 0) return false;
        if (level > groups.size()) continue;  // a group that keeps no state: none comes back
        ConditionalGroup& g = groups[level - 1];
        const bool alternative = g.alternative || (!apply && alternative_met[level - 1]);
        if (!d.endif) {
            // The next branch starts from the state at the #if, which the check took for
            // the empty one of the segment's start; the state after the first branch is
            // the one the check had there.
            if (!d.empty || g.at_if.depth != 0 || g.at_if.brace_balance != balance) return false;
            // A later branch ends here: it must end as the first one did, carrying nothing.
            if (alternative && (g.after_first.depth != 0 || g.after_first.brace_balance != balance)) return false;
            if (apply && !g.alternative) {
                g.alternative = true;
                g.after_first = BranchState{g.at_if.first, 0, false, false, NO_INDENT, balance};
            }
            if (!apply) alternative_met[level - 1] = true;
        } else if (alternative && (!d.empty || g.after_first.depth != 0 || g.after_first.brace_balance != balance ||
                                   g.carried != 0)) {
            return false;  // the #endif brings back a state the check did not have
        }
    }
    return true;
}

}  // namespace

bool conditionals_agree(const Conditionals& run, const Conditionals& segment, Num run_balance) {
    if (segment.outer_overflow || segment.outer_pops > run.open) return false;
    std::vector<ConditionalGroup> groups = run.groups;  // not changed: apply is false
    if (!take_outer_directives(groups, run.open, segment, run_balance, false)) return false;
    return segment.deepest == 0 || static_cast<std::size_t>(run.open) + segment.deepest <= RECORDED_GROUPS;
}

bool suppressions_agree(const Suppressions& run, Num segment_first_line, const FileState& segment) {
    return !(segment.had_error || segment.had_warning) || !run.reaches(segment_first_line);
}

void adopt_suppressed_lines(Suppressions& run, Num base, const std::vector<SuppressedLine>& lines) {
    for (const SuppressedLine& s : lines) run.add(s.line + base, s.rules);
}

bool gate_agrees(const FileState& run, const FileState& segment) {
    return (!segment.had_error || run.error_count == -1) && (!segment.had_warning || run.warning_count < 0);
}

void adopt_segment_end(FileState& fs, Conditionals& conditionals, NestStack& nest, std::uint64_t& rereads,
                       RuleCounts& counts, const SegmentEnd& end) {
    // Every field by name: a new one is a compile error here until it is carried over.
    const auto& [file_name, cur_line, cur_indent, at_line_start, comment_line, comment_indent, line_suppressed,
                 odd_quote, brace_balance, bracket_balance, paren_balance, had_error, had_warning, error_count,
                 warning_count, string_warned, code_on_line, first_on_line, continued_indent, lines] = end.fs;
    (void)file_name;  // the run's own
    // The gate's counts stay the run's: gate_agrees has checked that every question the
    // segment asked was one that the run's gate refuses without counting.
    (void)error_count;
    (void)warning_count;
    const Num base = fs.cur_line - 1;
    fs.cur_line = cur_line + base;
    fs.cur_indent = cur_indent;
    fs.at_line_start = at_line_start;
    if (comment_line != 0) {  // a comment opened in the segment
        fs.comment_line = comment_line + base;
        fs.comment_indent = comment_indent;
    }
    fs.line_suppressed = line_suppressed;
    fs.odd_quote = fs.odd_quote != odd_quote;
    const Num balance_before = fs.brace_balance;
    fs.brace_balance += brace_balance;
    fs.bracket_balance += bracket_balance;
    fs.paren_balance += paren_balance;
    fs.had_error = fs.had_error || had_error;
    fs.had_warning = fs.had_warning || had_warning;
    fs.string_warned = string_warned;
    fs.code_on_line = code_on_line;
    fs.first_on_line = first_on_line;
    fs.continued_indent = continued_indent;
    adopt_code_lines(fs.lines, lines, base);
    // The groups open after the segment: the run's, less those the segment's #endif lines
    // closed (conditionals_agree has checked that none brings back a state), and the
    // segment's own on top, their saved lines moved too.
    const Conditionals& opened = end.conditionals;
    take_outer_directives(conditionals.groups, conditionals.open, opened, balance_before, true);
    const Num below = std::max<Num>(conditionals.open - opened.outer_pops, 0);
    while (static_cast<Num>(conditionals.groups.size()) > below) {
        conditionals.saved.resize(conditionals.groups.back().at_if.first);
        conditionals.groups.pop_back();
    }
    conditionals.open = below + opened.open;
    for (Num depth : opened.if_one) conditionals.if_one.push_back(below + depth);
    const std::size_t saved_base = conditionals.saved.size();
    for (const NestEntry& e : opened.saved) conditionals.saved.push_back(moved_entry(e, base));
    for (ConditionalGroup group : opened.groups) {
        group.line += base;
        group.at_if.first += saved_base;
        group.after_first.first += saved_base;
        group.at_if.brace_balance += balance_before;  // the segment's balances start at 0
        group.after_first.brace_balance += balance_before;
        conditionals.groups.push_back(group);
    }

    for (int d = 1; d <= end.nest.depth; ++d) nest.entries[d] = moved_entry(end.nest.entries[d], base);
    nest.depth = end.nest.depth;
    nest.max_depth = std::max(nest.max_depth, end.nest.max_depth);
    rereads += end.rereads;
    counts.add(end.counts);
}

}  // namespace nestcheck
