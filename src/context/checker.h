// The context of one run: options, the per-file record, the nesting stack, the input
// and the output. Every part of the checker works on it, passed by reference.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bytes/input.h"
#include "bytes/window.h"
#include "context/file_state.h"
#include "records/fingerprints.h"
#include "context/instrumentation.h"
#include "records/output.h"
#include "records/record.h"
#include "records/renderer.h"
#include "context/suppressions.h"
#include "nestcheck/nestcheck.h"

namespace nestcheck {

struct Options {
    Num verbose = 0;            // number of -v options
    bool warnings_off = false;  // -q or -s
    bool modern = false;        // --modern: line comments, directives, continuation lines
    Format format = FORMAT_CLASSIC;
    bool help = false;          // --help: the usage, and nothing checked
    bool version = false;       // --version
    bool lsp = false;           // --lsp: a language server on standard input and output
    Num message_limit = 9;      // --max-messages: printed messages per class and file; 0: no limit
    std::uint32_t rules_off = 0;  // --disable: bit r set when rule r is switched off
    bool statistics = false;    // --statistics: a count per rule after the reports
    // A SARIF log, and --baseline: the reports wait for their fingerprints, given a batch
    // at a time and at the file's end.
    bool fingerprints = false;
    const Baseline* baseline = nullptr;  // --baseline: the results not to report again
};

// The message limit of the default and gnu formats.
constexpr Num MESSAGE_LIMIT = 9;

class ProcessorBudget;
struct Checker;

// Where the byte the handler being run was handed stands, for the column of a report
// about it: the reader marks the byte (and keeps its column when its block goes), and the
// context keeps the line it stands on. The loops note it, and the fast twins where they
// hand a byte to its rule; the gate trusts it only on its line and for the byte its rule
// is about (rule_character).
struct Spot {
    Num line = 0;
};

// A report the gate has not decided yet: made on a line whose end, where a comment may
// suppress it, is still to be read (or after another such report, to keep their order).
// It holds the listing -v would have printed when it was made.
struct HeldReport {
    Severity severity;
    Record record;
    std::vector<NestEntry> listing;  // entries 1 to the depth, with -v
    std::string after;               // the -v -v trace printed after it, which waits with it
    bool anyway = false;             // printed whatever the gate answers, without its prefix
    bool tentative = false;          // waits for its rule's verdict (report_tentative)
};

// Told by the main loop at the end of each block it has checked with nothing pending: the
// one door by which checking elsewhere (in segments, on other threads) joins a check.
class BlockEnd {
public:
    virtual ~BlockEnd() = default;
    // May move k on past input checked elsewhere; false when the check is to stop here.
    virtual bool go_on(Checker& k) = 0;
};

struct Checker {
    Checker(Sink& sink, const std::string& argv0, const RunHooks& hooks)
        : out(sink), argv0(argv0), hooks(hooks), fast_paths(!hooks.plain_path) {
#ifdef NESTCHECK_SSE2
        if (hooks.sse2_only) window.classify = classify64_sse2;
#endif
    }

    Options options;
    FileState fs;
    Conditionals conditionals;
    NestStack nest;
    Reader rd;
    Output out;
    const std::string& argv0;
    const RunHooks& hooks;
    const bool fast_paths;  // false: every byte goes through the plain reader
#ifdef NESTCHECK_SSE2
    ScanWindow window;      // the fast path's classified window of input
#endif
    BlockEnd* block_end = nullptr;  // null: nobody to tell
    ProcessorBudget* processors = nullptr;  // the run's, shared by every thread that checks
    // A file worker's: each file's output is produced apart, and the run's thread makes the
    // renderer's run-level calls for it (cant_access, join_file) in file order.
    bool apart = false;
    int read_error = 0;  // apart: why the file's reading failed, for the run's thread to say

