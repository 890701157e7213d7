// Under --modern: the suppression comments. A comment whose text begins (after blanks)
// with "nestcheck:" and one of the words ignore, ignore-next-line and ignore-file, each
// optionally with =RULE,RULE..., and then a blank or the end of the comment, suppresses
// the reports of its line, of the line after it, or of the whole file; an ignore-file
// counts among the comments before the file's first line of code, in its first 64 KiB. Any
// other comment that begins with "nestcheck:" is reported (bad-suppression) and
// suppresses nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "context/checker.h"

namespace nestcheck {

// Reads the suppression a comment's text may begin with (read_suppression).
void read_suppression_words(Checker& k);

// Whether a comment whose text starts at the reader may begin with a suppression: false
// where the block shows that it does not, which is nearly every comment, looked at in
// place for the cost of a byte or two.
[[gnu::always_inline]] inline bool may_begin_suppression(const Reader& r) {
    const unsigned char* p = r.pos;
    // Near the block's end, with characters pending or more than one blank first, the
    // reader reads on (pos is null, end - pos 0, where there is no block).
    if (r.pending_count != 0 || r.end - p < static_cast<std::ptrdiff_t>(SUPPRESSION_WORDS_LENGTH) + 2) return true;
    if (*p == ' ' || *p == '\t') {
        ++p;
        if (*p == ' ' || *p == '\t') return true;
    }
    return *p == SUPPRESSION_WORDS[0] && std::memcmp(p, SUPPRESSION_WORDS, SUPPRESSION_WORDS_LENGTH) == 0;
}

// At the start of a comment's text, its opener just read: reads the suppression it begins
// with, if any. ignore takes effect at once, for the comment's first line; an
// ignore-next-line waits in the suppressions for end_of_suppression_comment. Only blanks
// and the bytes of the suppression are taken from the comment, none that the comment's
// reading acts on.
[[gnu::always_inline]] inline void read_suppression(Checker& k) {
    if (__builtin_expect(may_begin_suppression(k.rd), 0)) read_suppression_words(k);
}

// At the end of the comment: the line after its last line is suppressed, when it said so.
void apply_next_line_suppression(Checker& k);
[[gnu::always_inline]] inline void end_of_suppression_comment(Checker& k) {
    if (__builtin_expect(k.suppressions.next_line != 0, 0)) apply_next_line_suppression(k);
}

}  // namespace nestcheck
