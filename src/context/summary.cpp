// The end of each file's report: entries still open, then the summary of net delimiter
// imbalances (the renderer ends the report, with the OK line where there is none).
#include "context/checker.h"

namespace nestcheck {

namespace {

void report_unclosed_entries(Checker& k) {
    while (k.nest.depth > 0) {
        const NestEntry& top = top_entry(k.nest);
        // Printed whatever the gate answers; the answer only decides the prefix.
        Record& r = report_anyway(k, RULE_UNCLOSED_AT_EOF, top.line);
        if (top.kind == NEST_BRACE && k.options.modern) insert_at_end(k, r, top.indent);
        emit(k, r, "Unclosed brak at EOF: ", kind_name(top.kind), " opened on line ", top.line, ".");
        if (Num* balance = delimiter_balance(k.fs, top.kind)) ++*balance;
        pop_nest(k.nest);
    }
}

void add_balance(Record& r, Num balance, const char* what) {
    if (balance == 0) return;
    r.end_part();
    r.print(balance < 0 ? -balance : balance, balance > 0 ? " too few closing " : " too few opening ", what, ".");
}

}  // namespace

void insert_at_end(const Checker& k, Record& r, Num indent) {
    // A line of its own after the last line end, unless code ends the input without one.
    const Num line = k.fs.cur_line;
    r.fix = Insertion{INSERT_AT_END, '}', line, k.fs.code_on_line ? 0 : line, indent};
}

Num* delimiter_balance(FileState& fs, NestKind kind) {
    switch (kind) {
    case NEST_BRACE: return &fs.brace_balance;
    case NEST_BRACKET: return &fs.bracket_balance;
    case NEST_PAREN: return &fs.paren_balance;
    default: return nullptr;
    }
}

void print_summary(Checker& k, bool rest_not_checked) {
    FileState& fs = k.fs;
    // Every line has been read: the reports held for their lines' comments are decided, and
    // those waiting for a verdict stand.
    confirm_all_tentative(k);
    settle_reports(k, true);
    if (!rest_not_checked) report_unclosed_entries(k);
    // Those that wait for their fingerprints too, before the summary's "Possible error(s)"
    // is judged.
    settle_reports(k, true);

    bool imbalance = fs.odd_quote || fs.brace_balance != 0 || fs.bracket_balance != 0 ||
                     fs.paren_balance != 0;
    const bool summarized = imbalance || fs.had_error || rest_not_checked;
    const std::uint64_t shown_before = k.file.records;
    if (summarized) {
        // The heading, then each imbalance or the note that there is none, as parts of one record.
        Record& r = report_anyway(k, RULE_SUMMARY, 0);
        r.print("Summary:");
        if (fs.odd_quote) {
            r.end_part();
            r.print("Odd number of single quotes.");
        }
        add_balance(r, fs.brace_balance, "braces");
        add_balance(r, fs.bracket_balance, "square brackets");
        add_balance(r, fs.paren_balance, "parentheses");
        if (rest_not_checked) {
            r.end_part();
            r.print("Rest of the file not checked.");
        } else if (!imbalance) {
            r.end_part();
            r.print("Possible error(s), but no net delimiter imbalance.");
        }
        render(k, r);
        settle_reports(k, true);
    }
    // A summary left out (suppressed, switched off, in the baseline) leaves the file clean by
    // what is reported, as its exit status has it, unless an error was shown: the OK line.
    const bool summary_shown = k.file.records != shown_before;
    k.renderer->end_file(k.out, k.file, !summary_shown && !fs.had_error && !rest_not_checked);
}

}  // namespace nestcheck
