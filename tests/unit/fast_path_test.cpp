// The fast path against the plain path, one character at a time through the reader: the
// window loop at every alignment of every kind of event, with either classifier, in
// blocks that end anywhere, and near the stack's capacity. Output and status must agree
// byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure/keywords_and_operators.h"
#include "test_support.h"

namespace nestcheck_test {
namespace {

// The window-at-a-time paths at every alignment: long comments whose line starts cross
// window edges or hold '\v', '\f' and '\r', closers found next to their openers, and
// pairs that must not be taken as quiet (across a line, in a condition, at the stack's
// capacity). The plain byte-by-byte path is the reference.
// Snippets for the window-at-a-time paths, each checked on its own so that no snippet's
// messages are hidden by the gate after another's.
std::vector<std::string> window_snippets() {
    std::string comment = "/* lead\n";
    for (int i = 0; i < 40; ++i) {
        comment += std::string(i % 13, ' ') + (i % 3 == 0 ? "\t" : "") + (i % 5 == 0 ? " \t " : "");
        comment += i % 7 == 0 ? "\v * " : i % 11 == 0 ? "\r\n * " : " * ";
        comment += std::string(i * 3 % 50, 'c') + (i % 4 == 0 ? " **/x" : " / * //* /") + "\n";
    }
    comment += "   /*/ inner */\n  */\n";
    return {
        comment,
        "int f(a, b)[i] = g(x[1])(y); if (f(x)) a = b(c); while (g(h(i) = 1)) ;\n",
        "\tx = (\n  a); y = [\n]; if (a) (b); else (c)[d];\n",
        "  z = (a) [b] (c = d) ((e)) [[f]] ({g}) (\"s\") ('c') (/* c */) (//)\n)\n",
        "\t\tif ((a = b)) { (c); }\n    while ((a)) [x];\n",
        "  if (a) b; if(c) d; if\t (e) f; if (\n g) h; ifx (i); if /* c */ (j) k; if\n(l) m;\n",
        "if (a = 1)\n    x;\n  if (b) if (c) d; else e;\n\tif (f)\n{ g; }\n if_(h); if1 (i);\n",
        "if (a) b; else c;\nif (a) b;\n  x;\nif (a) if (b) c; d;\nif (a) { b; }\n else c;\n",
        "if (a) b;/* c */ else d;\nif (a) b;else c;\nif (a) b; e = 1;\nwhile (x) if (y) z; w;\n",
        "if (a) if (b) { c; } else if (d) e; f; }\n\tif (a)\n\t\tb;\n\tc;\n   if (x) { y; } ;;\n",
        "if (a) b; else if (c) d; else e; f;\n if (a) {\n } (g);\n if (a) b; [h];\n",
        "if (a) b; else c; x;\nif (a) b; else { c; } y;\nif (a) if (b) c; else d; else e; z;\n",
        "  if (a)\n    b;\n  else\n    c;\n  d;\n",
        "x /* c */ y; x/* c */if (a) b; /* c */\n\t/* c */ else z;\na; /* c */ while (x) ;\n",
        "/* c *//* d */ /* c */w; /* c */e; q/* c */\n\n  /* c\n */ (x) /* c */{ y; }\n",
        "if (a == b && c != d && e <= f && g >= h) x; while (a === b || c <== d || e = f) y;\n",
        "if (a <= (b = c)) d; if (a != /* c */ b) e; if (a !/* c */= b) f; if (a ==\n= b) g;\n",
        "if (a) b;if (c) d; if (e) f;while (g) h; if (i) { j; }if (k) l;\n  if (m) n;\n  while (o) p;\n",
        "if (a) b; iff; if (c) { d; } wx; if (e)\n  f;\n  if_g;\n  else h;\n",
        "if (a) b;if (c = 1) d; if (e) { f; }while (g = 1) h; if (i) j;\nwhile (k = 1) l;\n",
        "if (a) {\n} else {\n}\nif (a) x; elsewhere; if (a) x; else_y; if (a) b; elwhile (c = 1) d;\n",
        "if (a) b;\n      else c;\n  if (a) {\n    }\n  else\n    d;\nif (a) b; }else c; if (a) { b; }else c;\n",
        "if (a)\n    if (b)\n        c;\nelse\n    d;\nelse e;\n  x; else y; if (a) b; else\tc;\n",
        "if (a) b; else c;else d;\nif (a)\n    x;\n  elsewhere = 1;\nif (a) { x; }\n  else1 = 2;\n",
        "i = a / b; w = c /d; i\n  if (x = 1) y; w\n\twhile (z = 1) ; i/* c */if (q = 1) r; i/x; w//* c */e;\n",
        "  x = a / b;\n  / c;\n  //* c */ if (d = 1) e;\n  a = b //\n  if (f = 1) g; h = i/ / j;\n",
        "while (a = 1) b; while(c = 1) d; while\t (e = 1) f; whilex (g = 1); while\n(h = 1) i;\n",
        "  do { x; } while (y = 1);\n  while /* c */ (z = 1) ;\n  whil (q = 1); while1 (r = 1);\n",
        std::string(62, '(') + "()[]" + std::string(62, ')') + "\n",
        // Line starts between events, made from the masks: indentations with a tab after a
        // blank (measured a byte at a time), empty lines, and closers whose indentation
        // differs from their opener's, so that the messages show every line number and
        // indentation.
        " \t{\n\t \t(a,\n  \t b)\n \t }\n\t \t[\n\n\n \t]\n\t \t}\n",
        "x = (\n\n \t\n\t a) + [1\n \t\t]; y = (b\n  )\n  if (c)\n \t d;\n \telse\n\t e;\n",
        " x; /* unclosed at the end\n  ",
        // Line starts longer than a window, and ones whose blanks and tabs mix across a
        // window's end, so that each goes on from one window into the next.
        "{\n" + std::string(70, ' ') + "(a\n" + std::string(3, '\t') + std::string(66, ' ') + "\t)\n\n" +
            std::string(40, '\n') + "  \t \t  }\n" + std::string(130, ' ') + "x;\n",
        // Lines of every length after an indented one, so that some line end is a window's
        // last byte: the next line's indentation must not take the tab before it.
        [] {
            std::string lines;
            for (int i = 0; i < 64; ++i) lines += "\tx" + std::string(i % 7, 'y') + ";\nif (a) b;\nelse c;\n";
            return lines;
        }(),
    };
}

struct RunResult {
    std::string text;
    int status;
};

// One whole run on a copy of env, so that every path reads the same files.
RunResult run_on_copy(const std::vector<std::string>& args, const MemoryEnvironment& env,
                      RunHooks hooks = RunHooks{}) {
    MemoryEnvironment copy = env;
    StringSink sink;
    const int status = run(args, copy, sink, hooks);
    return {sink.text, status};
}

void expect_same(const RunResult& a, const RunResult& b) {
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.text, b.text);
}

RunHooks plain_path_hooks() {
    RunHooks hooks;
    hooks.plain_path = true;
    return hooks;
}

// Openers and keywords at every depth near the stack's capacity, where a push overflows.
// The classifiers take an 'i' or a 'w' for a keyword candidate only before the bytes of
// their pair sets: every byte after which the look-ahead's twin hands the letter to the
// rules must be one of them, in either profile and whatever is on top.
TEST(FastPath, TheKeywordCandidatesHoldEveryByteTheLookAheadActsOnAfterTheirLetter) {
    Harness h;
    for (bool modern : {false, true}) {
        h.k->options.modern = modern;
        for (NestKind top : {NEST_BOTTOM, NEST_THEN, NEST_IF_COND, NEST_PAREN}) {
            h.reset_file();
            if (top != NEST_BOTTOM) push_entry(h.nest(), top, 0, 1);
            for (unsigned char letter : {'i', 'w'}) {
                for (int next = 0; next < 256; ++next) {
                    const unsigned char word[3] = {letter, static_cast<unsigned char>(next), 'x'};
                    if (skip_word_start(*h.k, word, word + 3) != nullptr) continue;
                    EXPECT_TRUE(keyword_candidate(letter, static_cast<unsigned char>(next)))
                        << letter << " before " << show_char(next) << (modern ? " under --modern" : "");
                }
            }
        }
    }
}

TEST(FastPath, AgreesWithThePlainPathNearTheStackCapacity) {
    for (int depth = 55; depth < 64; ++depth) {
        for (const char* tail : {" if (x) y;", " (a)[b] (c);", " if(x)(y);", "\n  if (x) {", " while (x = 1) y;"}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", tail \"" + show_bytes(tail) + "\"");
            MemoryEnvironment env;
            env.files["t.c"] = std::string(depth, '(') + tail + "\n" + std::string(100, 'x') + "\n";
            const std::vector<std::string> args = {"nc", "-v", "t.c"};
            expect_same(run_on_copy(args, env), run_on_copy(args, env, plain_path_hooks()));
        }
    }
}

