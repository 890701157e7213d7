// The AVX2 classifier of 64-byte windows, inline so that a loop compiled for AVX2 can
// take it in; the caller checks that the processor has AVX2 before calling it.
#pragma once

#include "reader/scan.h"

#ifdef NESTCHECK_SSE2
#include <immintrin.h>

namespace nestcheck {

__attribute__((target("avx2"))) inline __m256i eq32(__m256i v, char c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

__attribute__((target("avx2"))) inline std::uint64_t mask32(__m256i m) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

// One byte of classes per input byte, from two 16-entry tables indexed by the low and
// the high nibble: a byte is in a class when both of its nibbles are. Each class below is
// a product of nibble sets, so two shuffles and an AND stand for eleven comparisons.
enum : std::uint8_t {
    CLASS_QUOTE_PAREN = 0x01,  // " ' ( )
    CLASS_BRACKET = 0x02,      // [ ] { }
    CLASS_BANG = 0x04,         // !
    CLASS_ANGLE = 0x08,        // < >
    CLASS_E_I = 0x10,          // e i
    CLASS_W = 0x20,            // w
};

__attribute__((target("avx2"))) inline __m256i nibble_table(const std::uint8_t (&t)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

inline constexpr std::uint8_t LOW_NIBBLE_CLASSES[16] = {
    0, CLASS_BANG, CLASS_QUOTE_PAREN, 0, 0, CLASS_E_I, 0, CLASS_QUOTE_PAREN | CLASS_W,
    CLASS_QUOTE_PAREN, CLASS_QUOTE_PAREN | CLASS_E_I, 0, CLASS_BRACKET, CLASS_ANGLE, CLASS_BRACKET,
    CLASS_ANGLE, 0};
inline constexpr std::uint8_t HIGH_NIBBLE_CLASSES[16] = {
    0, 0, CLASS_QUOTE_PAREN | CLASS_BANG, CLASS_ANGLE, 0, CLASS_BRACKET, CLASS_E_I,
    CLASS_BRACKET | CLASS_W, 0, 0, 0, 0, 0, 0, 0, 0};

// Bytes whose class is one of `classes`, as a 32-bit mask.
__attribute__((target("avx2"))) inline std::uint64_t in_classes(__m256i cls, std::uint8_t classes) {
    __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(cls, _mm256_set1_epi8(static_cast<char>(classes))),
                                     _mm256_setzero_si256());
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none)) & 0xffffffffu;
}

struct HalfMasks {
    std::uint64_t line_end, blank, tab, eiw, slash, star, comparison, equals, semicolon, other;
};

__attribute__((target("avx2"))) inline HalfMasks classify32_avx2(const unsigned char* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i low = _mm256_and_si256(v, _mm256_set1_epi8(0x0f));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0f));
    const __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(nibble_table(LOW_NIBBLE_CLASSES), low),
                                         _mm256_shuffle_epi8(nibble_table(HIGH_NIBBLE_CLASSES), high));
    const __m256i tab = eq32(v, '\t');
    HalfMasks h;
    h.line_end = mask32(eq32(v, '\n'));
    h.blank = mask32(_mm256_or_si256(eq32(v, ' '), tab));
    h.tab = mask32(tab);
    h.eiw = in_classes(cls, CLASS_E_I | CLASS_W);
    h.slash = mask32(eq32(v, '/'));
    h.star = mask32(eq32(v, '*'));
    h.comparison = in_classes(cls, CLASS_BANG | CLASS_ANGLE);
    h.equals = mask32(eq32(v, '='));
    h.semicolon = mask32(eq32(v, ';'));
    h.other = in_classes(cls, CLASS_QUOTE_PAREN | CLASS_BRACKET);
    return h;
}

__attribute__((target("avx2"))) inline CodeMasks classify64_avx2(const unsigned char* p) {
    const HalfMasks a = classify32_avx2(p);
    const HalfMasks b = classify32_avx2(p + 32);
    CodeMasks m;
    m.line_end = a.line_end | b.line_end << 32;
    m.blank = a.blank | b.blank << 32;
    m.tab = a.tab | b.tab << 32;
    m.slash = a.slash | b.slash << 32;
    m.blank_matters = (a.eiw | b.eiw << 32) | m.slash;
    m.star = a.star | b.star << 32;
    m.comparison = a.comparison | b.comparison << 32;
    m.equals = a.equals | b.equals << 32;
    m.semicolon = a.semicolon | b.semicolon << 32;
    m.other = a.other | b.other << 32;
    return m;
}


}  // namespace nestcheck
#endif
