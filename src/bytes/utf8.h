#pragma once

#include <cstddef>

namespace nestcheck {

// UTF-8 as well formed in the Unicode standard: no overlong forms, no surrogates, nothing
// above U+10FFFF. The JSON writer, the language server's JSON reader and its UTF-16
// positions all judge bytes by these rules, so that they agree on every byte.

// The sequence a first byte starts: how many bytes it takes (1 for ASCII, 0 for a byte
// that starts none) and the range its second byte must lie in.
struct Utf8Start {
    std::size_t length;
    unsigned char second_lo, second_hi;
};

constexpr Utf8Start utf8_start(unsigned char c) {
    if (c < 0x80) return {1, 0, 0};
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    if (c == 0xE0) return {3, 0xA0, 0xBF};  // no overlong forms
    if (c == 0xED) return {3, 0x80, 0x9F};  // no surrogates
    if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};  // no overlong forms
    if (c == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

// The bytes of p[0, left) that make its first character: a whole well-formed sequence,
// or else the longest start of one, at least one byte (which a decoder replaces by one
// character, as the Unicode standard recommends). `well_formed` says which. left >= 1.
inline std::size_t utf8_prefix(const unsigned char* p, std::size_t left, bool& well_formed) {
    const Utf8Start start = utf8_start(p[0]);
    if (start.length <= 1) {
        well_formed = start.length == 1;
        return 1;
    }
    std::size_t i = 1;
    if (i < left && p[1] >= start.second_lo && p[1] <= start.second_hi)
        for (++i; i < start.length && i < left && p[i] >= 0x80 && p[i] <= 0xBF; ++i) {}
    well_formed = i == start.length;
    return i;
}

// The length of the well-formed sequence at p (1 for ASCII), or 0 where there is none.
inline std::size_t utf8_length(const unsigned char* p, std::size_t left) {
    bool well_formed;
    const std::size_t n = utf8_prefix(p, left, well_formed);
    return well_formed ? n : 0;
}

}  // namespace nestcheck
