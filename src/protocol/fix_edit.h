// A diagnostic's fix as the protocol's TextEdit: where in the text its character goes,
// found in the text itself (the checker knows lines, not where their code ends).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nestcheck/diagnostics.h"
#include "protocol/positions.h"

namespace nestcheck::lsp {

struct FixEdit {
    Range range;  // empty: an insertion
    std::string new_text;
};

// The edit that applies the fix to the text it was found in; none for a diagnostic
// without one. At the end of a line's code the brace follows a blank, before any comment
// that ends the line; as a line of its own it takes the indentation of the line it goes
// before where that measures as wanted (tabs kept), else blanks, and ends as the text's
// first line does.
std::optional<FixEdit> fix_edit(std::string_view text, const Fix& fix);

// The fix in words, for a quick fix's title: "Insert '{' at the end of line 6".
std::string fix_title(const Fix& fix);

// Where a line's code ends: the byte offset after its last byte that is neither a blank
// nor in a comment, reading the line from its start in code ([begin, end) is the line
// without its line end). begin when the line holds no code.
std::size_t end_of_code(std::string_view text, std::size_t begin, std::size_t end);

}  // namespace nestcheck::lsp
