// The AVX2 classifier of 64-byte windows, inline so that a loop compiled for AVX2 can
// take it in; the caller checks that the processor has AVX2 before calling it.
#pragma once

#include "bytes/window.h"

#ifdef NESTCHECK_SSE2
#include <immintrin.h>

namespace nestcheck {

// One byte of classes per input byte, from two 16-entry tables indexed by the low and
// the high nibble: a byte is in a class when both of its nibbles are. Each class below is
// a product of nibble sets, so two shuffles and an AND stand for eleven comparisons.
enum : std::uint8_t {
    CLASS_QUOTE_PAREN = 0x01,  // " ' ( )
    CLASS_BRACKET = 0x02,      // [ ] { }
    CLASS_BANG = 0x04,         // !
    CLASS_ANGLE = 0x08,        // < >
    CLASS_E = 0x10,            // e
    CLASS_W = 0x20,            // w
    CLASS_I = 0x40,            // i
};

// The classifier's constants, one 32-byte row each. They live in another translation unit
// so that the compiler loads them as memory operands: set1 constants would be rebuilt
// from immediates in every window once the loop runs short of registers.
struct alignas(32) Avx2Constants {
    enum Row {
        LINE_END, TAB, BLANK, SLASH, STAR, EQUALS, SEMICOLON,  // compared with the bytes
        LOW_NIBBLE, LOW_CLASSES, HIGH_CLASSES,                 // the nibble lookup
        LOW_CLASSES_AFTER, HIGH_CLASSES_AFTER,                 // of the byte after
        OTHER, COMPARISON, KEYWORD_LETTER,                     // classes of each mask
        ROWS
    };
    std::uint8_t row[ROWS][32];
};
extern const Avx2Constants AVX2_CONSTANTS;

__attribute__((target("avx2"))) inline __m256i avx2_row(Avx2Constants::Row r) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(AVX2_CONSTANTS.row[r]));
}

__attribute__((target("avx2"))) inline std::uint64_t mask32(__m256i m) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

__attribute__((target("avx2"))) inline std::uint64_t bytes_are(__m256i v, Avx2Constants::Row r) {
    return mask32(_mm256_cmpeq_epi8(v, avx2_row(r)));
}

// Bytes whose class is one of the row's, as a 32-bit mask.
__attribute__((target("avx2"))) inline std::uint64_t in_classes(__m256i cls, Avx2Constants::Row r) {
    __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(cls, avx2_row(r)), _mm256_setzero_si256());
    return ~mask32(none) & 0xffffffffu;
}

// The classes of each of the 32 bytes at p, from the two lookups by nibble.
__attribute__((target("avx2"), always_inline)) inline __m256i nibble_classes(__m256i v, Avx2Constants::Row low_row,
                                                                             Avx2Constants::Row high_row) {
    const __m256i nibble = avx2_row(Avx2Constants::LOW_NIBBLE);
    const __m256i low = _mm256_and_si256(v, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    return _mm256_and_si256(_mm256_shuffle_epi8(avx2_row(low_row), low), _mm256_shuffle_epi8(avx2_row(high_row), high));
}

// Sets the masks' bits [shift, shift + 32) from the 32 bytes at p (and the byte after).
__attribute__((target("avx2"), always_inline)) inline void classify32_avx2(const unsigned char* p, int shift, CodeMasks& m) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i cls = nibble_classes(v, Avx2Constants::LOW_CLASSES, Avx2Constants::HIGH_CLASSES);
    // A letter is a candidate where the byte after it has the letter's class too.
    const __m256i after = nibble_classes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)),
                                         Avx2Constants::LOW_CLASSES_AFTER, Avx2Constants::HIGH_CLASSES_AFTER);
    const std::uint64_t tab = bytes_are(v, Avx2Constants::TAB);
    const std::uint64_t slash = bytes_are(v, Avx2Constants::SLASH);
    m.line_end |= bytes_are(v, Avx2Constants::LINE_END) << shift;
    m.blank |= (bytes_are(v, Avx2Constants::BLANK) | tab) << shift;
    m.tab |= tab << shift;
    m.blank_matters |= (in_classes(_mm256_and_si256(cls, after), Avx2Constants::KEYWORD_LETTER) | slash) << shift;
    m.slash |= slash << shift;
    m.star |= bytes_are(v, Avx2Constants::STAR) << shift;
    m.comparison |= in_classes(cls, Avx2Constants::COMPARISON) << shift;
    m.equals |= bytes_are(v, Avx2Constants::EQUALS) << shift;
    m.semicolon |= bytes_are(v, Avx2Constants::SEMICOLON) << shift;
    m.other |= in_classes(cls, Avx2Constants::OTHER) << shift;
}

__attribute__((target("avx2"))) inline CodeMasks classify64_avx2(const unsigned char* p) {
    CodeMasks m{};
    classify32_avx2(p, 0, m);
    classify32_avx2(p + 32, 32, m);
    return m;
}

// A window loop compiled for AVX2 and the bit instructions every AVX2 processor has: the
// classifier and the bit counts taken inline. Such a loop is to be instantiated in a
// function marked NESTCHECK_FOR_AVX2, and run only where uses_avx2(window) holds.
struct Avx2Isa {
    __attribute__((target("avx2"))) static CodeMasks classify(const ScanWindow&, const unsigned char* p) {
        return classify64_avx2(p);
    }
    __attribute__((target("popcnt"))) static std::int64_t count_bits(std::uint64_t x) { return __builtin_popcountll(x); }
    // The bytes equal to c among the 64 at p, two comparisons of 32.
    __attribute__((target("avx2"))) static std::uint64_t bytes_equal64(const unsigned char* p, char c) {
        const __m256i wanted = _mm256_set1_epi8(c);
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        return mask32(_mm256_cmpeq_epi8(low, wanted)) | mask32(_mm256_cmpeq_epi8(high, wanted)) << 32;
    }
};
// Flattened, so that the classifier and everything else the loop calls is compiled for AVX2.
#define NESTCHECK_FOR_AVX2 __attribute__((target("avx2,popcnt,bmi,bmi2,lzcnt"), flatten))

inline bool uses_avx2(const ScanWindow& w) { return w.classify == &classify64_avx2; }

}  // namespace nestcheck
#endif
