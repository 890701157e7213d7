// The fingerprints of a SARIF log's results and --baseline: a fingerprint stays when the
// lines around its report move and changes with the report's own line; every way of
// reading the input (at offsets, in blocks of every size, standard input, on the plain
// path, in segments) gives the same ones; a baseline holds back exactly the results it
// has, whichever way the input is read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace {

using namespace nestcheck;
using nestcheck_test::ChunkedEnvironment;

struct Result {
    std::string rule;
    long line = 0;
    std::string fingerprint;
};

std::vector<Result> results_of(const std::string& log_text) {
    std::vector<Result> results;
    const nlohmann::json log = nlohmann::json::parse(log_text);
    for (const nlohmann::json& r : log.at("runs").at(0).at("results")) {
        Result x;
        x.rule = r.at("ruleId");
        const nlohmann::json& where = r.at("locations").at(0).at("physicalLocation");
        if (where.contains("region")) x.line = where["region"].at("startLine");
        x.fingerprint = r.at("partialFingerprints").at("nestcheck/v1");
        results.push_back(x);
    }
    return results;
}

// The fingerprints by rule, in the log's order.
std::multimap<std::string, std::string> fingerprints_of(const std::string& log_text) {
    std::multimap<std::string, std::string> by_rule;
    for (const Result& r : results_of(log_text)) by_rule.emplace(r.rule, r.fingerprint);
    return by_rule;
}

std::string sarif_of(const std::string& text, const std::vector<std::string>& options = {}) {
    MemoryEnvironment env;
    env.files["a.c"] = text;
    std::vector<std::string> args = {"nc", "--format=sarif"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("a.c");
    return run_in_memory(args, env).output;
}

const std::string FAULTS =
    "int f(int a)\n"
    "{\n"
    "    if (a = 1)\n"
    "        return 1;\n"
    "  }\n"
    "/* a comment\n"
    "     */\n"
    "void g(void)\n"
    "{\n"
    "    while (b = c) {\n";

TEST(Fingerprints, StayWhenLinesMoveAndChangeWithTheirLine) {
    const std::string log = sarif_of(FAULTS);
    ASSERT_GE(results_of(log).size(), 5u);
    // Lines added above, blanks at the ends of lines and CRLF line ends change no fingerprint.
    const std::string moved = "/* a header\n * of lines */\n\n" + FAULTS;
    EXPECT_EQ(fingerprints_of(sarif_of(moved)), fingerprints_of(log));
    EXPECT_EQ(results_of(sarif_of(moved))[0].line, results_of(log)[0].line + 3);
    std::string crlf;
    for (char c : FAULTS) crlf += c == '\n' ? std::string(" \r\n") : std::string(1, c);
    EXPECT_EQ(fingerprints_of(sarif_of(crlf)), fingerprints_of(log));
    // A report's own line changed: its fingerprint changes, the others' do not.
    std::string changed = FAULTS;
    changed.replace(changed.find("a = 1"), 5, "a = 2");
    std::multimap<std::string, std::string> before = fingerprints_of(log), after = fingerprints_of(sarif_of(changed));
    EXPECT_NE(before.find("assignment-in-condition")->second, after.find("assignment-in-condition")->second);
    before.erase("assignment-in-condition");
    after.erase("assignment-in-condition");
    EXPECT_EQ(after, before);
}

TEST(Fingerprints, LinesAlikeHaveOneEachInTheFilesOrder) {
    const std::string one = "void f(void)\n{\n    if (a = b)\n        c();\n}\n";
    const std::vector<Result> twice = results_of(sarif_of(one + one));
    ASSERT_GE(twice.size(), 2u);
    EXPECT_EQ(twice[0].rule, "assignment-in-condition");
    EXPECT_EQ(twice[1].rule, "assignment-in-condition");
    EXPECT_NE(twice[0].fingerprint, twice[1].fingerprint);
    // The first of two alike has the fingerprint of the only one.
    EXPECT_EQ(results_of(sarif_of(one))[0].fingerprint, twice[0].fingerprint);
}

// A long input of faults and clean functions, so that segments are taken over.
std::string long_input() {
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        text += "int f" + std::to_string(i) + "(int a)\n{\n\tif (a)\n\t\treturn 1;\n\treturn 2;\n}\n";
        if (i % 97 == 5) text += "void g(void)\n{\n\tif (a = b)\n\t\tc();\n    }\n";
        if (i % 331 == 7) text += "/* a comment\n       */\n";
    }
    return text + "int h(void) {\n";
}

