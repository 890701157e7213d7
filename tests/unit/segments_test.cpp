// Checking in segments on other threads: whatever the input, the output, status and
// depth are those of the check in one piece. (The re-read count depends on where blocks
// end, and segments end blocks.) The inputs are built from
// pieces that leave the state at a segment's start as a file's start would be, and
// pieces that do not: open entries, comments and strings across the '}' lines, else
// look-aheads, gate limits reached, stack overflow, read errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/run.h"

namespace {

using namespace nestcheck;

// Each piece is whole lines; most end in a '}' alone on its line.
const std::vector<std::string>& clean_pieces() {
    static const std::vector<std::string> pieces = {
        "int f(int a)\n{\n\tif (a)\n\t\treturn 1;\n\telse\n\t\treturn 2;\n}\n",
        "static void g(void)\n{\n\twhile (x) {\n\t\ty(\"}\\n\", '}', a[1]);\n\t}\n}\n",
        "/* a comment\n * of lines\n */\nint h;\n",
        "void i(void)\n{\n\tif (a) {\n\t\tb();\n\t} else if (c) {\n\t\td();\n\t}\n}\n",
        "struct s {\n\tint a;\n};\n\n\n",
        "int j(void)\n{\n\treturn (a == b) != (c <= d);\n}\n\n}\n",  // the last one is a muddle
    };
    return pieces;
}

const std::vector<std::string>& awkward_pieces() {
    static const std::vector<std::string> pieces = {
        "void k(void)\n{\n\tfoo(a,\n\t    b\n\t   );\n}\n",             // mismatched indent
        "void l(void)\n{\n  if (a)\n    b;\n    else\n    c;\n}\n",         // wrong indent for else
        "/* close\n   */\n",                                               // comment close indent
        "void m(void)\n{\n\tif (a = 1)\n\t\tb;\n}\n",                       // = in a condition
        "void n(void)\n{\n\tx = 'ab';\n}\n",                               // bad character constant
        "void r(void)\n{\n\tx = 'a;\n}\n",                                  // and an odd quote
        "void o(void)\n{\n\tfoo(;\n}\n",                                   // missing closer
        "void p(void)\n{\n\telse x;\n}\n",                                 // else without if
        "void q(void)\n{\n\t{\n}\n",                                       // left open
        "/* a comment with\n}\n in it */\n",                               // '}' line in a comment
        "char *s = \"a\\\n}\n\";\n",                                       // and in a string
        "if (a) {\n}\nelse {\n}\n",                                        // else read ahead
        "if (a)\n\tb;\n}\n",                                               // if ended by the '}'
        "x = \"not ended\n}\n",                                            // string past its line
        "  /* nested /* comment */\n}\n",
        "\n\n\n}\n\n",
        "    }\n}\n  {\n",
    };
    return pieces;
}

// Pieces that only warn.
const std::vector<std::string>& warning_pieces() {
    static const std::vector<std::string> pieces = {
        awkward_pieces()[0], awkward_pieces()[1], awkward_pieces()[2],
        "int w(void)\n{\n\treturn 0;\n}\n",
    };
    return pieces;
}

// A deterministic mix: rate in 1/16ths of the pieces are awkward.
std::string mix(std::uint32_t seed, int pieces, int rate, const std::vector<std::string>& awkward = awkward_pieces()) {
    std::string text;
    for (int i = 0; i < pieces; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t r = seed >> 8;
        const auto& from = static_cast<int>(r % 16) < rate ? awkward : clean_pieces();
        text += from[(r / 16) % from.size()];
    }
    return text;
}

struct Outcome {
    std::string text;
    int status = -1;
    std::uint64_t depth = 0;
    std::uint64_t taken_over = 0;
    std::uint64_t pauses = 0;
};

Outcome run_with(const std::vector<std::string>& args, Environment& env, int workers, std::size_t segment_bytes) {
    Outcome o;
    RunHooks hooks;
    hooks.workers = workers;
    hooks.segment_bytes = segment_bytes;
    hooks.file_workers = 0;  // the files one after the other, each in segments, however slow the build
    hooks.max_depth = &o.depth;
    hooks.segments_taken_over = &o.taken_over;
    hooks.segment_pauses = &o.pauses;
    StringSink sink;
    o.status = run(args, env, sink, hooks);
    o.text = sink.text;
    return o;
}

Outcome run_on(const std::vector<std::string>& args, const MemoryEnvironment& env, int workers,
               std::size_t segment_bytes = 0) {
    MemoryEnvironment copy = env;
    return run_with(args, copy, workers, segment_bytes);
}

void expect_same(const Outcome& segmented, const Outcome& whole) {
    EXPECT_EQ(segmented.status, whole.status);
    EXPECT_EQ(segmented.text, whole.text);
    EXPECT_EQ(segmented.depth, whole.depth);
}

// A run in segments that took at least one over, each of up to 20 tries agreeing with
// whole: the run checks a segment itself when no worker has claimed it yet, so that on a
// busy machine one try may take none over.
Outcome run_taking_over(const std::vector<std::string>& args, const MemoryEnvironment& env, int workers,
                        std::size_t segment_bytes, const Outcome& whole) {
    Outcome segmented;
    for (int i = 0; i < 20 && segmented.taken_over == 0; ++i) {
        segmented = run_on(args, env, workers, segment_bytes);
        expect_same(segmented, whole);
    }
    EXPECT_GT(segmented.taken_over, 0u);
    return segmented;
}

// Returns the segments taken over, summed over the runs.
std::uint64_t expect_segments_agree(const std::vector<std::string>& args, const MemoryEnvironment& env) {
    const Outcome whole = run_on(args, env, 0);
    RunHooks plain;
    plain.plain_path = true;
    EXPECT_EQ(run_in_memory(args, env, plain).output, whole.text);
    std::uint64_t taken_over = 0;
    for (std::size_t segment_bytes : {40, 150, 700, 4000}) {
        for (int workers : {1, 3}) {
            SCOPED_TRACE("segments of " + std::to_string(segment_bytes) + " bytes, " + std::to_string(workers) +
                         " workers");
            const Outcome segmented = run_on(args, env, workers, segment_bytes);
            expect_same(segmented, whole);
            taken_over += segmented.taken_over;
        }
    }
    return taken_over;
}

TEST(Segments, AgreeWithTheCheckInOnePiece) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"clean", mix(1, 300, 0)},
        {"a few awkward pieces", mix(2, 300, 2)},
        {"half awkward", mix(3, 300, 8)},
        {"all awkward", mix(4, 300, 16)},
        {"gate limits reached early, then clean", mix(5, 40, 16) + mix(6, 300, 0)},
        {"warnings only", [] {
             std::string t;
             for (int i = 0; i < 200; ++i) t += warning_pieces()[i % 7 == 3 ? i % 3 : 3];
             return t;
         }()},
        {"long stretches without a '}' line", [] {
             std::string line = "\tx = f(a, b);\n", stretch;
             while (stretch.size() < 6000) stretch += line;
             return mix(19, 60, 2) + stretch + mix(20, 60, 2) + stretch + mix(21, 60, 0);
         }()},
        {"deepest in a later segment",
         mix(17, 100, 0) + "int d(void)\n{\n\treturn ((((((((((((((((1))))))))))))))));\n}\n" + mix(18, 100, 0)},
        {"ends inside a comment", mix(7, 200, 1) + "/* not closed\n}\n}\n"},
        {"ends inside a string", mix(8, 200, 1) + "x = \"not closed\n}\n"},
        {"no line end at the end", mix(9, 200, 1) + "}"},
        {"line ends of two bytes", [] {
             std::string t = mix(10, 200, 4), crlf;
             for (char c : t) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }()},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-q"}}) {
            SCOPED_TRACE(std::string(c.name) + (options.empty() ? "" : ", -q"));
            MemoryEnvironment env;
            env.files["a.c"] = c.text;
            env.files["b.c"] = mix(11, 100, 3);
            std::vector<std::string> args = {"nc"};
            args.insert(args.end(), options.begin(), options.end());
            args.insert(args.end(), {"a.c", "b.c", "a.c"});
            std::uint64_t taken_over = expect_segments_agree(args, env);
            if (std::string(c.name) == "clean") {
                // The run checks a share itself, and every segment no worker has reached
                // yet: how many are taken over depends on how busy the machine is (a
                // sanitizer's slow threads may lose every race of a try), so the runs are
                // tried again until one takes a segment over; each try must agree.
                for (int i = 0; i < 20 && taken_over == 0 && !HasFailure(); ++i)
                    taken_over = expect_segments_agree(args, env);
                EXPECT_GT(taken_over, 0u);
            }
            ASSERT_FALSE(HasFailure());
        }
    }
}