    SilentRenderer silent;
    Renderer* renderer = &silent;   // the run's format, which the front end sets
    FileReport file;                // the file being checked, as its renderer sees it
    Record record;                  // the message being made, reused for every one
    RuleCounts counts;              // what the gate did with the reports of this context's files
    Spot spot;                      // the byte being handled, for a report's column
    Suppressions suppressions;      // what the file's suppression comments say (--modern)
    std::vector<HeldReport> held;   // reports waiting for the end of their line (or their fingerprint), in order
    Rereading rereading;            // the file's text again, for the reports' fingerprints
    Occurrences occurrences;        // of each rule and line text so far, for the fingerprints
};

// Under --modern, the braces open by the count of '{'s and '}'s read (along the branches
// checked), which the reports of missing braces wait for: those on the stack and those the
// balance holds, where the rules took a block out or a '}' for one without its '{'.
inline Num braces_counted(const Checker& k) {
    Num open = k.fs.brace_balance;
    for (int d = 1; d <= k.nest.depth; ++d) open += k.nest.entries[d].kind == NEST_BRACE;
    return open;
}

inline void note_spot(Checker& k, const unsigned char* at) {
    mark_spot(k.rd, at);
    k.spot.line = k.fs.cur_line;
}

// The bytes some report is about (rule_character): those whose spot the loops note. Under
// --modern an assignment in a condition is reported at the condition's end, with no
// column: its operators are left out.
struct SpotBytes {
    bool of[2][256] = {};
    constexpr SpotBytes() {
        for (const char* b = ")]}([{*'\""; *b; ++b) of[0][static_cast<unsigned char>(*b)] = of[1][static_cast<unsigned char>(*b)] = true;
        for (const char* b = "=+-/%&|^<>"; *b; ++b) of[0][static_cast<unsigned char>(*b)] = true;
    }
};
constexpr SpotBytes SPOT_BYTES;
inline bool is_spot_byte(const Checker& k, int c) { return SPOT_BYTES.of[k.options.modern][static_cast<unsigned char>(c)]; }

// At the start of the handler run for c, where the reader has just read it: its spot. The
// handlers whose reports are about their character call it, so that the fast loop's
// plain handler need not.
inline void note_dispatched(Checker& k, int c) {
    const Reader& r = k.rd;
    if (r.pending_count == 0 && r.pos && r.pos != r.begin && r.pos[-1] == c) note_spot(k, r.pos - 1);
}

// After the loop's read of c (pending_before characters were pending): its spot, where a
// report may be about it.
inline void note_read_spot(Checker& k, int pending_before, int c) {
    if (!is_spot_byte(k, c)) return;
    if (mark_read_char(k.rd, pending_before, c)) k.spot.line = k.fs.cur_line;
    else clear_spot(k.rd);
}

// The column a report of the rule on the line has from the spot, where the spot is the
// character such a report is about; 0 for none. For a report made later than that
// character's handler, which keeps it till then.
Num spot_column(const Checker& k, Rule rule, Num line);

// The diagnostic gate: the record to fill when the message is to be printed, started with
// its rule, level and primary line (0 for a file-level message); null when it is not.
Record* report(Checker& k, Severity severity, Rule rule, Num line);
// An end-of-file message, which is printed whatever the gate answers: without the prefix
// when the answer is no.
Record& report_anyway(Checker& k, Rule rule, Num line);
// Hands a filled record to the run's renderer (a held one waits in the gate).
void render(Checker& k, Record& r);
// Decides the held reports whose lines have been read (all of them with everything set,
// where the caller knows that nothing more of their lines can come), in order, up to the
// first tentative one.
void settle_reports(Checker& k, bool everything = false);

// Under --modern, a report that later lines may show to be no fault (where a missing brace
// belongs): made now, in its place among the reports, and held, with every report after
// it, until its rule confirms or withdraws it. Null when the line's suppression refuses
// it; the rule switch and the suppression comments are asked at the verdict.
Record* report_tentative(Checker& k, Severity severity, Rule rule, Num line);
// The verdicts: every report still waiting for one stands, or is withdrawn. The caller settles
// the reports after (settle_reports).
void confirm_all_tentative(Checker& k);
void withdraw_all_tentative(Checker& k);
// Ends the record's text with these pieces and renders it.
template <typename... Pieces>
void emit(Checker& k, Record& r, const Pieces&... pieces) {
    r.print(pieces...);
    render(k, r);
}

// The fix of a '}' missing at the end of the input, indented so many columns (--modern).
void insert_at_end(const Checker& k, Record& r, Num indent);

// The balance counter of a delimiter kind; null for the other kinds.
Num* delimiter_balance(FileState& fs, NestKind kind);

// The end-of-file report of one input; rest_not_checked: its check stopped at a stack
// overflow (under --modern), and what is still open is not listed.
void print_summary(Checker& k, bool rest_not_checked = false);

}  // namespace nestcheck
