// Where a checker line stands in the editor's terms. The checker counts lines at LF only;
// the protocol's positions count CR LF, LF and a lone CR as line ends, and columns in
// UTF-16 code units. Ranges are computed on the bytes, then translated, so both agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace nestcheck::lsp {

struct Position {
    std::int64_t line;       // from 0
    std::int64_t character;  // UTF-16 code units from the line's start
};

struct Range {
    Position start;
    Position end;
};

// The range of each checker line (from 1; out of range lines are clamped to the text's
// first or last): from its first character that is not a blank to its end, without the
// CR of a CR LF. A line of blanks only is covered whole. One pass over the text for all.
std::vector<Range> line_ranges(std::string_view text, const std::vector<std::int64_t>& lines);

// The byte offset where a checker line (from 1) begins; the text's size for a line past
// the last.
std::size_t offset_of_line(std::string_view text, std::int64_t line);
// The protocol position of a byte offset of the text.
Position position_of(std::string_view text, std::size_t offset);

// UTF-16 code units of UTF-8 bytes; an ill-formed sequence counts as the replacement
// characters a decoder makes of it (one for each maximal start of a sequence).
std::int64_t utf16_length(std::string_view bytes);

}  // namespace nestcheck::lsp
