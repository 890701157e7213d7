// The fingerprints of a SARIF log's results and --baseline: a fingerprint stays when the
// lines around its report move and changes with the report's own line; every way of
// reading the input (at offsets, in blocks of every size, standard input, on the plain
// path, in segments) gives the same ones; a baseline holds back exactly the results it
// has, whichever way the input is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/fingerprints.h"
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

// Read again at offsets in pieces of every size, or hashed in pieces as it is read: each
// line's hash is that of its text without the blanks and CRs at its end, wherever the
// pieces end.
class PieceSource : public Source {
public:
    PieceSource(const std::string& text, std::size_t piece) : text_(text), piece_(piece) {}
    int next_block(const unsigned char*&, std::size_t&) override { return 0; }
    long read_at(std::uint64_t offset, unsigned char* buffer, std::size_t capacity) override {
        if (offset >= text_.size()) return 0;
        const std::size_t n = std::min({capacity, piece_, text_.size() - static_cast<std::size_t>(offset)});
        std::memcpy(buffer, text_.data() + offset, n);
        return static_cast<long>(n);
    }

private:
    const std::string& text_;
    std::size_t piece_;
};

TEST(Fingerprints, LineHashesWhereverThePiecesEnd) {
    const std::string text = "a  b \t\r\n\n  \r\nint x;\r\n\t}\t \n  last line  ";
    const std::vector<std::string> trimmed = {"a  b", "", "", "int x;", "\t}", "  last line", ""};
    std::vector<Num> lines;
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        lines.push_back(static_cast<Num>(i + 1));
        expected.push_back(LineHasher::fnv(LineHasher::FNV_OFFSET, trimmed[i].data(), trimmed[i].size()));
    }
    for (std::size_t piece = 1; piece <= text.size(); ++piece) {
        SCOPED_TRACE(piece);
        PieceSource source(text, piece);
        Rereading at_offsets(5);  // a line start marked every 5 bytes
        at_offsets.start(&source, nullptr);
        EXPECT_EQ(at_offsets.hashes(lines), expected);
        PassedLines passed;
        for (std::size_t at = 0; at < text.size(); at += piece) passed.take(text.data() + at, std::min(piece, text.size() - at));
        Rereading from_hashes;
        from_hashes.start(nullptr, &passed);
        EXPECT_EQ(from_hashes.hashes(lines), expected);
        EXPECT_EQ(from_hashes.hashes({4, 7}), (std::vector<std::uint64_t>{expected[3], expected[6]}));
        // In batches: from where the last one ended, lines behind it from the marks.
        for (std::size_t mark : {1, 5, 1000}) {
            Rereading batches(mark);
            batches.start(&source, nullptr);
            EXPECT_EQ(batches.hashes({2, 4}), (std::vector<std::uint64_t>{expected[1], expected[3]}));
            EXPECT_EQ(batches.hashes({1, 3, 5}), (std::vector<std::uint64_t>{expected[0], expected[2], expected[4]}));
            EXPECT_EQ(batches.hashes({6}), (std::vector<std::uint64_t>{expected[5]}));
            EXPECT_EQ(batches.hashes({1, 2, 3, 4, 5, 6, 7}), expected);
            EXPECT_EQ(batches.hashes({7, 8}), (std::vector<std::uint64_t>{expected[6], expected[6]}));
        }
    }
}

