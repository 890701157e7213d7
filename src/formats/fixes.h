// The fix a record carries, as the formats that have no text to measure lines by give
// it: in words (the gnu format's note), and as the line of its own that it may always be.
#pragma once

#include <string>

#include "records/output.h"
#include "records/record.h"

namespace nestcheck {

// "insert '{' at the end of line 6", "insert '}' as a line of its own before line 9,
// indented 4 columns" (no line end).
// "Insert" with a capital where the words stand on their own.
void put_fix_in_words(Output& out, const Insertion& fix, bool capital = false);
// The fix as a line of its own, with its line end: the indentation in blanks, then the
// character ("    }\n").
std::string fix_as_own_line(const Insertion& fix);

}  // namespace nestcheck
