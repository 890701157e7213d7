// The window layer of the fast path: byte tables and 16-byte scans to the next byte that
// matters, the classification of 64-byte windows into one mask per class of byte, a
// chunk of windows at a time (the fast loop's first stage), and pure bit scans over those
// masks (line starts, indentation, what follows a byte). This
// is the one place that knows the vector instructions (the AVX2 classifier is in
// window_avx2.h). It writes no state of the checker: the reader and the fast loop consume
// what it computes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/input.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define NESTCHECK_SSE2 1
#endif

namespace nestcheck {

// An 'i' or a 'w' is a keyword candidate only before the bytes that make the keyword
// look-ahead act on it (skip_word_start, structure/keywords_and_operators.h): 'f' after
// 'i', 'h' after 'w', and under --modern the bytes after which a closer asks whether the
// letter was code (blanks, line ends, '/', closers, '\r'). Each set is a product of low
// and high nibbles, so that the AVX2 classifier tests a pair with one lookup per nibble;
// it holds a few bytes more than it must, and every classifier marks exactly these pairs.
struct NibbleSet {
    std::uint16_t low, high;  // bit n: nibble n
};
constexpr bool in_nibble_set(NibbleSet s, unsigned char b) { return (s.low >> (b & 15) & 1) && (s.high >> (b >> 4) & 1); }
constexpr std::uint16_t HIGH_AFTER_LETTER = 1 << 0x0 | 1 << 0x2 | 1 << 0x5 | 1 << 0x6 | 1 << 0x7;
constexpr NibbleSet AFTER_I = {1 << 0x0 | 1 << 0x6 | 1 << 0x9 | 1 << 0xa | 1 << 0xd | 1 << 0xf, HIGH_AFTER_LETTER};
constexpr NibbleSet AFTER_W = {1 << 0x0 | 1 << 0x8 | 1 << 0x9 | 1 << 0xa | 1 << 0xd | 1 << 0xf, HIGH_AFTER_LETTER};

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
    std::uint8_t after_i[256];  // AFTER_I and AFTER_W, byte by byte
    std::uint8_t after_w[256];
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
    for (int b = 0; b < 256; ++b) {
        t.after_i[b] = in_nibble_set(AFTER_I, static_cast<unsigned char>(b));
        t.after_w[b] = in_nibble_set(AFTER_W, static_cast<unsigned char>(b));
    }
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

// Whether the byte b, followed by next, is a keyword candidate: 'e', '/', and 'i' and 'w'
// before the bytes above.
inline bool keyword_candidate(unsigned char b, unsigned char next) {
    return b == 'e' || b == '/' || (b == 'i' && SCAN.after_i[next]) || (b == 'w' && SCAN.after_w[next]);
}

// Bit i of each mask stands for byte i of a 64-byte window. blank_matters: the keyword
// candidates.
struct CodeMasks {  // blank: blanks and tabs; tab: tabs alone
    std::uint64_t line_end, blank, tab, blank_matters, slash, star, comparison, equals, semicolon,
        other;  // quotes and delimiters: always handled
};

// Bits i and up of a window mask.
inline std::uint64_t from_bit(std::ptrdiff_t i) { return ~std::uint64_t{0} << i; }
// Bits [from, to) of a window mask; to may be 64.
inline std::uint64_t bits_between(std::ptrdiff_t from, std::ptrdiff_t to) {
    return from_bit(from) & (to < 64 ? ~from_bit(to) : ~std::uint64_t{0});
}
// The lowest and the highest bit set in x, which is not 0.
inline int first_bit(std::uint64_t x) { return __builtin_ctzll(x); }
inline int last_bit(std::uint64_t x) { return 63 - __builtin_clzll(x); }

// Bit i set where byte i + 1 is marked: the mask moved one byte down, with `last` (whether
// the byte after the window is marked) as its top bit.
inline std::uint64_t followed_by(std::uint64_t mask, bool last) { return (mask >> 1) | (std::uint64_t{last} << 63); }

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

// Under --modern a CR right before a line end is a blank (cr_before_line_end in
// reader.h): the masks of code read it so.
template <typename Isa>
inline void read_cr_before_line_end_as_blank(CodeMasks& m, const unsigned char* window) {
    m.blank |= Isa::bytes_equal64(window, '\r') & followed_by(m.line_end, window[64] == '\n');
}

// Line starts in code, from the masks. Each one is a line end and the blanks, tabs and
// line ends after it: adding the line ends to those bytes carries each line start onto
// the byte after it. `carry`: the window begins inside a line start (the one of the window
// before ran to its end); it becomes whether this window's does.
struct LineStartBits {
    std::uint64_t firsts;  // the first byte after each line start
    std::uint64_t inside;  // the blanks and tabs within a line start (and some of its line ends)
};
inline LineStartBits line_start_bits(const CodeMasks& m, bool& carry) {
    const std::uint64_t spacing = m.line_end | m.blank;
    std::uint64_t carried;
    const bool out = __builtin_add_overflow(spacing, m.line_end, &carried);
    const bool out_of_carry = __builtin_add_overflow(carried, std::uint64_t{carry}, &carried);
    carry = out || out_of_carry;
    return {carried & ~spacing, spacing & ~carried};
}
// The same for a window that begins where no line start runs on.
inline LineStartBits line_start_bits(const CodeMasks& m) {
    bool carry = false;
    return line_start_bits(m, carry);
}

// The first byte after the line end at bit `last` that is no blank, tab or line end: the
// first of the line; 64 when there is none in the window.
inline int first_of_line(const CodeMasks& m, int last) {
    const std::uint64_t others = ~(m.line_end | m.blank) & from_bit(last);  // bit `last` is a line end
    return others != 0 ? first_bit(others) : 64;
}

// The tabs of the indentation of the line whose line end is at bit `last` and whose first
// byte is at bit `first`, when they all come before its blanks (the usual indentation);
// -1 for any other mix, which is measured a byte at a time.
inline int leading_tabs(const CodeMasks& m, int last, int first) {
    const std::uint64_t tabs = ((m.tab & bits_between(0, first)) >> last) >> 1;
    return (tabs & (tabs + 1)) == 0 ? first_bit(~tabs) : -1;  // the tabs are the low bits
}

// Where a line start that runs to the window's end begins, at or after bit `from`: the
// first line end after the last byte that is neither a blank, a tab nor a line end; 64
// when the window's bytes from `from` on end in no line start.
inline std::ptrdiff_t line_start_at_window_end(const CodeMasks& m, std::ptrdiff_t from) {
    const std::uint64_t others = ~(m.line_end | m.blank) & from_bit(from);
    const std::ptrdiff_t tail = others != 0 ? 64 - __builtin_clzll(others) : from;
    const std::uint64_t tail_ends = tail < 64 ? m.line_end & from_bit(tail) : 0;
    return tail_ends != 0 ? first_bit(tail_ends) : 64;
}

// Classifies the 64 bytes at p; the byte after them must be readable too (a candidate
// looks at the byte after it).
using Classifier = CodeMasks (*)(const unsigned char* p);
CodeMasks classify64_sse2(const unsigned char* p);
// The AVX2 classifier, or null where the processor lacks AVX2.
Classifier avx2_classifier_if_supported();
// The widest classifier this processor runs: AVX2 where it has it, else SSE2.
Classifier best_classifier();

// Windows classified ahead, one after another from `start` in one block, with their line
// starts: the fast loop's first stage, which the comment reader reads too. A window's
// line starts carry over from the window before; the first window's do not, since a
// chunk starts where the loop or a comment leaves off, where no line start of code runs
// on. The chunk stays while its block is current.
constexpr int CHUNK_WINDOWS = 16;
struct WindowChunk {
    const unsigned char* start = nullptr;
    std::uint64_t block = ~std::uint64_t{0};  // no block yet: the first chunk is made afresh
    int windows = 0;
    std::uint32_t runs_on = 0;  // bit i: window i ends inside a line start
    CodeMasks masks[CHUNK_WINDOWS];
    LineStartBits line_starts[CHUNK_WINDOWS];
};

// The classifier this run uses, and the chunk it made last.
struct ScanWindow {
    Classifier classify = best_classifier();
    WindowChunk chunk;
};

// The instruction set a window loop is compiled for, as a type: the base set, with the
// classifier chosen at run time. (Avx2Isa, in window_avx2.h, takes the classifier and the
// bit counts inline.)
struct BaseIsa {
    static CodeMasks classify(const ScanWindow& w, const unsigned char* p) { return w.classify(p); }
    static std::int64_t count_bits(std::uint64_t x) { return nestcheck::count_bits(x); }
    static std::uint64_t bytes_equal64(const unsigned char* p, char c) { return nestcheck::bytes_equal64(p, c); }
};

// The fast loop's first stage: classifies the windows from p on, as many as fit before the
// end of the block with the byte after each, at most CHUNK_WINDOWS. `carry`: the first
// window begins inside a line start. False when not one fits.
template <typename Isa, bool Modern>
inline bool classify_chunk(ScanWindow& w, const Reader& r, const unsigned char* p, bool carry) {
    if (r.end - p <= 64) return false;
    WindowChunk& c = w.chunk;
    const std::ptrdiff_t fit = (r.end - p - 65) / 64 + 1;
    const int n = fit < CHUNK_WINDOWS ? static_cast<int>(fit) : CHUNK_WINDOWS;
    c.start = p;
    c.block = r.blocks;
    c.windows = n;
    std::uint32_t runs_on = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char* const window = p + 64 * i;
        CodeMasks m = Isa::classify(w, window);
        if (Modern && window + 63 >= r.first_cr) read_cr_before_line_end_as_blank<Isa>(m, window);
        c.masks[i] = m;
        c.line_starts[i] = line_start_bits(m, carry);
        runs_on |= std::uint32_t{carry} << i;
    }
    c.runs_on = runs_on;
    return true;
}

// The window of the chunk that holds p: the chunk's own while its block is current, else
// from a chunk classified from p. A chunk made where the last one ends goes on with its
// line start when `goes_on`; one made elsewhere starts where none runs on. -1: no window
// fits before the block's end.
template <typename Isa, bool Modern>
inline int chunk_window(ScanWindow& w, const Reader& r, const unsigned char* p, bool goes_on) {
    const WindowChunk& c = w.chunk;
    if (c.block == r.blocks && p >= c.start && p - c.start < 64 * c.windows) return static_cast<int>((p - c.start) >> 6);
    const bool carry = goes_on && c.block == r.blocks && p == c.start + 64 * c.windows;
    return classify_chunk<Isa, Modern>(w, r, p, carry) ? 0 : -1;
}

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
