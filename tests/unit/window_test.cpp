// The window layer: the classifiers must mark exactly the bytes a plain byte-by-byte
// reading would (compared with a reference built from the byte tables, on every byte
// value at every position of a window and on random windows), and the bit scans over the
// masks must find what a byte-by-byte walk over the window finds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bytes/window.h"
#include "reader/reader.h"

namespace nestcheck {
namespace {

#ifdef NESTCHECK_SSE2
// The zero check comes first because strchr counts the terminator as part of the string, so a zero
// byte would otherwise be found in every set.
bool in(const char* set, unsigned char b) { return b != 0 && std::strchr(set, b) != nullptr; }

// p holds the window and the byte after it.
CodeMasks reference_masks(const unsigned char* p) {
    CodeMasks m{};
    for (int i = 0; i < 64; ++i) {
        const unsigned char b = p[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (b == '\n') m.line_end |= bit;
        if (b == ' ' || b == '\t') m.blank |= bit;
        if (b == '\t') m.tab |= bit;
        if (in("e/", b) || (b == 'i' && in_nibble_set(AFTER_I, p[i + 1])) || (b == 'w' && in_nibble_set(AFTER_W, p[i + 1])))
            m.blank_matters |= bit;
        if (b == '/') m.slash |= bit;
        if (b == '*') m.star |= bit;
        if (in("!<>", b)) m.comparison |= bit;
        if (b == '=') m.equals |= bit;
        if (b == ';') m.semicolon |= bit;
        if (in("\"'(){}[]", b)) m.other |= bit;
    }
    return m;
}

// Uses EXPECT rather than ASSERT, so one failing window reports each mask that differs.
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
    // A null result leaves the list with the SSE2 classifier alone, so the AVX2 one is exercised
    // only on machines that offer it.
    if (Classifier avx2 = avx2_classifier_if_supported()) all.push_back(avx2);
    return all;
}

TEST(Classifiers, EveryByteValueAtEveryPosition) {
    unsigned char window[65];
    for (Classifier classify : classifiers()) {
        for (int value = 0; value < 256; ++value) {
            for (int pos = 0; pos < 65; ++pos) {
                for (unsigned char before : {'x', 'i', 'w'}) {  // the letters that look at the byte after
                    std::memset(window, before, sizeof window);
                    window[pos] = static_cast<unsigned char>(value);
                    expect_same(classify(window), reference_masks(window));
                }
            }
        }
    }
}

TEST(Classifiers, RandomWindowsOfCodeBytes) {
    std::mt19937 rng(12345);
    const char alphabet[] = "/*\n \t!<>=;\"'{}[]()eiwxyz_09\r\\\x80\xff" "fh";
    unsigned char window[65];
    for (Classifier classify : classifiers()) {
        for (int round = 0; round < 20000; ++round) {
            for (unsigned char& b : window) b = static_cast<unsigned char>(alphabet[rng() % (sizeof alphabet - 1)]);
            expect_same(classify(window), reference_masks(window));
        }
    }
}
// Windows of line-start bytes and a few others, with the byte after the window.
class SpacingWindows {
public:
    explicit SpacingWindows(unsigned seed) : rng_(seed) {}
    const unsigned char* next() {
        static const char alphabet[] = "  \t\t\n\nx\r";
        for (unsigned char& b : bytes_) b = static_cast<unsigned char>(alphabet[rng_() % (sizeof alphabet - 1)]);
        return bytes_;
    }

private:
    std::mt19937 rng_;
    unsigned char bytes_[65];
};

bool spacing(unsigned char b) { return b == ' ' || b == '\t' || b == '\n'; }

TEST(WindowScans, LineStartBitsMarkWhatAWalkFindsAfterEachLineEnd) {
    SpacingWindows windows(7);
    for (int round = 0; round < 20000; ++round) {
        const unsigned char* w = windows.next();
        std::uint64_t firsts = 0, inside = 0;
        bool in = false;  // a window never starts inside a line start
        for (int i = 0; i < 64; ++i) {
            if (w[i] == '\n') in = true;
            // The line end itself counts as inside. For "x\n\t x" at byte 0, inside gets bits 1 to
            // 3 and firsts gets bit 4. A line start that runs off the window sets no bit in
            // firsts.
            if (in && spacing(w[i])) {
                inside |= std::uint64_t{1} << i;
            } else if (in) {
                firsts |= std::uint64_t{1} << i;
                in = false;
            }
        }
        const CodeMasks m = classify64_sse2(w);
        const LineStartBits bits = line_start_bits(m);
        ASSERT_EQ(bits.firsts, firsts) << round;
        // Masking with blank leaves the bits at line ends out of the comparison.
        ASSERT_EQ(bits.inside & m.blank, inside & m.blank) << round;  // what the loop asks of it
    }
}

// Windows one after another, the line starts of each carried into the next: the bits are
// what a walk over all of them finds, a line start that crosses a window's end included.
TEST(WindowScans, LineStartBitsCarriedAcrossWindowsMarkWhatAWalkFinds) {
    std::mt19937 rng(10);
    const char alphabet[] = "    \t\t\n\nx";
    std::vector<unsigned char> bytes(64 * 6 + 1);
    for (int round = 0; round < 5000; ++round) {
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(alphabet[rng() % (sizeof alphabet - 1)]);
        bool in = false, carry = false;
        for (int w = 0; w < 6; ++w) {
            std::uint64_t firsts = 0, inside = 0;
            for (int i = 0; i < 64; ++i) {
                const unsigned char b = bytes[64 * w + i];
                if (b == '\n') in = true;
                if (in && spacing(b)) {
                    inside |= std::uint64_t{1} << i;
                } else if (in) {
                    firsts |= std::uint64_t{1} << i;
                    in = false;
                }
            }
            const CodeMasks m = classify64_sse2(&bytes[64 * w]);
            const LineStartBits bits = line_start_bits(m, carry);
            ASSERT_EQ(bits.firsts, firsts) << round << " window " << w;
            ASSERT_EQ(bits.inside & m.blank, inside & m.blank) << round << " window " << w;
            ASSERT_EQ(carry, in) << round << " window " << w;  // a line start runs on into the next
        }
    }
}

// The indentation over blanks and tabs from any column, a window's bits at a time, is what
// the reader's steps make of the bytes one at a time.
TEST(WindowScans, IndentationGoesOnAsTheReaderMeasuresIt) {
    std::mt19937 rng(11);
    unsigned char w[65];
    for (int round = 0; round < 20000; ++round) {
        for (unsigned char& b : w) b = rng() % 3 == 0 ? '\t' : ' ';
        const CodeMasks m = classify64_sse2(w);
        const int from = round % 50 == 0 ? 64 : static_cast<int>(rng() % 65);  // 64: nothing left
        const int to = from + static_cast<int>(rng() % (65 - from));
        const Num start = static_cast<Num>(rng() % 20);
        FileState fs;
        fs.cur_indent = start;
        for (int i = from; i < to; ++i) indent_step(fs, w[i]);
        ASSERT_EQ(indent_over(m, from, to, start), fs.cur_indent) << round;
    }
    // Nothing to go over, at either end of a window that starts with tabs.
    std::memset(w, ' ', sizeof w);
    w[0] = w[1] = '\t';
    const CodeMasks m = classify64_sse2(w);
    for (int at : {0, 1, 2, 63, 64}) EXPECT_EQ(indent_over(m, at, at, 5), 5) << at;
    EXPECT_EQ(indent_over(m, 0, 2, 5), 16);
    EXPECT_EQ(indent_over(m, 1, 64, 0), 70);
}

TEST(WindowScans, EachLineIsMeasuredAsTheReaderMeasuresIt) {
    SpacingWindows windows(8);
    for (int round = 0; round < 20000; ++round) {
        const unsigned char* w = windows.next();
        const CodeMasks m = classify64_sse2(w);
        for (int last = 0; last < 64; ++last) {
            if (w[last] != '\n') continue;
            // Starts on the line end, which is itself spacing, so first ends up at least last + 1.
            // The walk crosses further line ends, and 64 means no other byte was found in the
            // window.
            int first = last;
            while (first < 64 && spacing(w[first])) ++first;
            ASSERT_EQ(first_of_line(m, last), first) << round;
            // Only the line start's last line end is measured from.
            if (first == 64 || std::memchr(w + last + 1, '\n', static_cast<std::size_t>(first - last - 1))) continue;
            ASSERT_EQ(line_indent(m, w, last, first), measure_indent(w + last + 1)) << round << " at " << last;
        }
    }
}

TEST(WindowScans, ALineStartReachingTheWindowsEndIsFoundWhereItBegins) {
    SpacingWindows windows(9);
    for (int round = 0; round < 20000; ++round) {
        const unsigned char* w = windows.next();
        const CodeMasks m = classify64_sse2(w);
        for (int from = 0; from < 64; ++from) {
            // Walks back over the trailing spacing, but not before from, then forward to its first
            // line end, since blanks ahead of that still belong to the line before. If bytes 60 to
            // 63 are "x \n\t" and from is at most 61, tail is 61 and want is 62. With no line end
            // the answer is 64.
            int tail = 64;
            while (tail > from && spacing(w[tail - 1])) --tail;
            int want = tail;
            while (want < 64 && w[want] != '\n') ++want;
            ASSERT_EQ(line_start_at_window_end(m, from), want) << round << " from " << from;
        }
    }
}

TEST(WindowScans, BitHelpers) {
    // The upper bound is exclusive and may be 64, a count by which shifting a 64-bit value is
    // undefined, so the full range is checked on its own.
    EXPECT_EQ(bits_between(0, 64), ~std::uint64_t{0});
    EXPECT_EQ(bits_between(3, 5), std::uint64_t{0x18});
    EXPECT_EQ(bits_between(63, 64), std::uint64_t{1} << 63);
    // Bits 1 and 2 move down to 0 and 1, and the flag fills bit 63 on behalf of the byte after the
    // window. In the next check bit 0 drops out, having no byte before it.
    EXPECT_EQ(followed_by(0x6, true), (std::uint64_t{1} << 63) | 0x3);
    EXPECT_EQ(followed_by(0x1, false), 0u);
    EXPECT_EQ(first_bit(0x50), 4);
    EXPECT_EQ(last_bit(0x50), 6);
    std::mt19937_64 rng(5);
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t x = rng();
        EXPECT_EQ(count_bits(x), __builtin_popcountll(x));
    }
}
#endif

TEST(Scans, StopAtTheFirstMarkedByteLikeTheTables) {
    std::mt19937 rng(99);
    std::vector<unsigned char> text(300);
    for (int round = 0; round < 5000; ++round) {
        // About one byte in seven is replaced by a random value, so runs of 'a' of varying length
        // lie between them.
        for (unsigned char& b : text) b = rng() % 7 == 0 ? static_cast<unsigned char>(rng()) : 'a';
        // The offsets of 0 to 39 at both ends vary the alignment and the length, yet leave at
        // least 222 bytes to scan.
        const unsigned char* begin = text.data() + rng() % 40;
        const unsigned char* end = text.data() + text.size() - rng() % 40;
        EXPECT_EQ(scan_code(begin, end), scan_to_marked(SCAN.code, begin, end));
        EXPECT_EQ(scan_comment(begin, end), scan_to_marked(SCAN.comment, begin, end));
        EXPECT_EQ(scan_string(begin, end), scan_to_marked(SCAN.string, begin, end));
    }
}

}  // namespace
}  // namespace nestcheck
