// The records front ends get from check_document: the rule, the level, the primary line,
// the other lines named with their roles, and the default output's text.
#include <gtest/gtest.h>

#include <ostream>

#include "cli/run.h"
#include "formats/formats.h"
#include "nestcheck/diagnostics.h"
#include "nestcheck/nestcheck.h"

namespace {

using nestcheck::Diagnostic;
using nestcheck::Level;

// One record a document must give. The test compares records by position, so the order of these
// rows is the order check_document returns them in, a heading before the openers it covers and the
// summary last.
struct Expected {
    Level level;
    const char* rule;
    // Counted from 1; 0 marks a record about the whole file, as the summary and the string still
    // open at the end of the file are.
    std::int64_t line;
    std::int64_t related_line;  // 0: none
    // Compared only when related_line is not 0; the rows without another line leave it empty.
    const char* role;
    const char* text;
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores, which is what GoogleTest accepts.
struct DocumentCase {
    const char* name;
    const char* document;
    // Options alone, with no program name in front, unlike the argument lists given to run().
    std::vector<std::string> options;
    std::vector<Expected> records;
};

std::vector<DocumentCase> document_cases() {
    return {
        {"MissingClosersNameTheCloserThenEachOpener", "void f(int ready)\n{\n    if (ready) {\n        start();\n}\n", {},
         {{Level::ERROR, "missing-closer", 5, 0, "", "Missing closers detected line 5:"},
          {Level::ERROR, "missing-closing", 3, 0, "", "\tMissing closing } opened line 3."},
          {Level::ERROR, "missing-closing", 3, 0, "", "\tMissing closing then opened line 3."},
          {Level::ERROR, "missing-closing", 3, 0, "", "\tMissing closing if opened line 3."},
          {Level::ERROR, "summary", 0, 0, "", "Summary:\n\t1 too few closing braces."}}},
        {"WarningsNameTheirOtherLine", "{\n    }\n/*\nx /* y */\n", {},
         {{Level::WARNING, "mismatched-indent", 2, 1, "opener", "Mismatched indent on closing } lines 1, 2; indents 0, 4."},
          {Level::WARNING, "nested-comment", 4, 3, "first opener",
           "Nested comment: line 4, indent 0.  First open: line 3, indent 0"}}},
        {"ElseNamesItsIf", "if (a)\n    if (b)\n        g();\nelse\n    h();\n", {},
         {{Level::ERROR, "dangling-else", 4, 2, "if", "Dangling else -- bound to wrong if?  \"if\" line 2, \"else\" line 4."},
          {Level::ERROR, "summary", 0, 0, "", "Summary:\n\tPossible error(s), but no net delimiter imbalance."}}},
        {"WarningsOffLeaveNone", "/* /* */\n", {"-q"}, {}},
        {"UnclosedStringIsFileLevel", "char *s = \"abc\n", {"--format=sarif"},
         {{Level::WARNING, "string-crosses-line", 1, 0, "", "Warning: '\"' quoted string not ended by end of line 1."},
          {Level::ERROR, "unclosed-string", 0, 0, "", "Error: '\"' quoted string not ended by end of file."},
          {Level::ERROR, "summary", 0, 0, "", "Summary:\n\tPossible error(s), but no net delimiter imbalance."}}},
        {"NamesAmongTheOptionsAreLeftOut", "int x;\n", {"missing.c", "--help"}, {}},
    };
}

// Named by its case, so that the names of the tests stay the same from build to build.
void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

// Takes its cases from the instantiation below; without one the test would have nothing to run on.
class Document : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(Document, RecordsAsTheDefaultOutputHasThem) {
    const DocumentCase& c = GetParam();
    const std::vector<Diagnostic> found = nestcheck::check_document(c.document, c.options);
    // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(found.size(), c.records.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Diagnostic& d = found[i];
        const Expected& e = c.records[i];
        EXPECT_EQ(d.level, e.level) << i;
        EXPECT_EQ(d.rule, e.rule) << i;
        EXPECT_EQ(d.line, e.line) << i;
        EXPECT_EQ(d.text, e.text) << i;
        if (e.related_line == 0) {
            EXPECT_TRUE(d.related.empty()) << i;
        } else {
            // An assertion rather than an expectation, because related[0] is read next and does
            // not exist in an empty list.
            ASSERT_EQ(d.related.size(), 1u) << i;
            EXPECT_EQ(d.related[0].line, e.related_line) << i;
            EXPECT_EQ(d.related[0].role, e.role) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Document, ::testing::ValuesIn(document_cases()),
                         [](const ::testing::TestParamInfo<DocumentCase>& info) { return info.param.name; });

// Registered as suite Document, while the cases above run as Cases/Document, so the plain test and
// the fixture of the same name do not clash. Nine records come first, at indexes 0 to 8, the
// notice is at index 9, and one more record follows it.
TEST(Document, SuppressionNoticesAreFileLevelNotes) {
    const std::vector<Diagnostic> found = nestcheck::check_document("))))))))))\n", {});
    ASSERT_EQ(found.size(), 11u);
    EXPECT_EQ(found[9].level, Level::NOTE);
    EXPECT_EQ(found[9].rule, "errors-suppressed");
    EXPECT_EQ(found[9].line, 0);
    EXPECT_EQ(found[9].text, "Other error messages being suppressed.");
}

}  // namespace

// An unknown long option is ignored as it always was, and named on standard error; the
// short options that are not options stay silent.
// A wrong long option is one line on standard error naming what is closest, status 2,
// and nothing checked; the single-dash options keep their rules.
TEST(LongOptions, WrongOnesFailLoudlyWithTheClosest) {
    struct Row {
        std::vector<std::string> args;
        std::string complaints;  // empty: the file is checked
    };
    // The first argument is the program name, and each row has at least one more, which the
    // failure messages print as args[1]. A complaint quotes the option without its value:
    // --fromat=gnu is named as '--fromat'. A name too far from every option, like --colour, gets
    // no suggestion. Where --format is given twice the last one counts, so that row expects the
    // classic text.
    const std::vector<Row> rows = {
        {{"nc", "--fromat=gnu", "a.c"}, "unknown option '--fromat'; did you mean '--format'?\n"},
        {{"nc", "a.c", "--modrn"}, "unknown option '--modrn'; did you mean '--modern'?\n"},
        {{"nc", "--vrsion", "a.c"}, "unknown option '--vrsion'; did you mean '--version'?\n"},
        {{"nc", "--colour", "a.c"}, "unknown option '--colour'\n"},
        {{"nc", "--format=xml", "a.c"}, "unknown format 'xml' for --format (classic, gnu or sarif)\n"},
        {{"nc", "--format=gun", "a.c"}, "unknown format 'gun' for --format (classic, gnu or sarif); did you mean 'gnu'?\n"},
        {{"nc", "a.c", "--format"}, "--format needs a value (--format=VALUE)\n"},
        {{"nc", "--help=1", "a.c"}, "--help takes no value\n"},
        {{"nc", "---", "a.c"}, "unknown option '---'\n"},
        {{"nc", "-V", "-h", "-x", "-vv", "-", "a.c"}, ""},
        {{"nc", "--format=gnu", "--format", "classic", "a.c"}, ""},
        {{"nc", "a.c", "--", "--fromat=gnu"}, ""},  // after "--", a name
    };
    for (const Row& row : rows) {
        // A new environment for each row, so that the complaints compared are those of this row
        // alone.
        nestcheck::MemoryEnvironment env;
        env.files["a.c"] = "}\n";
        nestcheck::StringSink out;
        const int status = nestcheck::run(row.args, env, out);
        EXPECT_EQ(env.complaints, row.complaints) << row.args[1];
        if (row.complaints.empty()) {
            // 52 is the length of the expected line. Only this beginning is compared, so that what
            // follows it, such as output for the other names in a row, does not matter.
            EXPECT_EQ(out.text.compare(0, 52, "a.c: *Muddle detected at unmatched closing } line 1."), 0) << row.args[1];
        } else {
            EXPECT_EQ(out.text, "") << row.args[1];
            EXPECT_EQ(status, nestcheck::EXIT_ERRORS) << row.args[1];
        }
    }
}

// Files checked at once render into buffers of their own, joined in file order: the SARIF
// log must then be the one a run in order writes, commas between results included.
TEST(Renderers, FragmentsProducedApartJoinAsInOrder) {
    using namespace nestcheck;
    // Each FileReport keeps a pointer into this array, so it has to outlive both passes. The file
    // without records stands in the middle to show that it adds no stray separator between the
    // results of its neighbours.
    const std::string names[] = {"a.c", "empty.c", "b.c"};
    const int records_per_file[] = {2, 0, 3};
    auto fill = [](Record& r, int i) {
        r.start(i % 2 ? RULE_NESTED_COMMENT : RULE_UNMATCHED_CLOSER, i % 2 ? LEVEL_WARNING : LEVEL_ERROR, i + 1);
        if (i % 2) r.relate(1, ROLE_FIRST_OPENER);
        r.print("text ", i);
        r.end_part();
    };
    for (Format format : {FORMAT_CLASSIC, FORMAT_GNU, FORMAT_SARIF}) {
        SCOPED_TRACE(static_cast<int>(format));
        StringSink in_order_sink, joined_sink;
        {
            // Each pass has its own renderer, so no state left by one can make the other agree.
            const std::unique_ptr<Renderer> renderer = make_renderer(format, false);
            Output out(in_order_sink);
            renderer->begin_run(out);
            for (int f = 0; f < 3; ++f) {
                FileReport file;
                file.name = &names[f];
                renderer->begin_file(out, file);
                for (int i = 0; i < records_per_file[f]; ++i) {
                    Record r;
                    fill(r, i);
                    renderer->record(out, file, r);
                }
                // The last argument says that the file had no records: true for empty.c only.
                renderer->end_file(out, file, records_per_file[f] == 0);
                renderer->join_file(out, file);
            }
            renderer->cant_access(out, "nestcheck", "gone.c");
            renderer->end_run(out, EXIT_ERRORS);
            out.flush();
        }
        {
            const std::unique_ptr<Renderer> renderer = make_renderer(format, false);
            Output out(joined_sink);
            renderer->begin_run(out);
            // Sized once and not grown afterwards, so the buffers and reports stay where they are
            // while fragments are written and until they are joined.
            std::vector<StringSink> buffers(3);
            std::vector<FileReport> files(3);
            for (int f = 2; f >= 0; --f) {  // produced in any order, each apart
                Output fragment(buffers[f]);
                files[f].name = &names[f];
                // Tells the renderer that this file's output is produced apart, so what depends on
                // the files before it has to wait for join_file.
                files[f].in_order = false;
                renderer->begin_file(fragment, files[f]);
                for (int i = 0; i < records_per_file[f]; ++i) {
                    Record r;
                    fill(r, i);
                    renderer->record(fragment, files[f], r);
                }
                renderer->end_file(fragment, files[f], records_per_file[f] == 0);
                fragment.flush();
            }
            for (int f = 0; f < 3; ++f) {
                // Here join_file comes before the file's text, since what it writes belongs
                // between the previous file's results and this one's. It gets the same FileReport
                // that the fragment was rendered with.
                renderer->join_file(out, files[f]);
                out.put(buffers[f].text.data(), buffers[f].text.size());
            }
            renderer->cant_access(out, "nestcheck", "gone.c");
            renderer->end_run(out, EXIT_ERRORS);
            out.flush();
        }
        EXPECT_EQ(joined_sink.text, in_order_sink.text);
    }
}

// --statistics: a row per rule that had a report, on the environment's channel (standard
// error), the same whether the files are checked one after another or on workers.
TEST(Statistics, ACountPerRuleBesideTheReports) {
    using namespace nestcheck;
    MemoryEnvironment env;
    // Eleven unmatched closers (nine printed, then the notice), a warning, a rule off.
    for (int i = 0; i < 11; ++i) env.files["a.c"] += ")\n";
    env.files["b.c"] = "{\n  }\nif (a = b)\n    x;\n";
    // a.c is named twice and counted twice: 2 x 11 closers make 18 printed and 4 over the limit,
    // with two notices and two summaries. b.c adds the mismatched indent and the condition whose
    // rule is off, so the totals are 18 + 1 + 2 + 2 = 23 printed, 4 not printed and 1 switched
    // off.
    const std::vector<std::string> args{"nc", "--statistics", "--disable=assignment-in-condition", "a.c", "b.c", "a.c"};
    const std::string expected =
        "statistics: printed, not printed (over the message limit, or -q), suppressed, switched off\n"
        "        18         4         0         0  unmatched-closer\n"
        "         1         0         0         0  mismatched-indent\n"
        "         0         0         0         1  assignment-in-condition\n"
        "         2         0         0         0  summary\n"
        "         2         0         0         0  errors-suppressed\n"
        "        23         4         0         1  all rules\n";
    for (int workers : {0, 3}) {
        // A copy for each pass, as run() adds to the complaints and the second pass would
        // otherwise find those of the first.
        MemoryEnvironment run_env = env;
        RunHooks hooks;
        hooks.file_workers = workers;
        StringSink out;
        run(args, run_env, out, hooks);
        EXPECT_EQ(run_env.complaints, expected) << workers << " workers";
    }
}

// Suppressed reports are counted apart, on every path: in order, on workers, in segments.
TEST(Statistics, SuppressedReportsAreCountedApart) {
    using namespace nestcheck;
    MemoryEnvironment env;
    std::string text = "// nestcheck: ignore-file=else-indent\n";
    // Each round has one mismatched indent suppressed on its line, one reported, and one else
    // indent that the first line of the file suppresses. With b.c that gives 3001 printed and 3000
    // + 3000 suppressed. The text is about 186 KB, so with segments of 4096 bytes the ignore-file
    // line has to hold far beyond the segment it stands in.
    for (int i = 0; i < 3000; ++i) text += "{\n  }  // nestcheck: ignore\n{\n  }\nif (a)\n    x;\n  else\n    y;\n";
    env.files["a.c"] = text;
    env.files["b.c"] = "{\n  }\n";
    // With --max-messages=0 no report counts as over the limit, so the second column stays 0 in
    // spite of 3001 warnings.
    const std::vector<std::string> args{"nc", "--modern", "--statistics", "--max-messages=0", "a.c", "b.c"};
    const std::string expected =
        "statistics: printed, not printed (over the message limit, or -q), suppressed, switched off\n"
        "      3001         0      3000         0  mismatched-indent\n"
        "         0         0      3000         0  else-indent\n"
        "      3001         0      6000         0  all rules\n";
    for (int workers : {0, 3}) {
        MemoryEnvironment run_env = env;
        RunHooks hooks;
        hooks.file_workers = workers;
        // The pass with 0 checks the files one after another and whole; the pass with 3 uses
        // workers for the files and for the segments of a.c together.
        hooks.workers = workers;
        hooks.segment_bytes = workers ? 4096 : 0;
        StringSink out;
        run(args, run_env, out, hooks);
        EXPECT_EQ(run_env.complaints, expected) << workers << " workers";
    }
}
