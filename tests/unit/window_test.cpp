// The fast path's classifiers must mark exactly the bytes a plain byte-by-byte reading
// would: compared here with a reference built from the byte tables, on every byte value
// at every position of a window and on random windows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "reader/window.h"

namespace nestcheck {
namespace {

#ifdef NESTCHECK_SSE2
bool in(const char* set, unsigned char b) { return b != 0 && std::strchr(set, b) != nullptr; }

CodeMasks reference_masks(const unsigned char* p) {
    CodeMasks m{};
    for (int i = 0; i < 64; ++i) {
        const unsigned char b = p[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (b == '\n') m.line_end |= bit;
        if (b == ' ' || b == '\t') m.blank |= bit;
        if (b == '\t') m.tab |= bit;
        if (in("eiw/", b)) m.blank_matters |= bit;
        if (b == '/') m.slash |= bit;
        if (b == '*') m.star |= bit;
        if (in("!<>", b)) m.comparison |= bit;
        if (b == '=') m.equals |= bit;
        if (b == ';') m.semicolon |= bit;
        if (in("\"'(){}[]", b)) m.other |= bit;
    }
    return m;
}

void expect_same(const CodeMasks& a, const CodeMasks& b) {
    EXPECT_EQ(a.line_end, b.line_end);
    EXPECT_EQ(a.blank, b.blank);
    EXPECT_EQ(a.tab, b.tab);
    EXPECT_EQ(a.blank_matters, b.blank_matters);
    EXPECT_EQ(a.slash, b.slash);
    EXPECT_EQ(a.star, b.star);
    EXPECT_EQ(a.comparison, b.comparison);
    EXPECT_EQ(a.equals, b.equals);
    EXPECT_EQ(a.semicolon, b.semicolon);
    EXPECT_EQ(a.other, b.other);
}

std::vector<Classifier> classifiers() {
    std::vector<Classifier> all{classify64_sse2};
    if (Classifier avx2 = avx2_classifier_if_supported()) all.push_back(avx2);
    return all;
}

TEST(Classifiers, EveryByteValueAtEveryPosition) {
    unsigned char window[64];
    for (Classifier classify : classifiers()) {
        for (int value = 0; value < 256; ++value) {
            for (int pos = 0; pos < 64; ++pos) {
                std::memset(window, 'x', sizeof window);
                window[pos] = static_cast<unsigned char>(value);
                expect_same(classify(window), reference_masks(window));
            }
        }
    }
}

TEST(Classifiers, RandomWindowsOfCodeBytes) {
    std::mt19937 rng(12345);
    const char alphabet[] = "/*\n \t!<>=;\"'{}[]()eiwxyz_09\r\\\x80\xff";
    unsigned char window[64];
    for (Classifier classify : classifiers()) {
        for (int round = 0; round < 20000; ++round) {
            for (unsigned char& b : window) b = static_cast<unsigned char>(alphabet[rng() % (sizeof alphabet - 1)]);
            expect_same(classify(window), reference_masks(window));
        }
    }
}
#endif

TEST(Scans, StopAtTheFirstMarkedByteLikeTheTables) {
    std::mt19937 rng(99);
    std::vector<unsigned char> text(300);
    for (int round = 0; round < 5000; ++round) {
        for (unsigned char& b : text) b = rng() % 7 == 0 ? static_cast<unsigned char>(rng()) : 'a';
        const unsigned char* begin = text.data() + rng() % 40;
        const unsigned char* end = text.data() + text.size() - rng() % 40;
        EXPECT_EQ(scan_code(begin, end), scan_to_marked(SCAN.code, begin, end));
        EXPECT_EQ(scan_comment(begin, end), scan_to_marked(SCAN.comment, begin, end));
        EXPECT_EQ(scan_string(begin, end), scan_to_marked(SCAN.string, begin, end));
    }
}

}  // namespace
}  // namespace nestcheck