// Where no segment can be taken over, launching pauses, and it resumes where the text is
// worth segments again; the output is that of the check in one piece throughout.
TEST(Segments, LaunchingPausesWhereSegmentsFailAndGoesOnWhereTheyPay) {
    const std::size_t segment_bytes = 300;
    std::string far_apart;  // a '}' line every two segments: no segment has an end
    while (far_apart.size() < 120 * segment_bytes) {
        std::string stretch;
        while (stretch.size() < 2 * segment_bytes) stretch += "\tx = f(a, b);\n";
        far_apart += stretch + "}\n";
    }
    struct Case {
        const char* name;
        std::string text;
        bool taken_over_later;  // the text is worth segments after the pauses
    };
    const std::vector<Case> cases = {
        {"'}' lines two segments apart", far_apart, false},
        {"no line end at all", std::string(100 * segment_bytes, 'x'), false},
        {"no '}' line, then clean text", std::string(40 * segment_bytes, '\n') + mix(24, 3000, 0), true},
        {"'}' lines far apart, then clean text", far_apart + mix(25, 3000, 0), true},
    };
    for (const Case& c : cases) {
        for (int workers : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers");
            MemoryEnvironment env;
            env.files["a.c"] = c.text;
            const std::vector<std::string> args = {"nc", "a.c"};
            const Outcome whole = run_on(args, env, 0);
            // With one worker the run checks every second segment itself; after the '}'
            // lines far apart none of the worker's was taken over here (why is still
            // open). Three workers show the going on.
            const Outcome segmented = c.taken_over_later && workers == 3
                                          ? run_taking_over(args, env, workers, segment_bytes, whole)
                                          : run_on(args, env, workers, segment_bytes);
            expect_same(segmented, whole);
            EXPECT_GT(segmented.pauses, 0u);
            if (!c.taken_over_later) {
                EXPECT_EQ(segmented.taken_over, 0u);
                // Each pause at least twice as long as the one before: a few in all.
                EXPECT_LE(segmented.pauses, 5u);
            }
        }
    }
}

