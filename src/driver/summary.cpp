// The end of each file's output: entries still open, then the OK line or the summary
// of net delimiter imbalances, then an empty line.
#include "driver/checker.h"

namespace nestcheck {

namespace {

void report_unclosed_entries(Checker& k) {
    while (k.nest.depth > 0) {
        const NestEntry& top = top_entry(k.nest);
        // Printed whatever the gate answers; the answer only decides the prefix.
        report(k, SEV_FORCED);
        k.out.put("Unclosed brak at EOF: ");
        print_kind(k.out, top.kind);
        k.out.print(" opened on line ", top.line, ".\n");
        if (Num* balance = delimiter_balance(k.fs, top.kind)) ++*balance;
        pop_nest(k.nest);
    }
}

void print_balance(Output& out, Num balance, const char* what) {
    if (balance == 0) return;
    out.print("\t", balance < 0 ? -balance : balance,
              balance > 0 ? " too few closing " : " too few opening ", what, ".\n");
}

}  // namespace

Num* delimiter_balance(FileState& fs, NestKind kind) {
    switch (kind) {
    case NEST_BRACE: return &fs.brace_balance;
    case NEST_BRACKET: return &fs.bracket_balance;
    case NEST_PAREN: return &fs.paren_balance;
    default: return nullptr;
    }
}

void print_summary(Checker& k) {
    FileState& fs = k.fs;
    report_unclosed_entries(k);

    bool imbalance = fs.odd_quote || fs.brace_balance != 0 || fs.bracket_balance != 0 ||
                     fs.paren_balance != 0;
    if (imbalance || fs.had_error) {
        report(k, SEV_FORCED);
        k.out.put("Summary:\n");
    } else {
        if (fs.file_name) {
            k.out.print(*fs.file_name, ": ");
        }
        k.out.put(" OK\n");
    }

    if (fs.odd_quote) k.out.put("\tOdd number of single quotes.\n");
    print_balance(k.out, fs.brace_balance, "braces");
    print_balance(k.out, fs.bracket_balance, "square brackets");
    print_balance(k.out, fs.paren_balance, "parentheses");
    if (fs.had_error && !imbalance)
        k.out.put("\tPossible error(s), but no net delimiter imbalance.\n");
    k.out.put("\n");
}

}  // namespace nestcheck