struct Way {
    const char* name;
    RunHooks hooks;
    std::vector<std::size_t> blocks;  // blocks of these sizes, read without offsets
    bool from_stdin = false;
};

std::vector<Way> ways_of_reading() {
    std::vector<Way> ways;
    ways.push_back({"at offsets", RunHooks(), {}});
    RunHooks plain;
    plain.plain_path = true;
    ways.push_back({"the plain path", plain, {}});
    RunHooks segments;
    segments.workers = 3;
    segments.segment_bytes = 700;
    segments.file_workers = 0;
    ways.push_back({"segments", segments, {}});
    RunHooks none;
    none.workers = 0;
    ways.push_back({"one byte a block", none, {1}});
    ways.push_back({"blocks of many sizes", none, {7, 4096, 3, 65536}});
    ways.push_back({"standard input", RunHooks(), {}, true});
    ways.push_back({"standard input in blocks", none, {5, 1000}, true});
    return ways;
}

struct Outcome {
    std::string output;
    int status;
    std::string complaints;
};

Outcome run_one_way(const Way& way, const MemoryEnvironment& files, std::vector<std::string> args) {
    MemoryEnvironment env = files;
    if (way.from_stdin) {
        env.stdin_data = env.files.at("a.c");
        args.pop_back();  // the file's name
    }
    StringSink sink;
    int status;
    if (way.blocks.empty()) {
        status = run(args, env, sink, way.hooks);
    } else {
        ChunkedEnvironment chunked(env, way.blocks);
        status = run(args, chunked, sink, way.hooks);
        env.complaints = chunked.complaints;
    }
    return {sink.text, status, env.complaints};
}

TEST(Fingerprints, EveryWayOfReadingGivesTheSame) {
    MemoryEnvironment env;
    env.files["a.c"] = long_input();
    for (const char* profile : {"--format=sarif", "--modern"}) {
        SCOPED_TRACE(profile);
        std::vector<std::string> args = {"nc", "--format=sarif", "a.c"};
        if (std::string(profile) == "--modern") args.insert(args.begin() + 1, profile);
        const RunResult whole = run_in_memory(args, env);
        const std::vector<Result> expected = results_of(whole.output);
        ASSERT_GT(expected.size(), 40u);
        for (const Way& way : ways_of_reading()) {
            SCOPED_TRACE(way.name);
            const Outcome got = run_one_way(way, env, args);
            EXPECT_EQ(got.status, whole.status);
            const std::vector<Result> results = results_of(got.output);
            ASSERT_EQ(results.size(), expected.size());
            for (std::size_t i = 0; i < results.size(); ++i) {
                EXPECT_EQ(results[i].rule, expected[i].rule) << i;
                EXPECT_EQ(results[i].line, expected[i].line) << i;
                EXPECT_EQ(results[i].fingerprint, expected[i].fingerprint) << i;
            }
        }
    }
}