// The other formats render the same records: a large file, in segments of the default
// size on several threads, gives the output of the check in one piece in every format.
TEST(Segments, AgreeInEveryFormat) {
    MemoryEnvironment env;
    env.files["big.c"] = mix(22, 6000, 1, warning_pieces());
    env.files["small.c"] = mix(23, 50, 8);
    ASSERT_GE(env.files["big.c"].size(), 256u * 1024);
    // SARIF reports everything unless told otherwise: a segment with a warning is then one
    // the run must check itself, which gives the same log.
    for (const char* format : {"--format=classic", "--format=gnu", "--format=sarif", "--format=sarif --max-messages=9"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> args = {"nc", format, "small.c", "big.c", "small.c"};
        const bool limited = std::string(format).find(' ') != std::string::npos;
        if (limited) args = {"nc", "--format=sarif", "--max-messages=9", "small.c", "big.c", "small.c"};
        const Outcome whole = run_on(args, env, 0);
        if (args[1] == "--format=sarif" && !limited) expect_same(run_on(args, env, 3, 0), whole);
        else run_taking_over(args, env, 3, 0, whole);
        EXPECT_NE(whole.text.find("big.c"), std::string::npos);
    }
}

TEST(Segments, AgreeOnStandardInput) {
    MemoryEnvironment env;
    env.stdin_data = mix(12, 300, 2);
    // As for clean text above: how many segments are taken over depends on the machine's
    // load, so the runs are tried again until one takes a segment over.
    std::uint64_t taken_over = expect_segments_agree({"nc"}, env);
    for (int i = 0; i < 20 && taken_over == 0 && !HasFailure(); ++i) taken_over = expect_segments_agree({"nc"}, env);
    EXPECT_GT(taken_over, 0u);
}

// A stack overflow in a segment that a worker checks ends the run where the check in
// one piece ends it: the worker's result is not used, the run meets it itself.
TEST(Segments, StackOverflowInALaterSegment) {
    MemoryEnvironment env;
    env.files["a.c"] = mix(13, 200, 0) + "void f(void)\n{\n" + std::string(70, '(') + "\n}\n" + mix(14, 100, 0);
    env.files["b.c"] = mix(15, 50, 0);
    const std::vector<std::string> args = {"nc", "a.c", "b.c"};
    const Outcome whole = run_on(args, env, 0);
    EXPECT_EQ(whole.status, EXIT_OVERFLOW);
    for (std::size_t segment_bytes : {40, 300}) expect_same(run_on(args, env, 3, segment_bytes), whole);
}

// Under --modern, conditional groups around and across the segments' '}' lines: a header
// guard around the whole text, whose #endif a late segment meets; groups with an #else
// whose branches hold '}' lines, so that a segment meets an #else of a group opened before
// it (its check cannot know the state at the #if, and the run checks it itself); groups
// opened and closed inside a segment, or left open at its end, whose saved states the run
// takes over; a group still open at the end of the file; CR LF lines, else-if chains and
// comments closed on lines of their own.
const std::vector<std::string>& conditional_pieces() {
    static const std::vector<std::string> pieces = {
        "#ifdef A\nint f(int a)\n{\n\tif (a) {\n#else\nint f(int b)\n{\n\tif (b) {\n#endif\n\t\treturn 1;\n\t}\n"
        "\treturn 0;\n}\n",
        "#if X\nvoid g(void)\n{\n}\n#elif Y\nvoid g(void)\n{\n\tx();\n}\n#else\nvoid g(void) { }\n#endif\n",
        "#ifdef B\nvoid h(void)\n{\n\th1();\n}\n",    // left open for the next piece
        "#else\nvoid h(void)\n{\n}\n#endif\n",         // which may find no group open
        "void i(int a)\n{\n\tif (a)\n#ifdef C\n\t\ta = 1;\n#else\n\t\ta = 2;\n#endif\n\telse\n\t\ta = 3;\n}\n",
        "int j(int x)\r\n{\r\n\tif (x)\r\n\t\treturn 1;\r\n\telse\r\n\t\treturn 2;\r\n}\r\n",
        "int k(int x)\n{\n\tif (x == 0) {\n\t\treturn 0;\n\t} else if (x == 1) {\n\t\treturn 1;\n"
        "\t} else if (x == 2) {\n\t\treturn 2;\n\t}\n\treturn 3;\n}\n",
        "int l;\t/* the count\n\t\t * of things\n\t\t */\n/* and\n   more */\n",
        "#if 0\n}\n#else\nvoid m(void)\n{\n}\n#endif\n",
        "#endif\n",                                        // with no #if, where none is open
    };
    return pieces;
}

TEST(Segments, AgreeUnderModernAcrossConditionalGroups) {
    std::string mixed;
    std::uint32_t seed = 29;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t r = seed >> 8;
        mixed += r % 4 == 0 ? conditional_pieces()[(r / 4) % conditional_pieces().size()]
                            : clean_pieces()[(r / 4) % (clean_pieces().size() - 1)];
    }
    const std::string guarded = "#ifndef GUARD_H\n#define GUARD_H\n" + mix(30, 300, 0) + "#endif\n";
    // Each group's branches hold many '}' lines and end in a brace of their own, which the
    // line after the #endif closes at another indentation: the warning names the line of
    // the first branch's brace, where the run brings its state back.
    std::string branches;
    for (int i = 0; i < 20; ++i)
        branches += "#ifdef A\n" + mix(31 + i, 8, 0) + "int f(void) {\n#else\n" + mix(51 + i, 8, 1) +
                    "int g(void) {\n#endif\n\treturn 0;\n  }\n";
    // Groups opened on an empty stack whose branches are whole functions: a segment that
    // meets their #else or #endif with an empty stack is taken over.
    std::string balanced;
    for (int i = 0; i < 20; ++i)
        balanced += "#ifdef A\n" + mix(61 + i, 8, 0) + "#elif B\n" + mix(81 + i, 8, 1) + "#else\n" +
                    mix(101 + i, 4, 0) + "#endif\n";
    // Groups opened inside a function whose first branch closes it: at the #else the run
    // goes back to the open brace, which a segment started inside cannot know.
    std::string opened_inside;
    for (int i = 0; i < 20; ++i)
        opened_inside += "int f(void)\n{\n#ifdef A\n}\n" + mix(121 + i, 8, 0) + "#else\n}\n" + mix(141 + i, 8, 0) +
                         "#endif\n";
    // A first branch that leaves a brace open, which a line after the #endif closes at
    // another indentation: the warning names that brace's line, which the #endif brings
    // back, where a segment inside the other branch ends with a brace of its own. The
    // blocks after the #endif end segments, so that one ends between the #endif and the
    // closer.
    const auto clean = [](int pieces, int seed) {
        std::string t;
        for (int i = 0; i < pieces; ++i) t += clean_pieces()[static_cast<std::size_t>(seed + i * 7) % 5];
        return t;
    };
    std::string first_open;
    for (int i = 0; i < 6; ++i) {
        first_open += "#ifdef A\n" + clean(6, i) + "int f(void) {\n#else\n" + clean(10, i + 1) +
                      "int g(void) {\n#endif\n\treturn 0;\n";
        for (int j = 0; j < 8; ++j) first_open += "int h(void)\n{\n\tx();\n}\n";
        first_open += "  }\n" + clean(6, i + 2);
    }
    struct Case {
        const char* name;
        std::string text;
        bool taken_over;  // some segment must be taken over
    };
    const std::vector<Case> cases = {
        {"conditional pieces among clean ones", mixed, false},
        {"a first branch that leaves a brace open", first_open, true},
        {"a header guard around everything", guarded, true},
        {"groups whose branches hold '}' lines", branches + mix(32, 200, 0), true},
        {"groups opened on an empty stack, their branches whole functions", balanced, true},
        {"groups opened inside a function that their first branch closes", opened_inside + mix(39, 200, 0), true},
        {"a group still open at the end", mix(33, 200, 0) + "#ifdef OPEN\n" + mix(34, 200, 0), true},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-q"}, {"-v"}}) {
            SCOPED_TRACE(std::string(c.name) + (options.empty() ? "" : ", " + options[0]));
            MemoryEnvironment env;
            env.files["a.c"] = c.text;
            env.files["b.c"] = mix(35, 100, 3);
            std::vector<std::string> args = {"nc", "--modern"};
            args.insert(args.end(), options.begin(), options.end());
            args.insert(args.end(), {"a.c", "b.c", "a.c"});
            std::uint64_t taken_over = expect_segments_agree(args, env);
            if (c.taken_over && options.empty()) {
                for (int i = 0; i < 20 && taken_over == 0 && !HasFailure(); ++i)
                    taken_over = expect_segments_agree(args, env);
                EXPECT_GT(taken_over, 0u);
            }
            ASSERT_FALSE(HasFailure());
        }
    }
}