TEST(FastPath, AgreesWithThePlainPathAtEveryAlignment) {
    for (const std::string& snippet : window_snippets()) {
      // The gnu format names the column of each report about one character: the same on
      // every path, and across the ends of blocks.
      for (const std::vector<std::string>& opts :
           {std::vector<std::string>{}, {"-v", "-v"}, {"--format=gnu", "--max-messages=0"}}) {
        for (int shift = 0; shift < 64; ++shift) {
            SCOPED_TRACE("snippet \"" + show_bytes(snippet.substr(0, 60)) + "\", shift " + std::to_string(shift) +
                         ", " + std::to_string(opts.size()) + " options");
            MemoryEnvironment env;
            // Twice, so that a window holds the end of one copy and the start of the next.
            env.files["t.c"] = std::string(shift, ' ') + "x;\n" + snippet + "\n" + snippet + "\n" +
                               std::string(70, 'y') + "\n";
            std::vector<std::string> args = {"nc"};
            args.insert(args.end(), opts.begin(), opts.end());
            args.push_back("t.c");
            const RunResult fast = run_on_copy(args, env);
            RunHooks base_isa;  // the window loop built for the base instruction set
            base_isa.sse2_only = true;
            expect_same(run_on_copy(args, env, base_isa), fast);
            expect_same(run_on_copy(args, env, plain_path_hooks()), fast);
            // Blocks longer than a window, ending at every kind of place; each in a place
            // of its own, and all in one buffer.
            for (bool one_buffer : {false, true}) {
                ChunkedEnvironment chunked(env, {97, 130, 66, 200, 71}, one_buffer);
                StringSink split;
                EXPECT_EQ(run(args, chunked, split), fast.status);
                EXPECT_EQ(split.text, fast.text) << (one_buffer ? "one buffer" : "");
            }
            ASSERT_FALSE(HasFailure());
        }
      }
    }
}