// Many lines of every length, asked for in batches of every kind: ahead, behind (from a
// mark), the same again, past the end.
TEST(Fingerprints, LineHashesInBatchesOverALongInput) {
    std::string text;
    std::vector<std::uint64_t> expected;
    std::uint32_t seed = 7;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string line(next(3) == 0 ? next(300) : next(40), 'x');
        for (char& c : line) c = " \tab{}\r"[next(7)];
        text += line + "\n";
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        expected.push_back(LineHasher::fnv(LineHasher::FNV_OFFSET, line.data(), line.size()));
    }
    for (std::size_t piece : {std::size_t{70}, std::size_t{4096}, std::size_t{1} << 20}) {
        for (std::uint64_t mark : {64, 1000, 16 * 1024}) {
            SCOPED_TRACE(std::to_string(piece) + " bytes a read, a mark every " + std::to_string(mark));
            PieceSource source(text, piece);
            Rereading r(mark);
            r.start(&source, nullptr);
            for (int batch = 0; batch < 60; ++batch) {
                std::vector<Num> lines;
                const Num from = static_cast<Num>(batch * 50 + 1);
                for (int i = 0; i < 5; ++i) lines.push_back(from + static_cast<Num>(next(120)));  // ahead, mostly
                for (int i = 0; i < 3; ++i) lines.push_back(1 + static_cast<Num>(next(static_cast<std::uint32_t>(from))));
                std::sort(lines.begin(), lines.end());
                lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
                const std::vector<std::uint64_t> got = r.hashes(lines);
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    const std::size_t index = static_cast<std::size_t>(lines[i] - 1);
                    EXPECT_EQ(got[i], index < expected.size() ? expected[index] : LineHasher::FNV_OFFSET) << lines[i];
                }
                ASSERT_FALSE(HasFailure());
            }
        }
    }
}

// A long input of faults and clean functions, so that segments are taken over, with more
// reports than a batch of fingerprints holds and one about a line many batches back (the
// while's opener, which the function's closer abandons).
std::string long_input() {
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        text += "int f" + std::to_string(i) + "(int a)\n{\n\tif (a)\n\t\treturn 1;\n\treturn 2;\n}\n";
        if (i % 13 == 5) text += "void g(void)\n{\n\tif (a = b)\n\t\tc();\n    }\n";
        if (i % 331 == 7) text += "/* a comment\n       */\n";
        if (i == 1500) {
            text += "void far(void)\n{\n    while (x) {\n";
            for (int j = 0; j < 700; ++j) text += "        if (a = b)\n            c();\n";
            text += "}\n";
        }
    }
    return text + "int h(void) {\n";
}

// The fingerprints as they are defined, from the text itself: FNV-1a 64 over the rule id, a
// zero byte, the hash of the line's text without its blanks at the end (its eight bytes,
// least significant first), a zero byte and the occurrence in decimal.
std::uint64_t fnv(std::uint64_t h, const std::string& bytes) {
    return LineHasher::fnv(h, bytes.data(), bytes.size());
}
std::vector<std::string> defined_fingerprints(const std::string& text, const std::vector<Result>& results) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    std::map<std::pair<std::string, std::string>, int> seen;
    std::vector<std::string> prints;
    for (const Result& r : results) {
        if (r.line == 0) {
            prints.push_back(r.fingerprint);  // of its message: not defined by the text
            continue;
        }
        std::string line = lines.at(static_cast<std::size_t>(r.line - 1));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        const std::uint64_t h = fnv(LineHasher::FNV_OFFSET, line);
        std::string bytes;
        for (int i = 0; i < 8; ++i) bytes += static_cast<char>((h >> (8 * i)) & 0xFF);
        std::uint64_t f = fnv(LineHasher::FNV_OFFSET, r.rule + std::string(1, '\0') + bytes + std::string(1, '\0'));
        f = fnv(f, std::to_string(seen[{r.rule, line}]++));
        prints.push_back(fingerprint_text(f));
    }
    return prints;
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
        ASSERT_GT(expected.size(), 1000u);
        const std::vector<std::string> defined = defined_fingerprints(env.files["a.c"], expected);
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i].fingerprint, defined[i]) << i;
        EXPECT_NE(whole.output.find("Missing closing } opened line"), std::string::npos);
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
    // The three added: one printed, two over the limit; the log's suppressed.
    EXPECT_NE(whole.complaints.find("         1         2      1008         0  assignment-in-condition"), std::string::npos)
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
    // Its summary held back too, nothing is reported: the file is clean.
    EXPECT_EQ(out.text, "a.c:  OK\n\n");
    int all = 0;
    for (const auto& [rule, count] : in_log) all += count;
    EXPECT_NE(env.complaints.find(std::to_string(all) + "         0  all rules\n"), std::string::npos) << env.complaints;
    for (const auto& [rule, count] : in_log)
        EXPECT_NE(env.complaints.find(std::to_string(count) + "         0  " + rule + "\n"), std::string::npos) << rule;
}

}  // namespace