TEST(Baseline, HoldsBackWhatTheLogHasWhicheverWayTheInputIsRead) {
    MemoryEnvironment env;
    env.files["a.c"] = long_input();
    env.files["old.sarif"] = run_in_memory({"nc", "--format=sarif", "a.c"}, env).output;
    env.stdin_data = env.files["a.c"];
    env.files["stdin.sarif"] = run_in_memory({"nc", "--format=sarif"}, env).output;  // its own URI
    // A fault added in the middle, and lines added above the old ones.
    std::string later = "#include <stdio.h>\n\n" + long_input();
    const std::size_t middle = later.find("int f2000(");
    later.insert(middle, "void added(void)\n{\n\twhile (x = y)\n\t\tz();\n}\n");
    MemoryEnvironment changed = env;
    changed.files["a.c"] = later;
    for (const char* format : {"--format=classic", "--format=gnu", "--format=sarif"}) {
        SCOPED_TRACE(format);
        const std::vector<std::string> args = {"nc", format, "--baseline=old.sarif", "a.c"};
        const RunResult same = run_in_memory(args, env);
        const RunResult added = run_in_memory(args, changed);
        EXPECT_EQ(same.status, 0);
        EXPECT_EQ(added.status, 2);
        if (std::string(format) == "--format=sarif") {
            EXPECT_TRUE(results_of(same.output).empty());
            const std::vector<Result> results = results_of(added.output);
            ASSERT_EQ(results.size(), 1u) << added.output;
            EXPECT_EQ(results[0].rule, "assignment-in-condition");
        } else if (std::string(format) == "--format=gnu") {
            EXPECT_EQ(same.output, "");
            EXPECT_NE(added.output.find("[assignment-in-condition]"), std::string::npos) << added.output;
            EXPECT_EQ(added.output.find('\n'), added.output.size() - 1) << added.output;
        }
        for (const Way& way : ways_of_reading()) {
            SCOPED_TRACE(way.name);
            std::vector<std::string> way_args = args;
            if (way.from_stdin) way_args[2] = "--baseline=stdin.sarif";
            const Outcome a = run_one_way(way, env, way_args), b = run_one_way(way, changed, way_args);
            EXPECT_EQ(a.status, same.status);
            EXPECT_EQ(b.status, added.status);
            if (!way.from_stdin) {
                EXPECT_EQ(a.output, same.output);
                EXPECT_EQ(b.output, added.output);
            }
        }
    }
}

// Past the message limit too: what the baseline holds counts as suppressed, not as over
// the limit, on every way of reading (a segment's check cannot tell, the run must).
TEST(Baseline, PastTheLimitWhatItHoldsIsSuppressedOnEveryWay) {
    MemoryEnvironment env;
    env.files["a.c"] = long_input();
    env.files["old.sarif"] = run_in_memory({"nc", "--format=sarif", "a.c"}, env).output;
    // New faults first, past the limit, then those of the log.
    for (const char* added : {"x = y", "y = z", "z = x"})
        env.files["a.c"] = "void added(void)\n{\n\twhile (" + std::string(added) + ")\n\t\tz();\n}\n" + env.files["a.c"];
    // -q: the warnings are past the limit from the start.
    const std::vector<std::string> args = {"nc", "-q", "--max-messages=1", "--statistics", "--baseline=old.sarif", "a.c"};
    const Outcome whole = run_one_way(ways_of_reading()[0], env, args);
    EXPECT_NE(whole.complaints.find("         1         2        42         0  assignment-in-condition"), std::string::npos)
        << whole.complaints;
    for (const Way& way : ways_of_reading()) {
        if (way.from_stdin) continue;
        SCOPED_TRACE(way.name);
        for (int i = 0; i < 5; ++i) {
            const Outcome got = run_one_way(way, env, args);
            EXPECT_EQ(got.output, whole.output);
            EXPECT_EQ(got.complaints, whole.complaints);
        }
    }
}

// What a baseline holds back counts as suppressed, in the statistics as on the summary and
// the exit status.
TEST(Baseline, WhatItHoldsBackIsCountedAsSuppressed) {
    MemoryEnvironment env;
    env.files["a.c"] = FAULTS;
    env.files["old.sarif"] = run_in_memory({"nc", "--format=sarif", "a.c"}, env).output;
    std::map<std::string, int> in_log;
    for (const Result& r : results_of(env.files["old.sarif"])) ++in_log[r.rule];
    StringSink out;
    const int status = run({"nc", "--baseline=old.sarif", "--statistics", "a.c"}, env, out, RunHooks());
    EXPECT_EQ(status, 0);
    // Its summary held back too, the report ends as one whose summary is switched off.
    EXPECT_EQ(out.text, "\n");
    int all = 0;
    for (const auto& [rule, count] : in_log) all += count;
    EXPECT_NE(env.complaints.find(std::to_string(all) + "         0  all rules\n"), std::string::npos) << env.complaints;
    for (const auto& [rule, count] : in_log)
        EXPECT_NE(env.complaints.find(std::to_string(count) + "         0  " + rule + "\n"), std::string::npos) << rule;
}

}  // namespace