// Under --modern: CR LF line ends where the window's masks read the CR as a blank, comment
// closes first on their line or after text with openers at every column (tabs too, and
// openers whose line started in an earlier block), and conditional groups whose #else and
// #endif bring states back in the middle of a look-ahead for an else.
std::vector<std::string> modern_snippets() {
    std::string crlf;
    for (int i = 0; i < 12; ++i) {
        crlf += std::string(i % 5, ' ') + (i % 3 ? "if (a)\r\n" : "x;  \r\n\r\n");
        crlf += std::string(4 + i % 3, ' ') + "f(a,\r\n      b)\r\n" + std::string(i % 4, ' ') + "else\r\n  g();\r\n";
    }
    std::string comments;
    for (int i = 0; i < 30; ++i) {
        const std::string lead(i % 9, i % 2 ? ' ' : '\t');
        comments += lead + std::string(i * 7 % 40, 'x') + (i % 4 ? " " : "\t") + "/* text\n";
        comments += std::string(8 + i % 11, ' ') + (i % 3 ? "* more\n" : "more */\n");
        if (i % 3) comments += std::string(i * 5 % 23, ' ') + (i % 5 ? "*/" : "****/") + "\n";
    }
    // Long comments opened after code and closed at their opener's column or one right of
    // it (or one column further, which is warned), so that the opener's block is gone when
    // the close is judged.
    std::string long_comments;
    for (int i = 0; i < 8; ++i) {
        const int column = 6 + i * 3 + (i % 2 ? 0 : 2);  // of the "/*" after "int n;" and blanks
        long_comments += "int n;" + std::string(static_cast<std::size_t>(column - 6), ' ') + "/* the count\n";
        for (int line = 0; line < 12 + i; ++line) long_comments += std::string(column + 1, ' ') + "* of things\n";
        long_comments += std::string(static_cast<std::size_t>(column + i % 3), ' ') + "*/\n";
    }
    // Suppression comments after the reports of their lines, before the next line, and
    // ones that say nothing known, at every alignment and across the ends of blocks.
    std::string suppressions;
    for (int i = 0; i < 10; ++i) {
        const std::string lead(i % 4, ' ');
        suppressions += lead + "if (a = b) {" + std::string(i % 3, ' ') + (i % 2 ? "// nestcheck: ignore\n" : "/* nestcheck: ignore=mismatched-indent */\n");
        suppressions += lead + "  )  /*" + std::string(i * 7 % 30, ' ') + "nestcheck: ignore-next-line */\n";
        suppressions += lead + "  }\n" + lead + " ( // nestcheck: ignor\n" + lead + "   ) // see nestcheck: ignore\n";
        // Reports of the fast path's own steps: an else bound in place, openers that jump back.
        suppressions += lead + "if (a)\n" + lead + "    x;\n" + lead + (i % 2 ? "  else // nestcheck: ignore\n" : "  else\n");
        suppressions += lead + "    y;\n" + lead + "    if (b) {\n" + lead + (i % 3 ? "  { /* nestcheck: ignore */\n" : "  [ ( /* nestcheck: ignore */\n");
        suppressions += lead + (i % 3 ? "  }\n" : "  ) ]\n") + lead + "    }\n";
    }
    // Missing braces placed by the indentation: a block closed at a line start, whose
    // condition below is then innermost (its '=' an event that the window had not chosen),
    // a '}' whose '{' is missing and one taken back, else and case lines, several lines
    // in a window and lines deeper than the indentations kept.
    static const char closed_at_a_line_start[] = "f(a ^=   if ( {\n ) /?\nf =gv l =\n\0\0\0\0\nf =gv  '\\8'?;); \n \n";
    std::string braces(closed_at_a_line_start, sizeof closed_at_a_line_start - 1);
    for (int i = 0; i < 6; ++i) {
        const std::string lead(i % 3 * 4, ' '), deep(i % 2 ? 4 : 140, ' ');
        braces += lead + "if (a) {\n" + lead + "    b();\n" + lead + "c = (d = e);\n" + lead + "if (a)\n" + lead +
                  "    b();\n" + lead + "    c();\n" + lead + "}\n" + lead + "x; if (q) {\n" + lead + deep + "r;\n" +
                  lead + "else {\n" + lead + "    s;\n" + lead + "    }\n" + lead + "t;\n" + lead +
                  "switch (u) {\n" + lead + "case 1:\n" + lead + "    v;\n" + lead + "}\n" + lead + "w;\n";
    }
    return {
        braces,
        suppressions,
        crlf,
        comments,
        long_comments,
        "if (a) x; else\r\n  y;\r\nif (b)\r\n#ifdef X\r\n  c;\r\n#else\r\n  d;\r\n#endif\r\nelse e;\r\n",
        "#ifdef A\n  if (a) f();\n#else\n  g();\n#endif\n  h(); if (x) {\n#if B\n  } else {\n#elif C\n  } else if (y) {\n"
        "#else\n  }\n#endif\n  z;\n}\n",
        "#ifndef G\n#if 0\n{\n#elifdef D\n(\n#else\n[\n#endif\n)\n#endif\n#else\n#endif\n",
        // Directive lines taken straight from the buffer and ones read as the rules read
        // them: a '/' that opens no comment (a path, a division, in a condition that is then
        // no single 0 or 1), comments and literals, a continuation, CR LF, blanks before
        // the name, a name longer than any looked for, a comment for the blank before it.
        "#if 0/1\n{\n#endif\n#  include <a/b.h>\n#include \"c/d.h\" /* e */\n#define N (a / b) // f\n"
        "#if 0 // g\n(\n#elif 1 / 1\n[\n#else\n#endif\n#if 1\r\n{\r\n#else\r\n(\r\n#endif\r\n"
        "#define M(a) \\\n  (a / 2)\n#define averyveryverylongname 1\n#if/**/0\n)\n#endif\n"
        "#ifdef X\n#else/ \n#endif /\n#\tif 0\n#endif\n#elif\n}\n",
        "x = \"a\\\r\nb\"; if (a)\r\n  x;\r else y;\r\n",
        // Conditions that assign before a comma or by a compound operator, '=' and do at
        // a statement's top (then the braces after them end nothing), closers after text
        // and closers that begin a line, escapes of character constants.
        "while (q = p + 1, q != e) x; if (a = b = c) y; if (x, a = b) z; if (f(a, b = c)) w;\n"
        "if (a += 1) b; if (a -= 1) b; if (a *= 2) b; if (a /= 2) b; if (a %= 3) b; if (a &= m) b;\n"
        "if (a|=m)b; if (a^=m)b; if (a<<=1)b; while (a/=2) ; if (a =\n b) c; if (a = b,\n c) d;\n",
        "if (a) do { b; } while (c); else d;\n if (a) do b; while (c); else d;\nif (a)\n  do\n"
        "    x;\n  while (y);\nelse do {\n} while (z);\nif (a) x = (T){ 1, { 2 } }; else y;\n"
        "if (a) p = (int[]){1}; else if (b) for (;;) { c; } else d; if(a)do if(b)c; while(d);else e;\n"
        "if (a) dox; if (a) d; if (a) do_(); if (a)\ndo{}while(b);if (a) /* c */ do {} while (b); else c;\n",
        "static int t[] = {\n\t{1,\n\t\t2}, {3,\n\t\t4}};\n    f(a,\n        g(b,\n    c));\n"
        "{\n    {   {\n            g();\n      }\t}\n  } }\n   ) ]\n{ {\n    } /* c */ }\n}\n",
        "if (a ||\n    b)\n  g(1);\nc = '\\x26'; d = '\\u00e9'; e = '\\U0001F600'; f = '\\18'; g = '\\u12'; (\n",
        // Reports about a character given back by a look-ahead, under the gnu format's
        // columns: an opener, a closer and a quote on lines whose first word is read ahead
        // (the block may end there), a quote after the look-ahead for an else, and a '}'
        // taken for a missing opener's and found mismatched a line later, after other closers.
        "f()\n{\n    if (x)\n        y;\n    } while (a(b))\n;\n    {\n        x;\n   f(a);\n    }\n"
        "{\n    x;\na) b;\n}\n{\n  ;\nels \"io\n\";\n}\n{\n    x;\n  (b];\n    if (c) d;\n    e;\n  \"f\n\";\n}\n",
    };
}

