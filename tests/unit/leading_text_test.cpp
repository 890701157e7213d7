// A file's leading text under --modern, where alone an ignore-file counts: its end is the
// same wherever the blocks of the input end, and so is everything the suppression comments
// in it decide, on every way of reading (fast and plain paths, blocks of any size and in
// one buffer, file workers, segments).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bytes/leading_text.h"
#include "test_support.h"

namespace nestcheck_test {
namespace {

struct Leading {
    std::string text;
    const char* first_code;  // what the first code begins with, its last place; null: none
};

// Blanks, comments, directive lines with their continuations, comments and literals, and
// what ends them: code, a '/' that opens no comment, a '#' after a comment, a comment close
// in code.
const std::vector<Leading>& leading_texts() {
    static const std::vector<Leading> texts = {
        {"", nullptr},
        {"\n \t\r\f\v\n", nullptr},
        {"@", "@"},
        {"  \n\t @", "@"},
        {"/* a\n * b **/@", "@"},
        {"/**/\n/*/ */\n/***/ @", "@"},
        {"/* a */ #define X\n", "#define"},
        {"// a \\\n still the comment\n@", "@"},
        {"// a \\\r\n still\r\n// b\\\\\n still\n@", "@"},
        {"#define A \\\n  b /* c\n d */ e \\\r\n f // g\n@", "@"},
        {"#define A '/' / x\n  #  include <a>\n@", "@"},
        {"#if 0\n@ x\n#endif\n", "@"},
        {"#define OPEN \"/*\" '\"' /* c */\n#error don't\n@", "@"},
        {"#define S \"a\\\"\\\n/*\\\r\n\" '\\'' x\n@", "@"},
        {"/* c */\n/ x", "/ x"},
        {"/* c */\n*/", "*/"},
        {"/* unclosed\n", nullptr},
        {"# x \\", nullptr},
        {"// x", nullptr},
        {"/", nullptr},
    };
    return texts;
}

std::uint64_t expected_first_code(const Leading& l) {
    return l.first_code ? l.text.rfind(l.first_code) : NO_OFFSET;
}

// Scans the text in blocks of the given sizes (cycled) as load_block hands them out.
std::uint64_t first_code_in_blocks(const std::string& text, const std::vector<std::size_t>& sizes) {
    LeadingText t;
    t.watched = t.scanning = true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    for (std::size_t turn = 0; at < text.size() && t.scanning; ++turn) {
        const std::size_t n = std::min(sizes[turn % sizes.size()], text.size() - at);
        // Each block a copy of its own, so that nothing of an earlier one can be read.
        const std::vector<unsigned char> block(bytes + at, bytes + at + n);
        scan_leading_text(t, block.data(), block.data() + n, at);
        at += n;
    }
    // The scan goes on only while what it has seen may still be followed by more leading text.
    if (t.scanning) {
        EXPECT_EQ(at, text.size());
        EXPECT_LT(at, LEADING_TEXT_LIMIT);
    }
    return t.first_code;
}

TEST(LeadingText, EndsAtTheFirstCodeWhereverTheBlocksEnd) {
    for (const Leading& l : leading_texts()) {
        SCOPED_TRACE("\"" + show_bytes(l.text) + "\"");
        const std::uint64_t expected = expected_first_code(l);
        EXPECT_EQ(first_code_in_blocks(l.text, {l.text.size() + 1}), expected);
        for (std::size_t size = 1; size <= 8; ++size) EXPECT_EQ(first_code_in_blocks(l.text, {size}), expected) << size;
        for (std::size_t cut = 1; cut < l.text.size(); ++cut)
            EXPECT_EQ(first_code_in_blocks(l.text, {cut, l.text.size()}), expected) << "cut at " << cut;
    }
}

// Only the first LEADING_TEXT_LIMIT bytes are scanned: code at the limit's last byte is
// found, code after it (or a '/' at that byte, which opens what comes after) is not looked
// for, and the scan stops there even in a comment, wherever the blocks end.
TEST(LeadingText, StopsAtTheLimitWhereverTheBlocksEnd) {
    const std::size_t limit = LEADING_TEXT_LIMIT;
    const auto comment_to = [](std::size_t length) { return "/*" + std::string(length - 4, 'x') + "*/"; };
    struct Long {
        std::string text;
        std::uint64_t first_code;
    };
    const std::vector<Long> texts = {
        {comment_to(limit - 1) + "@", limit - 1},
        {comment_to(limit) + "@", NO_OFFSET},
        {comment_to(limit - 1) + "/x", NO_OFFSET},
        {comment_to(limit - 2) + "/x", limit - 2},
        {"/*" + std::string(2 * limit, 'x') + "*/@", NO_OFFSET},
    };
    for (const Long& l : texts) {
        SCOPED_TRACE("length " + std::to_string(l.text.size()) + ", ends \"" + show_bytes(l.text.substr(l.text.size() - 3)) + "\"");
        std::vector<std::vector<std::size_t>> patterns = {{l.text.size()}, {1}, {7}, {4096}, {limit - 1, 1, 5}};
        for (std::size_t cut = limit - 3; cut <= limit + 1; ++cut) patterns.push_back({cut, l.text.size()});
        for (const std::vector<std::size_t>& pattern : patterns)
            EXPECT_EQ(first_code_in_blocks(l.text, pattern), l.first_code) << "blocks of " << pattern[0];
    }
}

struct Outcome {
    std::string text;
    int status;
};

Outcome run_with(const std::vector<std::string>& args, Environment& env, RunHooks hooks = RunHooks{}) {
    StringSink sink;
    const int status = run(args, env, sink, hooks);
    return {sink.text, status};
}

struct Suppressed {
    const char* what;
    std::string text;
    std::string output;  // in the default format, of the file named a.c
    int status;
};

// Files whose leading text holds an ignore-file, reports before it, or ends before one.
std::vector<Suppressed> suppressed_files() {
    std::string licence = "/*\n";
    for (int i = 0; i < 12; ++i) licence += " * Licence text, line " + std::to_string(i) + (i == 5 ? " /* x\n" : ".\n");
    licence += " */\n";
    // A licence with a nested opener on its first line, up to an ignore-file whose text
    // begins at the given offset.
    const auto ignore_file_at = [](std::size_t text_at) {
        std::string text = "/* a /* b\n";
        while (text.size() < LEADING_TEXT_LIMIT - 200) text += " * licence text\n";
        text += " */\n";
        text += std::string(text_at - 2 - text.size(), ' ') + "// nestcheck: ignore-file\n)\n";
        return text;
    };
    const std::string past_limit = ignore_file_at(LEADING_TEXT_LIMIT);
    const std::string past_line = std::to_string(std::count(past_limit.begin(), past_limit.end(), '\n') - 1);
    return {
        {"ignore-file whose text begins at the limit's last byte", ignore_file_at(LEADING_TEXT_LIMIT - 1),
         "a.c:  OK\n\n", 0},
        {"ignore-file one byte later: past the limit, the reports before it shown",
         past_limit,
         "a.c: Nested comment: line 1, indent 0.  First open: line 1, indent 0\n"
         "a.c: Suppression ignore-file past the first 64 KiB, line " + past_line + ".\n"
         "a.c: *Muddle detected at unmatched closing ) line " + std::to_string(std::stoi(past_line) + 1) + ".\n"
         "a.c: *Summary:\n\t1 too few opening parentheses.\n\n", 2},
        {"ignore-file, then code", "// nestcheck: ignore-file\n)\n", "a.c:  OK\n\n", 0},
        {"reports in the leading text before the ignore-file",
         "/* a /* b */\n// nestcheck: ignroe\n/* nestcheck: ignore-file */\n)\n", "a.c:  OK\n\n", 0},
        {"after a directive continued over lines, with a comment spanning lines in it",
         "#define A \\\n  /* x\n */ 1 // c\n/* nestcheck: ignore-file=unmatched-closer */\n)\n",
         "a.c: *Summary:\n\t1 too few opening parentheses.\n\n", 2},
        {"after a long licence with a nested opener, and an include", licence + "#include <x.h>\n"
         "// nestcheck: ignore-file=nested-comment\nint x; /* a /* b */\n{\n  }\n",
         "a.c: Mismatched indent on closing } lines 18, 19; indents 0, 2.\na.c:  OK\n\n", 1},
        {"after a directive whose string holds a comment opener",
         "#define OPEN \"/*\"\n// nestcheck: ignore-file\n)\n", "a.c:  OK\n\n", 0},
        {"with CR LF line ends", "/* c */\r\n// nestcheck: ignore-file\r\n{\r\n", "a.c:  OK\n\n", 0},
        {"after code: reported, and it suppresses nothing",
         "/* licence */\nint x;\n// nestcheck: ignore-file\n{\n  }\n",
         "a.c: Suppression ignore-file after the first line of code, line 3.\n"
         "a.c: Mismatched indent on closing } lines 4, 5; indents 0, 2.\na.c:  OK\n\n", 1},
        {"after a '/' that opens no comment", "/* c */ / x;\n// nestcheck: ignore-file\n",
         "a.c: Suppression ignore-file after the first line of code, line 2.\na.c:  OK\n\n", 1},
        {"in text that #if 0 leaves out: no comment", "#if 0\n// nestcheck: ignore-file\n#endif\n)\n",
         "a.c: *Muddle detected at unmatched closing ) line 4.\na.c: *Summary:\n\t1 too few opening parentheses.\n\n", 2},
        {"only comments, the last still open at the end",
         "// nestcheck: ignore-file=unclosed-comment\n/* nestcheck: ignroe\n",
         "a.c: Suppression comment not understood, line 2.\na.c:  OK\n\n", 1},
    };
}

// The checks of one file whose reading must not depend on where blocks end.
void expect_every_reading_agrees(const std::vector<std::string>& args, const MemoryEnvironment& env,
                                 const Outcome& whole) {
    MemoryEnvironment copy = env;
    RunHooks plain;
    plain.plain_path = true;
    const Outcome on_plain_path = run_with(args, copy, plain);
    EXPECT_EQ(on_plain_path.text, whole.text) << "plain path";
    EXPECT_EQ(on_plain_path.status, whole.status);
    const std::vector<std::vector<std::size_t>> patterns = {{1}, {2}, {3}, {7}, {1, 2, 1, 3, 5, 1, 8, 13}, {97, 5},
                                                                {1, std::size_t{1} << 20}};
    for (const std::vector<std::size_t>& pattern : patterns) {
        for (bool one_buffer : {false, true}) {
            for (bool plain_path : {false, true}) {
                ChunkedEnvironment chunked(env, pattern, one_buffer);
                RunHooks hooks;
                hooks.plain_path = plain_path;
                const Outcome in_blocks = run_with(args, chunked, hooks);
                EXPECT_EQ(in_blocks.text, whole.text) << "blocks of " << pattern[0] << (pattern.size() > 1 ? "..." : "")
                                                      << (one_buffer ? ", one buffer" : "") << (plain_path ? ", plain path" : "");
                EXPECT_EQ(in_blocks.status, whole.status);
            }
        }
    }
}

TEST(LeadingText, IgnoreFileReadAcrossTheEndsOfBlocksDecidesTheSame) {
    for (const Suppressed& s : suppressed_files()) {
        SCOPED_TRACE(s.what);
        MemoryEnvironment env;
        env.files["a.c"] = s.text;
        env.stdin_data = s.text;
        const Outcome whole = run_with({"nc", "--modern", "a.c"}, env);
        EXPECT_EQ(whole.text, s.output);
        EXPECT_EQ(whole.status, s.status);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"nc", "--modern", "a.c"},
                                                     {"nc", "--modern", "--format=gnu", "a.c"},
                                                     {"nc", "-v", "--modern", "a.c"},
                                                     {"nc", "--modern", "--format=sarif", "a.c"},
                                                     {"nc", "--modern"}}) {
            SCOPED_TRACE(args.size() > 2 ? args[1] + " " + args[2] : "standard input");
            expect_every_reading_agrees(args, env, run_with(args, env));
        }
        ASSERT_FALSE(HasFailure());
    }
}