// Suppression comments, which a segment's check knows only from its own text: the run's
// taking over must give what the check in one piece gives, where a comment before the
// segment (an ignore-file, an ignore-next-line on the line before its start) suppresses
// reports in it, and where an opener suppressed in a segment is reported after it.
TEST(Segments, AgreeUnderModernWithSuppressionComments) {
    std::string next_lines;
    for (int i = 0; i < 60; ++i)
        next_lines += mix(60 + i, 6, 0) + "}  // nestcheck: ignore-next-line\n  {\n    }\n";
    std::string open_openers;
    for (int i = 0; i < 40; ++i)
        open_openers += mix(70 + i, 6, 0) + (i % 7 == 3 ? "int f(void) {  // nestcheck: ignore=unclosed-at-eof\n" : "");
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"an ignore-file above reports in every segment", "// nestcheck: ignore-file\n" + mix(40, 300, 4, warning_pieces())},
        {"ignore-file of one rule", "/* nestcheck: ignore-file=mismatched-indent */\n" + mix(41, 300, 4, warning_pieces())},
        {"ignore-next-line on the line before a segment's start", next_lines},
        {"openers suppressed in segments, reported at the end", open_openers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryEnvironment env;
        env.files["a.c"] = c.text;
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-q"}, {"--max-messages=0"}}) {
            std::vector<std::string> args = {"nc", "--modern"};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back("a.c");
            expect_segments_agree(args, env);
            ASSERT_FALSE(HasFailure());
        }
    }
}

