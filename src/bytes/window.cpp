// Classification of 64-byte windows for the fast path, in two widths. Both mark exactly
// the same bytes; the unit tests compare them with each other and with the tables.
#include "bytes/window.h"

#include "bytes/window_avx2.h"

#ifdef NESTCHECK_SSE2
#include <immintrin.h>

namespace nestcheck {

namespace {

inline std::uint64_t mask16(__m128i m) { return static_cast<std::uint16_t>(_mm_movemask_epi8(m)); }

// The 'i' and 'w' at p's window bits in `letters` that are keyword candidates, by the
// tables: they are few, and SSE2 has no lookup to test the byte after them by nibbles.
std::uint64_t candidate_letters(const unsigned char* p, std::uint64_t letters) {
    std::uint64_t kept = 0;
    for (; letters != 0; letters &= letters - 1) {
        const int i = first_bit(letters);
        if (keyword_candidate(p[i], p[i + 1])) kept |= std::uint64_t{1} << i;
    }
    return kept;
}

}  // namespace

CodeMasks classify64_sse2(const unsigned char* p) {
    CodeMasks m{};
    std::uint64_t i_or_w = 0;
    for (int i = 0; i < 64; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));  // [ ] onto { }
        __m128i slash = bytes_equal(v, '/');
        m.line_end |= mask16(bytes_equal(v, '\n')) << i;
        __m128i tab = bytes_equal(v, '\t');
        m.blank |= mask16(_mm_or_si128(bytes_equal(v, ' '), tab)) << i;
        m.tab |= mask16(tab) << i;
        m.blank_matters |= mask16(_mm_or_si128(bytes_equal(v, 'e'), slash)) << i;
        i_or_w |= mask16(_mm_or_si128(bytes_equal(v, 'i'), bytes_equal(v, 'w'))) << i;
        m.slash |= mask16(slash) << i;
        m.star |= mask16(bytes_equal(v, '*')) << i;
        m.comparison |= mask16(any_of_three(v, '!', '<', '>')) << i;
        m.equals |= mask16(bytes_equal(v, '=')) << i;
        m.semicolon |= mask16(bytes_equal(v, ';')) << i;
        __m128i other = _mm_or_si128(any_of_three(v, '"', '\'', '('), bytes_equal(v, ')'));
        other = _mm_or_si128(other, _mm_or_si128(bytes_equal(folded, '{'), bytes_equal(folded, '}')));
        m.other |= mask16(other) << i;
    }
    m.blank_matters |= candidate_letters(p, i_or_w);
    return m;
}

namespace {

constexpr std::uint8_t LOW_NIBBLE_CLASSES[16] = {
    0, CLASS_BANG, CLASS_QUOTE_PAREN, 0, 0, CLASS_E, 0, CLASS_QUOTE_PAREN | CLASS_W,
    CLASS_QUOTE_PAREN, CLASS_QUOTE_PAREN | CLASS_I, 0, CLASS_BRACKET, CLASS_ANGLE, CLASS_BRACKET,
    CLASS_ANGLE, 0};
constexpr std::uint8_t HIGH_NIBBLE_CLASSES[16] = {
    0, 0, CLASS_QUOTE_PAREN | CLASS_BANG, CLASS_ANGLE, 0, CLASS_BRACKET, CLASS_E | CLASS_I,
    CLASS_BRACKET | CLASS_W, 0, 0, 0, 0, 0, 0, 0, 0};

// The classes of the byte after each: the letter classes whose byte before it is a
// keyword candidate, every byte for 'e'.
constexpr std::uint8_t nibble_classes_after(int nibble, bool high) {
    const std::uint16_t after_i = high ? AFTER_I.high : AFTER_I.low;
    const std::uint16_t after_w = high ? AFTER_W.high : AFTER_W.low;
    return static_cast<std::uint8_t>(CLASS_E | (after_i >> nibble & 1 ? CLASS_I : 0) | (after_w >> nibble & 1 ? CLASS_W : 0));
}

constexpr Avx2Constants make_avx2_constants() {
    Avx2Constants c{};
    auto fill = [&c](Avx2Constants::Row r, std::uint8_t value) {
        for (std::uint8_t& b : c.row[r]) b = value;
    };
    fill(Avx2Constants::LINE_END, '\n');
    fill(Avx2Constants::TAB, '\t');
    fill(Avx2Constants::BLANK, ' ');
    fill(Avx2Constants::SLASH, '/');
    fill(Avx2Constants::STAR, '*');
    fill(Avx2Constants::EQUALS, '=');
    fill(Avx2Constants::SEMICOLON, ';');
    fill(Avx2Constants::LOW_NIBBLE, 0x0f);
    fill(Avx2Constants::OTHER, CLASS_QUOTE_PAREN | CLASS_BRACKET);
    fill(Avx2Constants::COMPARISON, CLASS_BANG | CLASS_ANGLE);
    fill(Avx2Constants::KEYWORD_LETTER, CLASS_E | CLASS_I | CLASS_W);
    for (int i = 0; i < 32; ++i) {  // vpshufb looks up within each 16-byte lane
        c.row[Avx2Constants::LOW_CLASSES][i] = LOW_NIBBLE_CLASSES[i % 16];
        c.row[Avx2Constants::HIGH_CLASSES][i] = HIGH_NIBBLE_CLASSES[i % 16];
        c.row[Avx2Constants::LOW_CLASSES_AFTER][i] = nibble_classes_after(i % 16, false);
        c.row[Avx2Constants::HIGH_CLASSES_AFTER][i] = nibble_classes_after(i % 16, true);
    }
    return c;
}

}  // namespace

const Avx2Constants AVX2_CONSTANTS = make_avx2_constants();

Classifier best_classifier() {
    static const Classifier chosen = __builtin_cpu_supports("avx2") ? classify64_avx2 : classify64_sse2;
    return chosen;
}

Classifier avx2_classifier_if_supported() {
    return __builtin_cpu_supports("avx2") ? classify64_avx2 : nullptr;
}

}  // namespace nestcheck
#endif