// Several such files at once on file workers: the run's output is that of one file after
// another.
TEST(LeadingText, IgnoreFileDecidesTheSameOnFileWorkers) {
    MemoryEnvironment env;
    std::vector<std::string> args = {"nc", "--modern"};
    int i = 0;
    for (const Suppressed& s : suppressed_files()) {
        const std::string name = "f" + std::to_string(i++) + ".c";
        env.files[name] = s.text;
        args.push_back(name);
    }
    const Outcome one_after_another = run_with(args, env);
    for (int workers : {1, 3}) {
        RunHooks hooks;
        hooks.file_workers = workers;
        const Outcome on_workers = run_with(args, env, hooks);
        EXPECT_EQ(on_workers.text, one_after_another.text) << workers << " workers";
        EXPECT_EQ(on_workers.status, one_after_another.status);
    }
}

// In segments of a few bytes, whose blocks end at the segments' starts: a leading comment
// whose '}' lines are where segments start, with a report in it before the ignore-file
// that follows it, then code whose segments are taken over.
TEST(LeadingText, IgnoreFileDecidesTheSameInSegments) {
    std::string leading = "/* a /* b\n";
    for (int i = 0; i < 6; ++i) leading += "}\n text " + std::to_string(i) + "\n";
    leading += " */\n";
    std::string body;
    for (int i = 0; i < 40; ++i) body += "int f" + std::to_string(i) + "(void)\n{\n    return 0;\n}\n";
    MemoryEnvironment env;
    env.files["a.c"] = leading + "// nestcheck: ignore-file\n" + body + "{\n  }\n";
    env.files["b.c"] = leading + body + "// nestcheck: ignore-file\n{\n  }\n" + body;
    const std::vector<std::string> args = {"nc", "--modern", "--max-messages=0", "a.c", "b.c"};
    const Outcome whole = run_with(args, env);
    EXPECT_EQ(whole.text.substr(0, whole.text.find('\n') + 1), "a.c:  OK\n");
    // How many segments are taken over depends on the workers' speed: tried again until some are.
    std::uint64_t taken_over = 0;
    for (int round = 0; round < 20 && taken_over == 0 && !HasFailure(); ++round) {
        for (std::size_t segment_bytes = 8; segment_bytes <= 64; segment_bytes += 7) {
            RunHooks segments;
            segments.workers = 2;
            segments.segment_bytes = segment_bytes;
            segments.segments_taken_over = &taken_over;
            const Outcome in_segments = run_with(args, env, segments);
            EXPECT_EQ(in_segments.text, whole.text) << "segments of " << segment_bytes << " bytes";
            EXPECT_EQ(in_segments.status, whole.status);
        }
    }
    EXPECT_GT(taken_over, 0u);
}

}  // namespace
}  // namespace nestcheck_test
