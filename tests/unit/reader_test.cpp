// The character reader: what next_char returns for each kind of input, with the line
// number and indentation it leaves behind at every result, the comment checks, and the
// pending pushed-back characters shared by next_char and read_raw.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace nestcheck_test {
namespace {

// END lies outside 0..255, so a data byte of 255 and the end of input stay apart; the rows with
// byte 255 depend on that.
constexpr int NL = '\n';
constexpr int SP = ' ';
constexpr int END = -1;

// One expected result of next_char and the position left once it has returned. For a line start
// that is already the new line: "a\n  " gives {NL, 2, 2}, the 2 blanks counted before NL comes
// back.
struct Step {
    int c;
    Num line;
    Num indent;
};

struct ReaderCase {
    // Becomes part of the gtest test name, so it must be unique in the table and hold just
    // letters, digits and underscores.
    const char* name;
    std::string input;
    std::vector<Step> steps;  // every next_char result up to and including the first END
    std::string output;       // what the comment checks print (no file name)
};

// Builds input from byte values, because a string literal turned into std::string would stop at
// the first NUL. Values above 127, such as 200, are narrowed to char here and must come back from
// next_char as 200, not as a negative number.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// The table is a function static: it is built on the first call, whenever gtest asks for the
// parameters, and stays in place until the program ends. The parameters keep pointers to its rows,
// so it must not be copied or changed after that call.
const std::vector<ReaderCase>& reader_cases() {
    static const std::vector<ReaderCase> cases = {
        // Line-start marks and indentation.
        {"EmptyInputGivesOneLineStartThenEnd", "", {{NL, 1, 0}, {END, 1, 0}}, ""},
        {"LeadingBlanksAreTheFirstLinesIndent", "  x", {{NL, 1, 2}, {'x', 1, 2}, {END, 1, 2}}, ""},
        {"EmptyLinesFoldIntoOneLineStart", "\n\n\tx", {{NL, 3, 8}, {'x', 3, 8}, {END, 3, 8}}, ""},
        {"ThreeBlanksAndATabReachColumnEight", "   \tx", {{NL, 1, 8}, {'x', 1, 8}, {END, 1, 8}}, ""},
        {"TabBlankTabReachesColumnSixteen", "\t \tx", {{NL, 1, 16}, {'x', 1, 16}, {END, 1, 16}}, ""},
        {"EightBlanksAndATabReachSixteen", "        \tx", {{NL, 1, 16}, {'x', 1, 16}, {END, 1, 16}}, ""},
        {"TrailingBlanksBeforeLineEndGiveNothing", "a  \t \nb",
         {{NL, 1, 0}, {'a', 1, 0}, {NL, 2, 0}, {'b', 2, 0}, {END, 2, 0}}, ""},
        {"LinesOfBlanksFoldIntoTheNextLineStart", "a\n  \n\t\n   b",
         {{NL, 1, 0}, {'a', 1, 0}, {NL, 4, 3}, {'b', 4, 3}, {END, 4, 3}}, ""},
        {"BlanksInsideALineDoNotChangeIndent", "  a\t\t b",
         {{NL, 1, 2}, {'a', 1, 2}, {SP, 1, 2}, {'b', 1, 2}, {END, 1, 2}}, ""},
        {"BlankRunAtEndOfInput", "a  ", {{NL, 1, 0}, {'a', 1, 0}, {SP, 1, 0}, {END, 1, 0}}, ""},
        {"LineStartAtEndOfInputKeepsItsIndent", "a\n  ", {{NL, 1, 0}, {'a', 1, 0}, {NL, 2, 2}, {END, 2, 2}}, ""},
        {"BlanksThenLineEndAtTheStart", "  \nx", {{NL, 2, 0}, {'x', 2, 0}, {END, 2, 0}}, ""},

        // Comments read as one blank.
        {"CommentIsOneBlankBetweenBlankRuns", "a /* c */ b",
         {{NL, 1, 0}, {'a', 1, 0}, {SP, 1, 0}, {SP, 1, 0}, {SP, 1, 0}, {'b', 1, 0}, {END, 1, 0}}, ""},
        {"EmptyCommentAndStarredClose", "a/**/b/***/c",
         {{NL, 1, 0}, {'a', 1, 0}, {SP, 1, 0}, {'b', 1, 0}, {SP, 1, 0}, {'c', 1, 0}, {END, 1, 0}}, ""},
        {"SlashStarSlashDoesNotClose", "a/*/ x */b",
         {{NL, 1, 0}, {'a', 1, 0}, {SP, 1, 0}, {'b', 1, 0}, {END, 1, 0}}, ""},
        {"CommentAcrossLinesGivesNoLineStart", "x /* a\n */ y",
         {{NL, 1, 0}, {'x', 1, 0}, {SP, 1, 0}, {SP, 2, 1}, {SP, 2, 1}, {'y', 2, 1}, {END, 2, 1}}, ""},
        {"CommentCloseIndentedOneMoreIsAccepted", "  x /*\n   */y",
         {{NL, 1, 2}, {'x', 1, 2}, {SP, 1, 2}, {SP, 2, 3}, {'y', 2, 3}, {END, 2, 3}}, ""},
        {"CommentCloseIndentedTwoMoreWarns", "x /*\n  */y",
         {{NL, 1, 0}, {'x', 1, 0}, {SP, 1, 0}, {SP, 2, 2}, {'y', 2, 2}, {END, 2, 2}},
         "Indent of comment close doesn't match open: lines 1, 2, indents 0, 2\n"},
        {"CommentCloseIndentedLessWarns", "  x /*\n*/y",
         {{NL, 1, 2}, {'x', 1, 2}, {SP, 1, 2}, {SP, 2, 0}, {'y', 2, 0}, {END, 2, 0}},
         "Indent of comment close doesn't match open: lines 1, 2, indents 2, 0\n"},
        {"CarriageReturnInCommentLineStartIsPassedOver", "x /*\n\r  */y",
         {{NL, 1, 0}, {'x', 1, 0}, {SP, 1, 0}, {SP, 2, 2}, {'y', 2, 2}, {END, 2, 2}},
         "Indent of comment close doesn't match open: lines 1, 2, indents 0, 2\n"},
        {"FormFeedAndVerticalTabInCommentLineStart", "x /*\n\f\v\t*/y",
         {{NL, 1, 0}, {'x', 1, 0}, {SP, 1, 0}, {SP, 2, 8}, {'y', 2, 8}, {END, 2, 8}},
         "Indent of comment close doesn't match open: lines 1, 2, indents 0, 8\n"},
        {"CommentLinesAreAllCounted", "/*\n\n \n*/x",
         {{SP, 4, 0}, {NL, 4, 0}, {'x', 4, 0}, {END, 4, 0}}, ""},
        {"HighByteEndsCommentLineStart", bytes({'/', '*', '\n', ' ', 200, ' ', '*', '/', 'x'}),
         {{SP, 2, 1}, {NL, 2, 1}, {'x', 2, 1}, {END, 2, 1}}, ""},
        {"NestedOpenerWarnsAndFirstCloseEndsComment", "a /* /* */ */",
         {{NL, 1, 0}, {'a', 1, 0}, {SP, 1, 0}, {SP, 1, 0}, {SP, 1, 0}, {'*', 1, 0}, {'/', 1, 0}, {END, 1, 0}},
         "Nested comment: line 1, indent 0.  First open: line 1, indent 0\n"},
        {"NestedOpenerOnALaterLine", "x\n  /* a\n    /* b */",
         {{NL, 1, 0}, {'x', 1, 0}, {NL, 2, 2}, {SP, 3, 4}, {END, 3, 4}},
         "Nested comment: line 3, indent 4.  First open: line 2, indent 2\n"
         "Indent of comment close doesn't match open: lines 2, 3, indents 2, 4\n"},
        {"UnclosedCommentIsReportedAsForced", "x\n/* abc\n",
         {{NL, 1, 0}, {'x', 1, 0}, {NL, 2, 0}, {SP, 3, 0}, {END, 3, 0}},
         "*Comment opened line 2 unclosed by end of file.\n"},
        {"UnclosedCommentAfterSlashStarSlash", "/*/x",
         {{SP, 1, 0}, {NL, 1, 0}, {END, 1, 0}},
         "*Comment opened line 1 unclosed by end of file.\n"},
        {"UnclosedCommentEndingInStar", "a /*  *",
         {{NL, 1, 0}, {'a', 1, 0}, {SP, 1, 0}, {SP, 1, 0}, {END, 1, 0}},
         "*Comment opened line 1 unclosed by end of file.\n"},

        // Slashes that open no comment.
        {"SlashThenLineEnd", "x/\ny", {{NL, 1, 0}, {'x', 1, 0}, {'/', 1, 0}, {NL, 2, 0}, {'y', 2, 0}, {END, 2, 0}}, ""},
        {"TwoSlashesAreCode", "a //b",
         {{NL, 1, 0}, {'a', 1, 0}, {SP, 1, 0}, {'/', 1, 0}, {'/', 1, 0}, {'b', 1, 0}, {END, 1, 0}}, ""},
        {"SlashAtEndOfInput", "a/", {{NL, 1, 0}, {'a', 1, 0}, {'/', 1, 0}, {END, 1, 0}}, ""},

        // The first line of the input.
        {"InputBeginningWithACommentGivesItsBlankFirst", "/* c */x",
         {{SP, 1, 0}, {NL, 1, 0}, {'x', 1, 0}, {END, 1, 0}}, ""},
        {"InputBeginningWithSlash", "/x", {{'/', 1, 0}, {NL, 1, 0}, {'x', 1, 0}, {END, 1, 0}}, ""},
        {"InputBeginningWithTwoSlashes", "//x", {{'/', 1, 0}, {'/', 1, 0}, {NL, 1, 0}, {'x', 1, 0}, {END, 1, 0}}, ""},
        {"InputBeginningWithBlanksThenComment", "  /* c */x",
         {{NL, 1, 2}, {SP, 1, 2}, {'x', 1, 2}, {END, 1, 2}}, ""},
        {"BlankAfterLeadingCommentIsTheFirstLinesIndent", "/* */ x",
         {{SP, 1, 0}, {NL, 1, 1}, {'x', 1, 1}, {END, 1, 1}}, ""},
        {"LineEndAfterLeadingComment", "/* */\nx", {{SP, 1, 0}, {NL, 2, 0}, {'x', 2, 0}, {END, 2, 0}}, ""},
        {"LeadingCommentCloseIndentAddsToFirstLine", "/* a\n  */  x",
         {{SP, 2, 2}, {NL, 2, 4}, {'x', 2, 4}, {END, 2, 4}},
         "Indent of comment close doesn't match open: lines 1, 2, indents 0, 2\n"},
        {"OnlyAComment", "/* c */", {{SP, 1, 0}, {NL, 1, 0}, {END, 1, 0}}, ""},
        {"LeadingUnclosedCommentStillGivesTheLineStart", "/* c",
         {{SP, 1, 0}, {NL, 1, 0}, {END, 1, 0}},
         "*Comment opened line 1 unclosed by end of file.\n"},

        // Carriage returns, form feeds and other bytes of no class.
        {"CarriageReturnLineFeedEnds", "a\r\nb",
         {{NL, 1, 0}, {'a', 1, 0}, {'\r', 1, 0}, {NL, 2, 0}, {'b', 2, 0}, {END, 2, 0}}, ""},
        {"BlankLineEndingInCarriageReturn", "x\n  \r\ny",
         {{NL, 1, 0}, {'x', 1, 0}, {NL, 2, 2}, {'\r', 2, 2}, {NL, 3, 0}, {'y', 3, 0}, {END, 3, 0}}, ""},
        {"CarriageReturnEndsTheFirstLineStart", "\r\n",
         {{NL, 1, 0}, {'\r', 1, 0}, {NL, 2, 0}, {END, 2, 0}}, ""},
        {"BlanksThenCarriageReturnAreARun", "a \rb",
         {{NL, 1, 0}, {'a', 1, 0}, {SP, 1, 0}, {'\r', 1, 0}, {'b', 1, 0}, {END, 1, 0}}, ""},
        {"FormFeedAloneOnALine", "x\n\f\ny",
         {{NL, 1, 0}, {'x', 1, 0}, {NL, 2, 0}, {'\f', 2, 0}, {NL, 3, 0}, {'y', 3, 0}, {END, 3, 0}}, ""},
        {"VerticalTabIsAnOrdinaryCharacterInCode", "\v \v",
         {{NL, 1, 0}, {'\v', 1, 0}, {SP, 1, 0}, {'\v', 1, 0}, {END, 1, 0}}, ""},
        {"HighBytesAndNulAreReturnedAsThemselves", bytes({200, 255, 0, 128, 26}),
         {{NL, 1, 0}, {200, 1, 0}, {255, 1, 0}, {0, 1, 0}, {128, 1, 0}, {26, 1, 0}, {END, 1, 0}}, ""},
        {"ByteTwoFiftyFiveAfterBlanks", bytes({'a', '\t', 255, '\n', ' ', 255}),
         {{NL, 1, 0}, {'a', 1, 0}, {SP, 1, 0}, {255, 1, 0}, {NL, 2, 1}, {255, 2, 1}, {END, 2, 1}}, ""},
        {"NulInsideACommentIsSkipped", bytes({'a', '/', '*', 0, 255, '*', '/', 'b'}),
         {{NL, 1, 0}, {'a', 1, 0}, {SP, 1, 0}, {'b', 1, 0}, {END, 1, 0}}, ""},
    };
    return cases;
}

// Refers to a row without owning it. With one_byte_blocks each byte arrives in a block of its own,
// so every look-ahead, as after '/' or a blank, has to cross a block boundary.
struct ReaderCaseParam {
    const ReaderCase* c;
    bool one_byte_blocks;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the type.
// Without it a failure would show the raw bytes of the struct, a pointer among them.
void PrintTo(const ReaderCaseParam& p, std::ostream* os) {
    *os << p.c->name << (p.one_byte_blocks ? " (one byte per block)" : "");
}

// Holds no state: each test makes its own Harness, so nothing pending or counted carries over from
// one row to the next.
class ReaderSequence : public ::testing::TestWithParam<ReaderCaseParam> {};

TEST_P(ReaderSequence, ResultsLinesAndIndents) {
    const ReaderCase& rc = *GetParam().c;
    Harness h;
    h.start(rc.input, GetParam().one_byte_blocks);
    SCOPED_TRACE("input \"" + show_bytes(rc.input) + "\"");
    for (std::size_t i = 0; i < rc.steps.size(); ++i) {
        const Step& want = rc.steps[i];
        int got = next_char(*h.k);
        SCOPED_TRACE("result " + std::to_string(i));
        // A wrong character ends the test, since the steps after it would be compared out of
        // place. A wrong line or indent lets the loop go on, so that all bad positions are shown
        // together.
        ASSERT_EQ(show_char(got), show_char(want.c));
        EXPECT_EQ(h.fs().cur_line, want.line);
        EXPECT_EQ(h.fs().cur_indent, want.indent);
    }
    // End of input stays: every further call gives it again, position unchanged.
    const Step& last = rc.steps.back();
    // The two ways of reading take turns, so neither may bring the input back to life for the
    // other or move the position.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(next_char(*h.k), END);
        EXPECT_EQ(read_raw(*h.k), END);
        EXPECT_EQ(h.fs().cur_line, last.line);
        EXPECT_EQ(h.fs().cur_indent, last.indent);
    }
    // Compared after the end has been reached, because the report of an unclosed comment is
    // printed when the input runs out inside it.
    EXPECT_EQ(h.output(), rc.output);
    // Holds for every row, even for "a\n  ", where the last result before END is a line start.
    EXPECT_FALSE(h.fs().at_line_start);
}

// Each row is run twice, in one block and in blocks of one byte, against the same expected steps.
// The loop variable must stay a reference: the address of a copy would dangle.
std::vector<ReaderCaseParam> reader_params() {
    std::vector<ReaderCaseParam> v;
    for (const ReaderCase& c : reader_cases()) {
        v.push_back({&c, false});
        v.push_back({&c, true});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderSequence, ::testing::ValuesIn(reader_params()),
                         [](const ::testing::TestParamInfo<ReaderCaseParam>& info) {
                             // The suffix keeps the two runs of a row apart, as gtest refuses two
                             // tests with the same name.
                             return std::string(info.param.c->name) +
                                    (info.param.one_byte_blocks ? "_OneByteBlocks" : "_OneBlock");
                         });

// The comment checks report through the gate: its prefix, its limits, its refusals.
TEST(CommentDiagnostics, CarryTheGatePrefixWithAFileName) {
    Harness h;
    // One comment for each report: the first holds a second opener, the second opens at indent 1
    // and closes at 3 where at most 2 is accepted, the third is cut off by the end of the input.
    h.start("x /* /* */\n /*\n   */ /* open");
    h.set_file_name("f.c");
    // The reports are printed as next_char passes over the comments, so the input is read to its
    // end before the output is compared.
    while (next_char(*h.k) != END) {
    }
    EXPECT_EQ(h.output(),
              "f.c: Nested comment: line 1, indent 0.  First open: line 1, indent 0\n"
              "f.c: Indent of comment close doesn't match open: lines 2, 3, indents 1, 3\n"
              "f.c: *Comment opened line 3 unclosed by end of file.\n");
    EXPECT_TRUE(h.fs().had_warning);
    EXPECT_TRUE(h.fs().had_error);
    // The nested opener and the badly indented close count as warnings; the unclosed comment is
    // the one error.
    EXPECT_EQ(h.fs().warning_count, 2);
    EXPECT_EQ(h.fs().error_count, 1);
}

TEST(CommentDiagnostics, WarningsOffPrintsOnlyTheForcedReport) {
    Harness h;
    h.k->options.warnings_off = true;
    // Two faults that warn, a nested opener and a close at indent 3 for an opening at 0, and then
    // a comment left open.
    h.start("/* /* */\n/*\n   */ /* open");
    while (next_char(*h.k) != END) {
    }
    EXPECT_EQ(h.output(), "*Comment opened line 3 unclosed by end of file.\n");
    EXPECT_TRUE(h.fs().had_warning);
    // The two unprinted warnings are still recorded: had_warning is set, and the count goes down
    // by one for each, to -2, instead of up.
    EXPECT_EQ(h.fs().warning_count, -2);
}

TEST(CommentDiagnostics, TenNestedOpenersGiveNineWarningsAndTheNotice) {
    Harness h;
    std::string input = "/*";
    // Twelve openers inside the first comment, more than the limit lets through, so the output
    // also shows that nothing is printed after the notice.
    for (int i = 0; i < 12; ++i) input += " /*";
    input += " */";
    h.start(input);
    // The input begins with the comment, so its blank comes before the first line start. This one
    // call reads the whole comment and gives all the warnings.
    EXPECT_EQ(next_char(*h.k), SP);
    std::string want;
    for (int i = 0; i < 9; ++i) want += "Nested comment: line 1, indent 0.  First open: line 1, indent 0\n";
    want += "Further warning messages being suppressed.\n";
    EXPECT_EQ(h.output(), want);
    // Once the limit is passed the count is negative, so it no longer tells how many warnings
    // there were.
    EXPECT_EQ(h.fs().warning_count, -1);
}

TEST(CommentDiagnostics, RefusedWhileTheLineIsSuppressed) {
    Harness h;
    // Holds all three faults: a nested opener, a close at indent 3 for an opening at 0, and an
    // unclosed comment. The line end is inside a comment, so the flag set below stays up through
    // all of them.
    h.start("a /* /* x\n   */ /* open");
    ASSERT_EQ(next_char(*h.k), NL);
    // Set after the first line start has been read, as a line start read in code would clear it.
    h.fs().line_suppressed = true;
    while (next_char(*h.k) != END) {
    }
    // Suppression is stronger than warnings_off: the unclosed comment goes unprinted too, and
    // neither the flags nor the counts record anything.
    EXPECT_EQ(h.output(), "");
    EXPECT_FALSE(h.fs().had_warning);
    EXPECT_FALSE(h.fs().had_error);
    EXPECT_EQ(h.fs().warning_count, 0);
    EXPECT_EQ(h.fs().error_count, 0);
}

// line_suppressed: only a line end read in code clears it.
TEST(LineSuppression, ClearedByALineEndInCodeNotInsideAComment) {
    Harness h;
    h.start("a /* x\n   y */ b\nc \nd");
    ASSERT_EQ(next_char(*h.k), NL);
    h.fs().line_suppressed = true;
    EXPECT_EQ(next_char(*h.k), 'a');
    EXPECT_EQ(next_char(*h.k), SP);
    // The comment runs over a line end and closes badly indented: the warning is refused.
    EXPECT_EQ(next_char(*h.k), SP);
    EXPECT_EQ(h.fs().cur_line, 2);
    EXPECT_EQ(h.fs().cur_indent, 3);
    EXPECT_TRUE(h.fs().line_suppressed);
    EXPECT_EQ(next_char(*h.k), SP);
    EXPECT_EQ(next_char(*h.k), 'b');
    EXPECT_TRUE(h.fs().line_suppressed);
    EXPECT_EQ(next_char(*h.k), NL);
    EXPECT_EQ(h.fs().cur_line, 3);
    EXPECT_FALSE(h.fs().line_suppressed);
    EXPECT_EQ(next_char(*h.k), 'c');
    // A line end after blanks clears it as well.
    h.fs().line_suppressed = true;
    // The blank after 'c' belongs to the line end and gives no SP of its own, so NL is the very
    // next result.
    EXPECT_EQ(next_char(*h.k), NL);
    EXPECT_EQ(h.fs().cur_line, 4);
    EXPECT_FALSE(h.fs().line_suppressed);
    EXPECT_EQ(h.output(), "");
    EXPECT_FALSE(h.fs().had_warning);
}

// read_raw hands over a line end as a plain character: the flag stays up and the line number stays
// 1. Code that reads this way must see to both itself, or push the line end back for next_char.
TEST(LineSuppression, NotClearedByARawLineEnd) {
    Harness h;
    h.start("a\nb");
    ASSERT_EQ(next_char(*h.k), NL);
    h.fs().line_suppressed = true;
    EXPECT_EQ(read_raw(*h.k), 'a');
    EXPECT_EQ(read_raw(*h.k), NL);
    EXPECT_TRUE(h.fs().line_suppressed);
    EXPECT_EQ(h.fs().cur_line, 1);
}

// Pending pushed-back characters.
TEST(PushBack, ThreePendingComeBackLastPushedFirst) {
    Harness h;
    h.start("xyz");
    // The first line start reads 'x' ahead and leaves it pending.
    ASSERT_EQ(next_char(*h.k), NL);
    // With the 'x' left by the line start this makes three pending: 'x', 'a', ' ', the last on
    // top. Reading the blank run takes ' ', looks at 'a' to find the end of the run and has to put
    // it back above 'x'.
    push_back(*h.k, 'a');
    push_back(*h.k, SP);
    // ' ' starts a run of blanks that ends at the pending 'a'.
    EXPECT_EQ(next_char(*h.k), SP);
    EXPECT_EQ(next_char(*h.k), 'a');
    EXPECT_EQ(next_char(*h.k), 'x');
    EXPECT_EQ(next_char(*h.k), 'y');
    push_back(*h.k, '1');
    push_back(*h.k, '2');
    push_back(*h.k, '3');
    // 'z' has not been read from the input yet, so it comes after all three pending characters.
    EXPECT_EQ(read_raw(*h.k), '3');
    EXPECT_EQ(read_raw(*h.k), '2');
    EXPECT_EQ(read_raw(*h.k), '1');
    EXPECT_EQ(read_raw(*h.k), 'z');
    EXPECT_EQ(read_raw(*h.k), END);
}

TEST(PushBack, ThreePendingThroughNextChar) {
    Harness h;
    h.start("q");
    ASSERT_EQ(next_char(*h.k), NL);
    ASSERT_EQ(next_char(*h.k), 'q');
    // Pushed in reverse, so that they read back as a, b, c.
    push_back(*h.k, 'c');
    push_back(*h.k, 'b');
    push_back(*h.k, 'a');
    EXPECT_EQ(next_char(*h.k), 'a');
    EXPECT_EQ(next_char(*h.k), 'b');
    EXPECT_EQ(next_char(*h.k), 'c');
    EXPECT_EQ(next_char(*h.k), END);
}

TEST(PushBack, EndOfInputIsIgnored) {
    Harness h;
    h.start("ab");
    ASSERT_EQ(next_char(*h.k), NL);
    // Must not be stored: a pending -1 above the 'a' would look like an end of input while "ab" is
    // still unread.
    push_back(*h.k, END);
    EXPECT_EQ(read_raw(*h.k), 'a');
    push_back(*h.k, 'q');
    push_back(*h.k, END);
    EXPECT_EQ(read_raw(*h.k), 'q');
    EXPECT_EQ(read_raw(*h.k), 'b');
    EXPECT_EQ(read_raw(*h.k), END);
    // After the real end the push is ignored as well, and the end is simply given again.
    push_back(*h.k, END);
    EXPECT_EQ(read_raw(*h.k), END);
}

TEST(PushBack, PendingCharactersComeBeforeThePermanentEnd) {
    Harness h;
    h.start("a");
    ASSERT_EQ(next_char(*h.k), NL);
    ASSERT_EQ(next_char(*h.k), 'a');
    ASSERT_EQ(next_char(*h.k), END);
    // Characters can be pushed back even after the end was returned, and come first. The 255 has
    // to return as 255; held as a signed char it would be -1 and pass for END.
    push_back(*h.k, 255);
    push_back(*h.k, 'x');
    EXPECT_EQ(next_char(*h.k), 'x');
    EXPECT_EQ(next_char(*h.k), 255);
    EXPECT_EQ(next_char(*h.k), END);
    EXPECT_EQ(read_raw(*h.k), END);
}

TEST(PushBack, ReturnedLineStartGoesBackAsABlankAndIsNotCountedAgain) {
    Harness h;
    h.start("x\n  y");
    ASSERT_EQ(next_char(*h.k), NL);
    ASSERT_EQ(next_char(*h.k), 'x');
    ASSERT_EQ(next_char(*h.k), NL);
    ASSERT_EQ(h.fs().cur_line, 2);
    ASSERT_EQ(h.fs().cur_indent, 2);
    // The line end was counted when it was read, taking the line to 2. Going back as '\n' it would
    // be counted a second time, so push_back_char puts back a blank in its place.
    push_back_char(*h.k, NL);
    // The pending 'y' (read ahead by the line start) is under the blank.
    EXPECT_EQ(read_raw(*h.k), SP);
    // The blank returns as an ordinary SP in the middle of a line, so the indent stays 2 and does
    // not grow to 3.
    push_back(*h.k, SP);
    EXPECT_EQ(next_char(*h.k), SP);
    EXPECT_EQ(h.fs().cur_line, 2);
    EXPECT_EQ(h.fs().cur_indent, 2);
    EXPECT_EQ(next_char(*h.k), 'y');
    // Characters other than a line start go back as they are.
    push_back_char(*h.k, 'y');
    EXPECT_EQ(read_raw(*h.k), 'y');
}

TEST(PushBack, RawLineEndPushedBackIsCountedByNextChar) {
    Harness h;
    h.start("a\nb");
    ASSERT_EQ(next_char(*h.k), NL);
    EXPECT_EQ(read_raw(*h.k), 'a');  // the character the line start left pending
    EXPECT_EQ(read_raw(*h.k), NL);
    EXPECT_EQ(h.fs().cur_line, 1);   // read_raw counts nothing
    // Unlike a line start from next_char, this line end has not been counted, so it goes back
    // unchanged with push_back and next_char moves the line from 1 to 2.
    push_back(*h.k, NL);
    EXPECT_EQ(next_char(*h.k), NL);
    EXPECT_EQ(h.fs().cur_line, 2);
    EXPECT_EQ(h.fs().cur_indent, 0);
    EXPECT_EQ(next_char(*h.k), 'b');
}

TEST(PushBack, ReadRawSeesPendingBeforeNewBytesAndChangesNothing) {
    Harness h;
    h.start("ab /*c");
    ASSERT_EQ(next_char(*h.k), NL);
    // Lands on top of the pending 'a'. read_raw gives the tab itself, where next_char would turn a
    // run of blanks into SP.
    push_back(*h.k, '\t');
    EXPECT_EQ(read_raw(*h.k), '\t');
    EXPECT_EQ(read_raw(*h.k), 'a');
    EXPECT_EQ(read_raw(*h.k), 'b');
    EXPECT_EQ(read_raw(*h.k), SP);
    EXPECT_EQ(read_raw(*h.k), '/');
    EXPECT_EQ(read_raw(*h.k), '*');
    EXPECT_EQ(read_raw(*h.k), 'c');
    EXPECT_EQ(read_raw(*h.k), END);
    EXPECT_EQ(h.fs().cur_line, 1);
    EXPECT_EQ(h.fs().cur_indent, 0);
    EXPECT_EQ(h.output(), "");
}

TEST(PushBack, NewInputStartsWithNothingPending) {
    Harness h;
    h.start("a");
    ASSERT_EQ(next_char(*h.k), NL);  // leaves 'a' pending
    push_back(*h.k, 'z');
    // Both pending characters, 'a' and 'z', belong to the first input. Starting the second must
    // drop them and give a new line start, or they would be read as part of "b".
    h.start("b");
    EXPECT_EQ(next_char(*h.k), NL);
    EXPECT_EQ(next_char(*h.k), 'b');
    EXPECT_EQ(next_char(*h.k), END);
}

TEST(PushBack, PushedBackSlashAndStarOpenAComment) {
    // The characters need not be the ones read: a pending '/' then '*' is an opener.
    Harness h;
    // The input holds a closer but no opener; the opener is made from pushed-back characters, '*'
    // first so that '/' is read before it.
    h.start("x */y");
    ASSERT_EQ(next_char(*h.k), NL);
    ASSERT_EQ(next_char(*h.k), 'x');
    push_back(*h.k, '*');
    push_back(*h.k, '/');
    EXPECT_EQ(next_char(*h.k), SP);  // the comment " */"
    EXPECT_EQ(next_char(*h.k), 'y');
    EXPECT_EQ(h.output(), "");
}

// End of input from the source side.
TEST(EndOfInput, IsPermanentEvenIfTheSourceWouldGoOn) {
    Harness h;
    // The source would hand out more bytes if asked again after its end.
    h.start_with(std::make_unique<ScriptedSource>(std::vector<std::string>{"a"}, 0));
    EXPECT_EQ(next_char(*h.k), NL);
    EXPECT_EQ(next_char(*h.k), 'a');
    // The reader has to remember the end itself and not ask the source again, whichever of the two
    // calls is made.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(next_char(*h.k), END);
        EXPECT_EQ(read_raw(*h.k), END);
    }
}

TEST(EndOfInput, AFailedReadEndsTheInputWithoutAMessage) {
    Harness h;
    // The opener is split between the two blocks, '/' ending the first and '*' beginning the
    // second, and the failed read comes while the comment is open.
    h.start_with(std::make_unique<ScriptedSource>(std::vector<std::string>{"a /", "* x"}, -1));
    EXPECT_EQ(next_char(*h.k), NL);
    EXPECT_EQ(next_char(*h.k), 'a');
    EXPECT_EQ(next_char(*h.k), SP);
    EXPECT_EQ(next_char(*h.k), SP);  // the comment, cut off by the failed read
    for (int i = 0; i < 3; ++i) EXPECT_EQ(next_char(*h.k), END);
    // The failure is treated as the end of the input, so the open comment is reported as usual and
    // the read error itself adds no line.
    EXPECT_EQ(h.output(), "*Comment opened line 1 unclosed by end of file.\n");
}

TEST(CharacterClasses, MembersAndNonMembers) {
    // Runs over END as well as every byte value: -1 must belong to no class, and neither may the
    // bytes from 128 up, whatever the locale.
    for (int c = -1; c <= 255; ++c) {
        // The underscore counts as a letter, as in C identifiers.
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        EXPECT_EQ(is_letter(c), letter) << c;
        EXPECT_EQ(is_digit(c), digit) << c;
        EXPECT_EQ(is_space_class(c), space) << c;
    }
}

// The next stop is the next multiple of 8 strictly after the column, so a tab at column 8 goes to
// 16 and does not stay.
TEST(CharacterClasses, TabStops) {
    EXPECT_EQ(next_tab_stop(0), 8);
    EXPECT_EQ(next_tab_stop(3), 8);
    EXPECT_EQ(next_tab_stop(7), 8);
    EXPECT_EQ(next_tab_stop(8), 16);
    EXPECT_EQ(next_tab_stop(9), 16);
    // Past the largest signed 32-bit value, 2147483647, so a signed 32-bit type in the arithmetic
    // would show here.
    EXPECT_EQ(next_tab_stop(4000000000), 4000000008);
}

// A very long first line of blanks: indentation is not limited to 16 bits.
TEST(Indentation, WideIndentationIsKeptExactly) {
    Harness h;
    std::string input(40000, ' ');
    input += "\t\tx";
    h.start(input);
    EXPECT_EQ(next_char(*h.k), NL);
    // 40000 is a multiple of 8, so the two tabs lead to 40008 and then 40016, more than the 32767
    // that a signed 16-bit number holds.
    EXPECT_EQ(h.fs().cur_indent, 40016);
    EXPECT_EQ(next_char(*h.k), 'x');
}

// Block boundaries: the same bytes handed out in one block, one byte per block or in
// uneven blocks give the same whole-run output and status.
const std::vector<std::string>& tricky_inputs() {
    // The inputs put sequences of several characters, such as comment marks, escapes, "==" and
    // "\r\n", where a block may end in the middle of them. The piece with a NUL is given its
    // length of 4, as the literal would otherwise end at that byte.
    static const std::vector<std::string> inputs = {
        "",
        "/* lead */ int main(void)\n{\n    if (a = b)\n        x = 1;\n    else\n        y = 2;\n}\n",
        "x /* a\n   /* nested\n */ y;\n/* unclosed",
        "if (a == b) { c[1] = '\\n'; d = \"str\\\"ing\"; }\r\n\r\n  else z;\n",
        "while (x = 1) ;\nif x\n  if (y) a; else b;\n else c;\n",
        "s = \"unterminated\n  t = 'ab'; u = '\\0777'; v = '';\n*/ q = a**/b;\n",
        "  \t \n\f\v\r\n\t\t}\n)]\n{[(\n" + std::string("\xff\x80\x00\x1a", 4) + "/\n//\n/*/ */",
        "if(a)if(b)x;else y;else z;\nelse w;\nif (a) {\n} else {\n}\n  else\n",
        "x;/* c */else\n{ int a[3] = { 1, 2, 3 }; }\n   }\n",
        std::string(70, '{') + "\n",
        std::string(30, '(') + std::string(30, '[') + "/*\n*/" + std::string(30, ')'),
        "char *p = \"a\\\nb\"; /* comment\twith tab */ if (p != 0 && *p <= 'z' >= 1) p = 0;\n",
    };
    return inputs;
}

TEST(BlockBoundaries, ChangeNothingInTheWholeRun) {
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"-v"}, {"-v", "-v"}, {"-q"}};
    const std::vector<std::vector<std::size_t>> patterns = {{1}, {2, 3, 1, 7}, {5}};
    for (const std::string& input : tricky_inputs()) {
        SCOPED_TRACE("input \"" + show_bytes(input) + "\"");
        for (const auto& opts : option_sets) {
            // The same bytes are read once as a named file and once from standard input, which is
            // what a command line without names reads.
            for (bool named : {false, true}) {
                MemoryEnvironment env;
                std::vector<std::string> args = {"nc"};
                args.insert(args.end(), opts.begin(), opts.end());
                if (named) {
                    env.files["t.c"] = input;
                    args.push_back("t.c");
                } else {
                    env.stdin_data = input;
                }
                StringSink whole;
                // The reference run has its own copy, and env stays the unread original from which
                // each chunked environment is made.
                MemoryEnvironment env_copy = env;
                int whole_status = run(args, env_copy, whole);
                // Two empty outputs would agree without showing anything, so each combination must
                // print something, even the empty input with -q.
                ASSERT_FALSE(whole.text.empty());
                for (const auto& pattern : patterns) {
                    // Made anew for each pattern, so that every run starts at the beginning of the
                    // input and of its block sizes.
                    ChunkedEnvironment chunked(env, pattern);
                    StringSink split;
                    int split_status = run(args, chunked, split);
                    EXPECT_EQ(split.text, whole.text) << "block pattern starting " << pattern[0]
                                                      << ", " << opts.size() << " options";
                    EXPECT_EQ(split_status, whole_status);
                }
                // The plain byte-by-byte path agrees with the fast one.
                RunHooks plain;
                plain.plain_path = true;
                StringSink slow;
                // Reads the same environment as the reference run, so the path taken through the
                // reader is all that differs.
                EXPECT_EQ(run(args, env_copy, slow, plain), whole_status);
                EXPECT_EQ(slow.text, whole.text);
            }
        }
    }
}

}  // namespace
}  // namespace nestcheck_test
