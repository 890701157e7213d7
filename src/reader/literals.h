// Character constants and string literals, read raw so that nothing inside them is
// taken for a comment, a blank, a delimiter or a keyword.
#pragma once

#include "context/checker.h"

namespace nestcheck {

// After a single quote: checks the constant's form and consumes it.
void check_char_constant(Checker& k);
// After a double quote: consumes the string literal up to its closing quote.
void skip_string(Checker& k);
// The same for the string whose opening quote the fast path met at `quote`.
inline void string_at(Checker& k, const unsigned char* quote) {
    skip_to(k.rd, quote + 1);
    note_spot(k, quote);
    skip_string(k);
}

}  // namespace nestcheck
