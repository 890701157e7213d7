// Under --modern: the suppression comments. A comment whose text begins (after blanks)
// with "nestcheck:" and one of the words ignore, ignore-next-line and ignore-file, each
// optionally with =RULE,RULE..., and then a blank or the end of the comment, suppresses
// the reports of its line, of the line after it, or of the whole file; an ignore-file
// counts among the comments before the file's first line of code. Any other comment that
// begins with "nestcheck:" is reported (bad-suppression) and suppresses nothing.
#pragma once

#include <cstdint>

#include "context/checker.h"

namespace nestcheck {

// A suppression of the line after a comment, which takes effect at the comment's end.
struct NextLineSuppression {
    std::uint32_t rules = 0;  // 0: none
};

// At the start of a comment's text, its opener just read: reads the suppression it begins
// with, if any. ignore takes effect at once, for the comment's first line; an
// ignore-next-line is returned for end_of_suppression_comment. Only blanks and the bytes of
// the suppression are taken from the comment, none that the comment's reading acts on.
NextLineSuppression read_suppression(Checker& k);

// At the end of the comment: the line after its last line is suppressed, when it said so.
inline void end_of_suppression_comment(Checker& k, const NextLineSuppression& next) {
    if (next.rules != 0) k.suppressions.add(k.fs.cur_line + 1, next.rules);
}

// As a file starts, its first block loaded and nothing read: the ignore-file comments among
// the blank lines, comments and directive lines before its first line of code, read
// straight from the block.
void read_leading_suppressions(Checker& k);

}  // namespace nestcheck
