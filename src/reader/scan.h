// The fast per-byte path: skips, a block at a time, the bytes that no handler would
// act on. Every skip here is exact: the plain path (one character at a time through
// next_char) gives the same result, and the fuzzer compares the two.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define NESTCHECK_SSE2 1
#endif

namespace nestcheck {

// Byte tables of the fast path: 1 marks a byte, 0 leaves it.
struct ScanTables {
    std::uint8_t code[256];  // bytes that the reader or a handler acts on in code
    // The bytes a blank before them can matter to: the first letters of if, while and
    // else, and '/' (which may open a comment).
    std::uint8_t blank_matters[256];
    // The bytes next_char gives back as themselves, away from the first line: all but
    // '/', blanks, tabs and line ends.
    std::uint8_t returned_as_is[256];
    std::uint8_t comment[256];  // the bytes a comment acts on
    std::uint8_t string[256];   // the bytes a string literal acts on
};

constexpr void mark(std::uint8_t* table, const char* bytes, std::uint8_t value) {
    for (; *bytes; ++bytes) table[static_cast<unsigned char>(*bytes)] = value;
}

constexpr ScanTables make_scan_tables() {
    ScanTables t{};
    mark(t.code, "/\n \t!<>=*\"'{[()]};", 1);
    mark(t.blank_matters, "eiw/", 1);
    for (std::uint8_t& b : t.returned_as_is) b = 1;
    mark(t.returned_as_is, "/ \t\n", 0);
    mark(t.comment, "*/\n", 1);
    mark(t.string, "\"\\\n", 1);
    return t;
}

inline constexpr ScanTables SCAN = make_scan_tables();

// The first byte at or after p that the given table marks, or end.
inline const unsigned char* scan_to_marked(const std::uint8_t* table, const unsigned char* p,
                                           const unsigned char* end) {
    while (p != end && !table[*p]) ++p;
    return p;
}

#ifdef NESTCHECK_SSE2
// Sixteen bytes at a time (SSE2 is part of every x86-64): a mask of the bytes wanted,
// then the table for the tail. Each classifier marks exactly the bytes its table marks.
inline __m128i bytes_in_range(__m128i v, unsigned char low, unsigned char high) {
    __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low)));
    __m128i width = _mm_set1_epi8(static_cast<char>(high - low));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, width), offset);
}

inline __m128i bytes_equal(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

// Tab, line end, blank ! " ' ( ) * / ; < = > [ ] { }
inline __m128i code_special(__m128i v) {
    __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));  // [ ] onto { }
    __m128i m = _mm_or_si128(bytes_in_range(v, '\t', '\n'), bytes_in_range(v, ' ', '"'));
    m = _mm_or_si128(m, bytes_in_range(v, '\'', '*'));
    m = _mm_or_si128(m, bytes_in_range(v, ';', '>'));
    m = _mm_or_si128(m, bytes_equal(v, '/'));
    m = _mm_or_si128(m, bytes_equal(folded, '{'));
    return _mm_or_si128(m, bytes_equal(folded, '}'));
}

inline __m128i any_of_three(__m128i v, char a, char b, char c) {
    return _mm_or_si128(_mm_or_si128(bytes_equal(v, a), bytes_equal(v, b)), bytes_equal(v, c));
}

template <typename Classify>
inline const unsigned char* scan_blocks(Classify classify, const std::uint8_t* table,
                                        const unsigned char* p, const unsigned char* end) {
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(classify(v)));
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
    return scan_to_marked(table, p, end);
}

inline const unsigned char* scan_code(const unsigned char* p, const unsigned char* end) {
    return scan_blocks(code_special, SCAN.code, p, end);
}

// Bit i of each mask stands for byte i of a 64-byte window.
struct CodeMasks {  // blank: blanks and tabs; tab: tabs alone
    std::uint64_t line_end, blank, tab, blank_matters, slash, star, comparison, equals, semicolon,
        other;  // quotes and delimiters: always handled
};

// Bits i and up of a window mask.
inline std::uint64_t from_bit(std::ptrdiff_t i) { return ~std::uint64_t{0} << i; }

// The base instruction set has no popcount instruction; this is branch-free.
inline std::int64_t count_bits(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<std::int64_t>((x * 0x0101010101010101u) >> 56);
}

// The bytes equal to c among the 64 at p, as a window mask.
inline std::uint64_t bytes_equal64(const unsigned char* p, char c) {
    std::uint64_t m = 0;
    for (int i = 0; i < 64; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        m |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(bytes_equal(v, c)))} << i;
    }
    return m;
}

// Classifies the 64 bytes at p (all must be readable).
using Classifier = CodeMasks (*)(const unsigned char* p);
CodeMasks classify64_sse2(const unsigned char* p);
// The AVX2 classifier, or null where the processor lacks AVX2.
Classifier avx2_classifier_if_supported();
// The widest classifier this processor runs: AVX2 where it has it, else SSE2.
Classifier best_classifier();

// The masks of the window at start, kept while the block that holds it is current.
struct ScanWindow {
    const unsigned char* start = nullptr;
    std::uint64_t block = ~std::uint64_t{0};  // no block yet: the first window is made afresh
    CodeMasks masks{};
    Classifier classify = best_classifier();
};

inline const unsigned char* scan_comment(const unsigned char* p, const unsigned char* end) {
    return scan_blocks([](__m128i v) { return any_of_three(v, '*', '/', '\n'); }, SCAN.comment, p, end);
}
inline const unsigned char* scan_string(const unsigned char* p, const unsigned char* end) {
    return scan_blocks([](__m128i v) { return any_of_three(v, '"', '\\', '\n'); }, SCAN.string, p, end);
}
#else
inline const unsigned char* scan_code(const unsigned char* p, const unsigned char* end) {
    return scan_to_marked(SCAN.code, p, end);
}
inline const unsigned char* scan_comment(const unsigned char* p, const unsigned char* end) {
    return scan_to_marked(SCAN.comment, p, end);
}
inline const unsigned char* scan_string(const unsigned char* p, const unsigned char* end) {
    return scan_to_marked(SCAN.string, p, end);
}
#endif

}  // namespace nestcheck
