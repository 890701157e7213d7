// The diagnostic gate: which reports are printed, the prefix and marker, the per-file
// limits with their one-line notices, forced reports, line suppression, warnings off,
// and the verbose stack listing before each decision.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace nestcheck_test {
namespace {

// An n of 0 gives an empty string. The cases build reports, answers and output from these counts,
// so they must line up: 12 reports need 12 answers, as in nine "1"s and "000".
std::string times(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// The notices are whole lines with neither marker nor file name, even when the messages around
// them carry a name.
const std::string ERR_NOTICE = "Other error messages being suppressed.\n";
const std::string WARN_NOTICE = "Further warning messages being suppressed.\n";
// The verbose listing of the two entries every case has open.
const std::string LISTING = "2: type ), indent 4, line 3.\n1: type }, indent 0, line 2.\n";

// The cases fill this struct by position, so a field added or moved here shifts the values of
// every case below.
struct GateCase {
    std::string name;
    // Set-up.
    Num verbose;
    bool warnings_off;
    const char* file_name;  // null: standard input
    bool line_suppressed;
    // Written straight into the file's counter, so a case can begin at the limit (9) or already
    // suppressed (-1).
    Num start_errors;
    Num start_warnings;  // ignored when warnings are off
    // The reports, in order: 'E' error, 'W' warning, 'F' forced. A caller prints
    // "E\n", "W\n" or "F\n" when the gate says yes.
    std::string reports;
    // Expected.
    std::string answers;  // '1' or '0' for each report
    // The exact text expected, with the '*' marker that errors and forced reports carry and
    // warnings don't.
    std::string output;
    // Errors printed so far, or -1 once the notice has replaced the tenth. A forced report sets it
    // to 1 whatever it was.
    Num error_count;
    // Warnings printed so far, -1 once their notice is out, or -2 with warnings off, which refuses
    // them without a notice.
    Num warning_count;
    // A forced report sets this too, even when no plain error came before it.
    bool had_error;
    // Set even for a warning refused because warnings are off, but not for one on a suppressed
    // line.
    bool had_warning;
};

// GoogleTest finds this by its name and argument type, and shows the case's name instead of the
// struct's raw bytes.
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

std::vector<GateCase> gate_cases() {
    std::vector<GateCase> v;
    v.push_back({"TenErrorsPrintNineThenTheNotice", 0, false, nullptr, false, 0, 0,
                 times("E", 12), times("1", 9) + "000",
                 times("*E\n", 9) + ERR_NOTICE, -1, 0, true, false});
    v.push_back({"TenWarningsPrintNineThenTheNotice", 0, false, nullptr, false, 0, 0,
                 times("W", 12), times("1", 9) + "000",
                 times("W\n", 9) + WARN_NOTICE, 0, -1, false, true});
    // A warning is measured against errors and warnings together, an error against errors alone.
    // Three errors and six warnings make nine, so the seventh warning becomes the notice; the
    // errors still go on from three to nine.
    v.push_back({"ErrorsAndWarningsShareTheWarningLimit", 0, false, nullptr, false, 0, 0,
                 "EEE" + times("W", 8) + times("E", 8),
                 "111" + times("1", 6) + "00" + times("1", 6) + "00",
                 times("*E\n", 3) + times("W\n", 6) + WARN_NOTICE + times("*E\n", 6) + ERR_NOTICE,
                 -1, -1, true, true});
    // The suppressed error count of -1 goes into the warnings' sum, so ten warnings pass before it
    // reaches nine, not nine.
    v.push_back({"WarningsAfterSuppressedErrorsGetTenPrinted", 0, false, nullptr, false, 0, 0,
                 times("E", 10) + times("W", 12),
                 times("1", 9) + "0" + times("1", 10) + "00",
                 times("*E\n", 9) + ERR_NOTICE + times("W\n", 10) + WARN_NOTICE, -1, -1, true, true});
    // The forced report takes the count from -1 to 1, which leaves room for eight more errors
    // before a second notice.
    v.push_back({"ForcedAfterSuppressionIsPrintedAndRestartsTheErrorCount", 0, false, nullptr, false, 0, 0,
                 times("E", 10) + "F" + times("E", 10),
                 times("1", 9) + "0" + "1" + times("1", 8) + "00",
                 times("*E\n", 9) + ERR_NOTICE + "*F\n" + times("*E\n", 8) + ERR_NOTICE, -1, 0, true, false});
    // The second forced report sets the count to 1 again; it doesn't add up to 2.
    v.push_back({"ForcedAtTheLimitIsPrintedAndLeavesTheCountAtOne", 0, false, nullptr, false, 0, 0,
                 times("E", 9) + "FF", times("1", 11), times("*E\n", 9) + "*F\n*F\n", 1, 0, true, false});
    v.push_back({"ForcedIsPrintedAfterSuppressedWarnings", 0, false, nullptr, false, 0, 0,
                 times("W", 10) + "F", times("1", 9) + "01", times("W\n", 9) + WARN_NOTICE + "*F\n",
                 1, -1, true, true});
    // Eight errors and one warning fill the shared limit, so the second warning is the notice. The
    // forced report lowers the error count to 1, but the warnings' -1 stays and the last one is
    // refused.
    v.push_back({"WarningsStaySuppressedAfterAForcedReport", 0, false, nullptr, false, 0, 0,
                 times("E", 8) + "W" + "W" + "F" + "W",
                 times("1", 8) + "1" + "0" + "1" + "0",
                 times("*E\n", 8) + "W\n" + WARN_NOTICE + "*F\n", 1, -1, true, true});
    // Line suppression comes before all else: even forced reports are refused, and neither the
    // counters nor the had_ flags move.
    v.push_back({"LineSuppressionRefusesEverythingAndChangesNothing", 1, false, "a.c", true, 9, 4,
                 "EWFEWF", "000000", "", 9, 4, false, false});
    v.push_back({"LineSuppressionRefusesEvenWithCountersSuppressed", 0, false, nullptr, true, -1, -1,
                 "EWF", "000", "", -1, -1, false, false});
    v.push_back({"WarningsOffPrintsErrorsOnly", 0, true, nullptr, false, 0, 0,
                 "WWEEW", "00110", "*E\n*E\n", 2, -2, true, true});
    v.push_back({"WarningsOffLeavesTheErrorLimitAlone", 0, true, nullptr, false, 0, 0,
                 times("W", 12) + times("E", 11), times("0", 12) + times("1", 9) + "00",
                 times("*E\n", 9) + ERR_NOTICE, -1, -2, true, true});
    v.push_back({"WarningsOffStaysOffAfterAForcedReport", 0, true, nullptr, false, 0, 0,
                 "FW", "10", "*F\n", 1, -2, true, true});
    // After "EWF" both counts are 1, as the forced report sets errors to 1 and doesn't add to
    // them. Seven more warnings reach nine together, and eight more errors reach nine alone.
    v.push_back({"FileNamePrefixesMessagesButNotNotices", 0, false, "dir/a.c", false, 0, 0,
                 "EWF" + times("W", 8) + times("E", 9),
                 "111" + times("1", 7) + "0" + times("1", 8) + "0",
                 "dir/a.c: *E\ndir/a.c: W\ndir/a.c: *F\n" + times("dir/a.c: W\n", 7) + WARN_NOTICE +
                     times("dir/a.c: *E\n", 8) + ERR_NOTICE,
                 -1, -1, true, true});
    // Eleven errors give eleven listings: nine before messages, one before the notice and one with
    // nothing after it.
    v.push_back({"VerboseListsTheStackBeforeEveryDecision", 1, false, nullptr, false, 0, 0,
                 times("E", 11), times("1", 9) + "00",
                 times(LISTING + "*E\n", 9) + LISTING + ERR_NOTICE + LISTING, -1, 0, true, false});
    v.push_back({"VerboseListingComesBeforeTheFileName", 3, false, "b.c", false, 0, 0,
                 "WF", "11", LISTING + "b.c: W\n" + LISTING + "b.c: *F\n", 1, 1, true, true});
    v.push_back({"VerboseListsAlsoForRefusedWarnings", 2, true, nullptr, false, 0, 0,
                 "WE", "01", LISTING + LISTING + "*E\n", 1, -2, true, true});
    v.push_back({"VerboseListsNothingWhileTheLineIsSuppressed", 1, false, nullptr, true, 0, 0,
                 "EWF", "000", "", 0, 0, false, false});
    return v;
}

class Gate : public ::testing::TestWithParam<GateCase> {};

// Opens two entries, feeds the reports through the gate one letter at a time, then checks answers,
// text and the state left behind.
TEST_P(Gate, DecisionsOutputAndCounters) {
    const GateCase& gc = GetParam();
    Harness h;
    Checker& k = *h.k;
    k.options.verbose = gc.verbose;
    k.options.warnings_off = gc.warnings_off;
    h.reset_file();
    if (gc.file_name) h.set_file_name(gc.file_name);
    // The indentation and line must be set before each push, since the entry takes them from here
    // and LISTING expects them back.
    k.fs.cur_indent = 0;
    k.fs.cur_line = 2;
    push_nest(k, NEST_BRACE);
    k.fs.cur_indent = 4;
    k.fs.cur_line = 3;
    push_nest(k, NEST_PAREN);
    k.fs.error_count = gc.start_errors;
    // With warnings off the count stays as the set-up left it, because those cases must end at -2.
    if (!gc.warnings_off) k.fs.warning_count = gc.start_warnings;
    k.fs.line_suppressed = gc.line_suppressed;

    std::string answers;
    for (char r : gc.reports) {
        Severity sev = r == 'E' ? SEV_ERROR : r == 'W' ? SEV_WARNING : SEV_FORCED;
        Record* rec = report(k, sev, RULE_UNMATCHED_CLOSER, 1);
        answers += rec ? '1' : '0';
        // A null record means refused, and there is nothing to print into; a notice, if due, has
        // already been written by then.
        if (rec) emit(k, *rec, r == 'E' ? "E" : r == 'W' ? "W" : "F");
    }
    EXPECT_EQ(answers, gc.answers);
    EXPECT_EQ(h.output(), gc.output);
    EXPECT_EQ(k.fs.error_count, gc.error_count);
    EXPECT_EQ(k.fs.warning_count, gc.warning_count);
    EXPECT_EQ(k.fs.had_error, gc.had_error);
    EXPECT_EQ(k.fs.had_warning, gc.had_warning);
    EXPECT_FALSE(k.fs.line_suppressed != gc.line_suppressed);
    // Neither reporting nor listing the stack may pop an entry.
    EXPECT_EQ(k.nest.depth, 2);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Gate, ::testing::ValuesIn(gate_cases()),
                         [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

// The limits are per file: a new file starts its counts again, and warnings off
// holds for every file of the run.
const std::string NESTED = "Nested comment: line 1, indent 0.  First open: line 1, indent 0\n";

// In a.c ten openers lie inside the first comment, one more than the limit, so the tenth warning
// turns into the notice. b.c has a single one.
MemoryEnvironment two_files() {
    MemoryEnvironment env;
    std::string many = "/*";
    for (int i = 0; i < 10; ++i) many += " /*";
    many += " */\n";
    env.files["a.c"] = many;
    env.files["b.c"] = "/* /* */\n";
    return env;
}

// b.c's warning is printed though a.c ended suppressed, which shows that the count starts afresh.
TEST(GateAcrossFiles, SuppressedWarningsOfOneFileDoNotCarryOver) {
    RunResult r = run_in_memory({"nc", "a.c", "b.c"}, two_files());
    EXPECT_EQ(r.output, times("a.c: " + NESTED, 9) + WARN_NOTICE + "a.c:  OK\n\n" +
                            "b.c: " + NESTED + "b.c:  OK\n\n");
    EXPECT_EQ(r.status, EXIT_WARNINGS);
}

// The exit status still tells of warnings that were never printed, with -q as with -s.
TEST(GateAcrossFiles, WarningsOffHoldsForEveryFile) {
    RunResult r = run_in_memory({"nc", "-q", "a.c", "b.c"}, two_files());
    EXPECT_EQ(r.output, "a.c:  OK\n\nb.c:  OK\n\n");
    EXPECT_EQ(r.status, EXIT_WARNINGS);
    r = run_in_memory({"nc", "-s", "b.c"}, two_files());
    EXPECT_EQ(r.output, "b.c:  OK\n\n");
    EXPECT_EQ(r.status, EXIT_WARNINGS);
}

}  // namespace
}  // namespace nestcheck_test
