// The nesting stack: reset, push stamps, the 63-entry limit and its overflow stop,
// the printed names of the kinds, and the listing with and without a prefix.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace nestcheck_test {
namespace {

// Each test gets its own Harness, whose constructor resets the per-file state. Tests set the
// current position in k.fs, push through push_nest, then check the entries in k.nest and the text
// collected by h.output().
class NestStackTest : public ::testing::Test {
protected:
    Harness h;
    // Bound to the checker that h owns, so h has to stay declared before k: members are
    // initialized in declaration order.
    Checker& k = *h.k;

    // The position stays set after the push, so a later bare push_nest is stamped with the same
    // indent and line unless the test changes them.
    void push_at(NestKind kind, Num indent, Num line) {
        k.fs.cur_indent = indent;
        k.fs.cur_line = line;
        push_nest(k, kind);
    }
    // Fills the stack to its limit; entry i is stamped with indent i and line 1000 + i.
    void fill_to_limit() {
        for (int i = 1; i <= 63; ++i) push_at(i % 2 ? NEST_BRACE : NEST_PAREN, i, 1000 + i);
    }
    std::string listing_of_full_stack() {
        std::string s;
        // Top entry first. The odd and even kinds must match fill_to_limit: entry 63 is listed as
        // type }, entry 62 as type ).
        for (int i = 63; i >= 1; --i)
            s += std::to_string(i) + ": type " + (i % 2 ? "}" : ")") + ", indent " + std::to_string(i) +
                 ", line " + std::to_string(1000 + i) + ".\n";
        return s;
    }
};

TEST_F(NestStackTest, ResetLeavesOnlyTheBottomEntry) {
    push_at(NEST_BRACE, 4, 7);
    push_at(NEST_IF, 8, 9);
    k.fs.cur_line = 1;
    k.fs.cur_indent = 0;
    // Pushing NEST_BOTTOM empties the stack instead of adding to it: depth goes from 2 to 0, and
    // the bottom entry takes the current position.
    push_nest(k, NEST_BOTTOM);
    EXPECT_EQ(k.nest.depth, 0);
    EXPECT_EQ(top_entry(k.nest).kind, NEST_BOTTOM);
    EXPECT_EQ(top_entry(k.nest).indent, 0);
    EXPECT_EQ(top_entry(k.nest).line, 1);
    EXPECT_EQ(kind_below_top(k.nest), NEST_BOTTOM);
    // The listing ends at index 1, so the bottom entry at index 0 is not shown, with or without a
    // prefix.
    dump_nest(k, NO_PREFIX);
    dump_nest(k, 'x');
    EXPECT_EQ(h.output(), "");
}

TEST_F(NestStackTest, PushStampsCurrentIndentAndLinePopUncovers) {
    push_at(NEST_BRACE, 0, 2);
    push_at(NEST_IF, 4, 3);
    k.fs.cur_indent = 6;  // the position at the push counts, not at any later time
    push_nest(k, NEST_IF_COND);
    k.fs.cur_indent = 99;
    k.fs.cur_line = 99;
    EXPECT_EQ(k.nest.depth, 3);
    EXPECT_EQ(top_kind(k.nest), NEST_IF_COND);
    EXPECT_EQ(top_entry(k.nest).indent, 6);
    EXPECT_EQ(top_entry(k.nest).line, 3);
    EXPECT_EQ(kind_below_top(k.nest), NEST_IF);
    pop_nest(k.nest);
    EXPECT_EQ(k.nest.depth, 2);
    EXPECT_EQ(top_kind(k.nest), NEST_IF);
    EXPECT_EQ(top_entry(k.nest).indent, 4);
    EXPECT_EQ(kind_below_top(k.nest), NEST_BRACE);
    pop_nest(k.nest);
    EXPECT_EQ(top_kind(k.nest), NEST_BRACE);
    EXPECT_EQ(kind_below_top(k.nest), NEST_BOTTOM);
    EXPECT_EQ(h.output(), "");
}

TEST_F(NestStackTest, SixtyThreeEntriesFit) {
    fill_to_limit();
    EXPECT_EQ(k.nest.depth, 63);
    EXPECT_EQ(top_kind(k.nest), NEST_BRACE);
    EXPECT_EQ(top_entry(k.nest).indent, 63);
    EXPECT_EQ(top_entry(k.nest).line, 1063);
    EXPECT_EQ(h.output(), "");
    EXPECT_FALSE(k.fs.had_error);
}

TEST_F(NestStackTest, TheSixtyFourthPushStopsAfterTheOverflowMessage) {
    fill_to_limit();
    k.fs.cur_line = 4321;
    EXPECT_THROW(push_nest(k, NEST_BRACKET), StackOverflowStop);
    // The gate's error marker, then the message text with its own three stars.
    EXPECT_EQ(h.output(), std::string("*") + "***stack overflow, line 4321.\n");
    // Nothing stored: the 63 entries are as they were.
    EXPECT_EQ(k.nest.depth, 63);
    EXPECT_EQ(top_kind(k.nest), NEST_BRACE);
    EXPECT_EQ(top_entry(k.nest).line, 1063);
    EXPECT_TRUE(k.fs.had_error);
    EXPECT_EQ(k.fs.error_count, 1);
}

TEST_F(NestStackTest, OverflowMessageCarriesTheFileNameAndIsNotLimited) {
    h.set_file_name("deep.c");
    k.fs.error_count = -1;  // errors of this file already suppressed
    fill_to_limit();
    k.fs.cur_line = 70;
    EXPECT_THROW(push_nest(k, NEST_PAREN), StackOverflowStop);
    EXPECT_EQ(h.output(), std::string("deep.c: *") + "***stack overflow, line 70.\n");
    // The overflow sets the count to 1; merely adding one to -1 would give 0.
    EXPECT_EQ(k.fs.error_count, 1);
}

TEST_F(NestStackTest, OverflowStillStopsWhileTheLineIsSuppressed) {
    fill_to_limit();
    k.fs.line_suppressed = true;
    // The stop does not depend on the message: nothing is printed and had_error stays false, yet
    // the exception is still thrown.
    EXPECT_THROW(push_nest(k, NEST_BRACE), StackOverflowStop);
    EXPECT_EQ(h.output(), "");
    EXPECT_EQ(k.nest.depth, 63);
    EXPECT_FALSE(k.fs.had_error);
}

TEST_F(NestStackTest, VerboseOverflowListsTheSixtyThreeStoredEntries) {
    k.options.verbose = 1;
    fill_to_limit();
    k.fs.cur_line = 5000;
    EXPECT_THROW(push_nest(k, NEST_BRACE), StackOverflowStop);
    // The listing comes before the message and leaves out the refused push.
    EXPECT_EQ(h.output(), listing_of_full_stack() + "*" + "***stack overflow, line 5000.\n");
}

TEST_F(NestStackTest, ResetAfterAFullStackMakesRoomAgain) {
    fill_to_limit();
    k.fs.cur_line = 1;
    k.fs.cur_indent = 0;
    push_nest(k, NEST_BOTTOM);
    // Had the reset left even one entry counted, this second fill would reach the limit early and
    // throw.
    fill_to_limit();
    EXPECT_EQ(k.nest.depth, 63);
    EXPECT_EQ(h.output(), "");
}

TEST_F(NestStackTest, ReplacingTheTopAtTheLimitDoesNotOverflow) {
    fill_to_limit();
    // The limit applies to the current depth, not to the number of pushes: 63 drops to 62, which
    // leaves room for one more.
    pop_nest(k.nest);
    push_at(NEST_THEN, 5, 6);
    EXPECT_EQ(k.nest.depth, 63);
    EXPECT_EQ(top_kind(k.nest), NEST_THEN);
    EXPECT_EQ(h.output(), "");
}

struct KindName {
    Num kind;
    const char* printed;
};

TEST_F(NestStackTest, PrintedNamesOfAllKindsAndOfOtherValues) {
    // Bracket kinds print as their closing character. The numeric rows have no name of their own
    // and print the same text as NEST_BOTTOM.
    const KindName table[] = {
        {NEST_BOTTOM, "'NULL'"}, {NEST_BRACE, "}"},     {NEST_BRACKET, "]"},
        {NEST_PAREN, ")"},       {NEST_IF, "if"},       {NEST_IF_COND, "if-condition"},
        {NEST_WHILE_COND, "while-condition"},           {NEST_THEN, "then"},
        {NEST_ELSE, "else"},     {9, "'NULL'"},         {100, "'NULL'"},
        {-1, "'NULL'"},          {-9, "'NULL'"},        {Num(1) << 40, "'NULL'"},
    };
    // Output accumulates over the rows, so seen marks where the current row's text begins. After
    // the first row it is 6, the length of 'NULL' with its quotes.
    std::size_t seen = 0;
    for (const KindName& row : table) {
        print_kind(k.out, row.kind);
        std::string all = h.output();
        EXPECT_EQ(all.substr(seen), row.printed) << "kind " << row.kind;
        seen = all.size();
    }
}

struct ListingCase {
    const char* name;
    // An int, so that NO_PREFIX stays distinct from byte values; 0 and 200 are both real prefixes
    // here.
    int prefix;
    std::string lead;  // what comes before the depth number on each line
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ListingCase.
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class NestListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(NestListing, ListsTopDownToIndexOne) {
    Harness h;
    Checker& k = *h.k;
    const ListingCase& lc = GetParam();
    k.fs.cur_indent = 0;
    k.fs.cur_line = 2;
    push_nest(k, NEST_BRACE);
    k.fs.cur_indent = 4;
    k.fs.cur_line = 3;
    push_nest(k, NEST_IF);
    push_nest(k, NEST_THEN);
    dump_nest(k, lc.prefix);
    EXPECT_EQ(h.output(), lc.lead + "3: type then, indent 4, line 3.\n" +
                              lc.lead + "2: type if, indent 4, line 3.\n" +
                              lc.lead + "1: type }, indent 0, line 2.\n");
}

// The Nul case passes the length 2 because a string built from the bare literal would end at the
// zero byte and be empty.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, NestListing,
    ::testing::Values(ListingCase{"NoPrefix", NO_PREFIX, ""}, ListingCase{"LetterX", 'x', "x "},
                      ListingCase{"Blank", ' ', "  "}, ListingCase{"LineStartMark", '\n', "\n "},
                      ListingCase{"ByteTwoHundred", 200, std::string("\xc8 ")},
                      ListingCase{"Nul", 0, std::string("\0 ", 2)}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

TEST_F(NestStackTest, ListingPrintsWideNumbersInFull) {
    // Both numbers exceed the signed 32-bit maximum of 2147483647, so narrowing to 32 bits
    // anywhere on the way would change the printed text.
    push_at(NEST_ELSE, 3000000000, 5000000000);
    dump_nest(k, NO_PREFIX);
    EXPECT_EQ(h.output(), "1: type else, indent 3000000000, line 5000000000.\n");
}

}  // namespace
}  // namespace nestcheck_test