// Under --modern, missing braces placed by the indentation, whose reports wait for the
// next code line: a segment whose '}' line settles one (or follows one still waiting) is
// not taken over there, and the run's reading on as if the brace were there must agree.
TEST(Segments, AgreeUnderModernWithMissingBraces) {
    const std::vector<std::string> braces = {
        "int mo(int a)\n{\n\tif (a)\n\t\tb();\n\t\tc();\n\t}\n\treturn a;\n}\n",  // a '{' missing
        "int mc(int a)\n{\n\twhile (a) {\n\t\tb();\n\tc();\n\treturn a;\n}\n",      // a '}' missing
        "int me(int a)\n{\n\tif (a) {\n\t\tb();\n\telse {\n\t\tc();\n\t}\n}\n",   // before an else
        "int mw(int a)\n{\n\tif (a) {\n\t\tb();\n\tc();\n\t\td();\n\t}\n}\n",    // misindented
        "int mf(void)\n\treturn 0;\n}\n",                                       // a function's '{'
        "void mp(void)\n{\n\tif (a) {\n\t\tb();\n\tc();\n}\n",                 // settled by a '}' line
        "void ml(int a)\n{\n\tswitch (a) {\n\tcase 1:\n\t\tb();\n\t}\nout:\n\treturn;\n}\n",
        "void mt(int a)\n{\n\tif (a) {\n\t\tb(); }\n\t\tc();\n\t}\n}\n",            // a tail close
        "void mx(int a)\n{\n\tif (a) {\n#ifdef X\n\t\tb();\n#endif\n\t/* c */\n\t\tc(a,\n\td);\n\t}\n}\n",
    };
    std::string crlf;
    for (char c : mix(83, 200, 6, braces)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The brace count goes with the branches of an #if: blocks ended by the indentation in
    // a later branch, valid and not, inside groups of their own and of the whole text, whose
    // #else and #endif a segment meets.
    std::vector<std::string> branches = braces;
    branches.insert(branches.end(), {
        "int bv(int a)\n{\n#ifdef X\n\tif (a) {\n\t\treturn 1;\n\t}\n#else\n\tif (a) {\n\t\tb();\n"
        "\treturn 1;\n}\n#endif\n\treturn 0;\n}\n",  // valid: closed by a '}' indented wrongly
        "int bd(int a)\n{\n#ifdef X\n\tif (a) {\n\t\treturn 1;\n\t}\n#else\n\tif (a) {\n\t\tb();\n"
        "\tc();\n\td();\n#endif\n\treturn 0;\n}\n",  // a '}' deleted in the #else branch
        "int bo(int a)\n{\n#ifdef X\n\tif (a) {\n\t\treturn 1;\n\t}\n#else\n\tif (a)\n\t\tb();\n"
        "\t\treturn 1;\n\t}\n#endif\n\treturn 0;\n}\n",  // a '{' deleted in the #else branch
    });
    const std::string outer = "#ifdef OUTER\n" + mix(85, 150, 4, branches) + "#elif defined(OTHER)\n" +
                              mix(86, 150, 4, branches) + "#else\n" + mix(87, 150, 4, branches) + "#endif\n" +
                              mix(88, 100, 4, branches);
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a few", mix(80, 300, 2, braces)},
        {"half", mix(81, 300, 8, braces)},
        {"all", mix(82, 300, 16, braces)},
        {"line ends of two bytes", crlf},
        {"open at the end", mix(84, 200, 4, braces) + "int z(void)\n{\n\tif (a) {\n\t\tb();\n"},
        {"in the branches of an #if", outer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryEnvironment env;
        env.files["a.c"] = c.text;
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-q"}, {"--format=gnu"}}) {
            std::vector<std::string> args = {"nc", "--modern"};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back("a.c");
            std::uint64_t taken_over = expect_segments_agree(args, env);
            if (std::string(c.name) == "a few" && options.empty()) {
                const std::string text = run_on(args, env, 0).text;
                EXPECT_NE(text.find("*Missing opener { for the } of line"), std::string::npos) << text;
                EXPECT_NE(text.find(": the } of the block opened line"), std::string::npos) << text;
                // As for clean text: tried again until a run takes a segment over.
                for (int i = 0; i < 20 && taken_over == 0 && !HasFailure(); ++i)
                    taken_over = expect_segments_agree(args, env);
                EXPECT_GT(taken_over, 0u);
            }
            ASSERT_FALSE(HasFailure());
        }
    }
}