TEST(FastPath, AgreesWithThePlainPathUnderModernAtEveryAlignment) {
    for (const std::string& snippet : modern_snippets()) {
      for (const char* format : {"--format=classic", "--format=gnu", "-v"}) {
        for (int shift = 0; shift < 64; ++shift) {
            SCOPED_TRACE("snippet \"" + show_bytes(snippet.substr(0, 60)) + "\", shift " + std::to_string(shift) +
                         ", " + format);
            MemoryEnvironment env;
            env.files["t.c"] = std::string(shift, ' ') + "x;\n" + snippet + "\n" + snippet + "\n" +
                               std::string(70, 'y') + "\n";
            // -v: a listing for each report, held or not (as -v comes first, a format is no name).
            const std::vector<std::string> args =
                std::string(format) == "-v" ? std::vector<std::string>{"nc", "-v", "-v", "--modern", "--max-messages=0", "t.c"}
                                            : std::vector<std::string>{"nc", "--modern", format, "--max-messages=0", "t.c"};
            const RunResult fast = run_on_copy(args, env);
            RunHooks base_isa;
            base_isa.sse2_only = true;
            expect_same(run_on_copy(args, env, base_isa), fast);
            expect_same(run_on_copy(args, env, plain_path_hooks()), fast);
            for (bool one_buffer : {false, true}) {
                ChunkedEnvironment chunked(env, {97, 130, 66, 200, 71, 13}, one_buffer);
                StringSink split;
                EXPECT_EQ(run(args, chunked, split), fast.status);
                EXPECT_EQ(split.text, fast.text) << (one_buffer ? "one buffer" : "");
            }
            ASSERT_FALSE(HasFailure());
        }
      }
    }
}

}  // namespace
}  // namespace nestcheck_test
