// The one judge of UTF-8 that the JSON writer, the JSON reader and the UTF-16 positions
// share: each boundary of the well-formed ranges, a sequence cut short by the end of the
// text, and the longest start of an ill-formed one.
#include "bytes/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace nestcheck {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::size_t prefix;  // what utf8_prefix takes
    bool well_formed;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Prefix : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Prefix, TakesTheFirstCharacterOrTheLongestStartOfOne) {
    const Utf8Case& c = GetParam();
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    bool well_formed = !c.well_formed;
    EXPECT_EQ(utf8_prefix(p, c.bytes.size(), well_formed), c.prefix);
    EXPECT_EQ(well_formed, c.well_formed);
    EXPECT_EQ(utf8_length(p, c.bytes.size()), c.well_formed ? c.prefix : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, Utf8Prefix,
    testing::Values(
        Utf8Case{"ascii", "a\x80", 1, true}, Utf8Case{"nul", std::string(1, '\0'), 1, true},
        Utf8Case{"continuation_alone", "\x80" "a", 1, false}, Utf8Case{"c0_overlong", "\xC0\xAF", 1, false},
        Utf8Case{"c1_overlong", "\xC1\xBF", 1, false}, Utf8Case{"two_lowest", "\xC2\x80", 2, true},
        Utf8Case{"two_highest", "\xDF\xBF", 2, true}, Utf8Case{"two_cut_by_end", "\xC2", 1, false},
        Utf8Case{"two_then_ascii", "\xC2" "a", 1, false},
        Utf8Case{"e0_overlong", "\xE0\x9F\xBF", 1, false}, Utf8Case{"e0_lowest", "\xE0\xA0\x80", 3, true},
        Utf8Case{"surrogate", "\xED\xA0\x80", 1, false}, Utf8Case{"below_surrogates", "\xED\x9F\xBF", 3, true},
        Utf8Case{"three_cut_after_two", "\xE1\x80", 2, false},
        Utf8Case{"three_broken_third", "\xE1\x80" "a", 2, false},
        Utf8Case{"f0_overlong", "\xF0\x8F\xBF\xBF", 1, false},
        Utf8Case{"f0_lowest", "\xF0\x90\x80\x80", 4, true},
        Utf8Case{"highest_scalar", "\xF4\x8F\xBF\xBF", 4, true},
        Utf8Case{"above_scalars", "\xF4\x90\x80\x80", 1, false}, Utf8Case{"f5_never", "\xF5\x80\x80\x80", 1, false},
        Utf8Case{"ff_never", "\xFF", 1, false}, Utf8Case{"four_cut_after_three", "\xF1\x80\x80", 3, false}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nestcheck