// Under --modern a stack overflow stops only its file's check: in segments too, the next
// file is checked and the status is 3 at the end.
TEST(Segments, StackOverflowUnderModernStopsOnlyItsFile) {
    MemoryEnvironment env;
    env.files["a.c"] = mix(36, 200, 0) + "void f(void)\n{\n" + std::string(70, '(') + "\n}\n" + mix(37, 100, 0);
    env.files["b.c"] = mix(38, 200, 1);
    const std::vector<std::string> args = {"nc", "--modern", "a.c", "b.c"};
    const Outcome whole = run_on(args, env, 0);
    EXPECT_EQ(whole.status, EXIT_OVERFLOW);
    EXPECT_NE(whole.text.find("Rest of the file not checked."), std::string::npos);
    EXPECT_NE(whole.text.find("b.c"), std::string::npos);
    for (std::size_t segment_bytes : {40, 300}) expect_same(run_on(args, env, 3, segment_bytes), whole);
}

// Random access that fails part way: the segments past the failure cannot be checked,
// and the run ends where reading failed, as in one piece.
class FailingSource : public Source {
public:
    FailingSource(std::string data, std::uint64_t fail_at) : data_(std::move(data)), fail_at_(fail_at) {}
    int next_block(const unsigned char*& data, std::size_t& size) override {
        const long got = read_at(pos_, block_, sizeof block_);
        if (got <= 0) return static_cast<int>(got);
        pos_ += static_cast<std::uint64_t>(got);
        data = block_;
        size = static_cast<std::size_t>(got);
        return 1;
    }
    bool size_now(std::uint64_t& size) override {
        size = data_.size();
        return true;
    }
    long read_at(std::uint64_t offset, unsigned char* buffer, std::size_t capacity) override {
        if (offset >= data_.size()) return 0;
        std::size_t n = std::min<std::size_t>(capacity, data_.size() - offset);
        if (offset + n > fail_at_) {
            if (offset >= fail_at_) return -1;
            n = static_cast<std::size_t>(fail_at_ - offset);
        }
        std::memcpy(buffer, data_.data() + offset, n);
        return static_cast<long>(n);
    }

private:
    std::string data_;
    std::uint64_t fail_at_;
    std::uint64_t pos_ = 0;
    unsigned char block_[100];
};

class FailingEnvironment : public Environment {
public:
    FailingEnvironment(std::string data, std::uint64_t fail_at) : data_(std::move(data)), fail_at_(fail_at) {}
    std::unique_ptr<Source> open_file(const std::string&) override {
        return std::make_unique<FailingSource>(data_, fail_at_);
    }
    std::unique_ptr<Source> open_stdin() override { return open_file(""); }

private:
    std::string data_;
    std::uint64_t fail_at_;
};

TEST(Segments, AReadErrorPartWay) {
    const std::string text = mix(16, 300, 2);
    for (std::uint64_t fail_at : {text.size() / 3, text.size() / 2 + 7, text.size() - 1}) {
        SCOPED_TRACE("failing at " + std::to_string(fail_at) + " of " + std::to_string(text.size()));
        FailingEnvironment whole_env(text, fail_at);
        const Outcome whole = run_with({"nc", "a.c"}, whole_env, 0, 0);
        EXPECT_EQ(whole.status, EXIT_ERRORS);
        for (std::size_t segment_bytes : {40, 500}) {
            FailingEnvironment env(text, fail_at);
            expect_same(run_with({"nc", "a.c"}, env, 3, segment_bytes), whole);
        }
    }
}

}  // namespace
