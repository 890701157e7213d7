/*
 * Converts between byte offsets, line numbers counted from 1, and protocol positions, which count
 * lines from 0 and columns in UTF-16 units. Two notions of a line meet here: line numbers coming
 * in are resolved by LF alone, while positions going out also count a lone CR as a line end.
 * line_ranges therefore goes through byte offsets: it finds the lines' starts, trims them to
 * spans, and has positions_of translate all the offsets in one sorted sweep.
 */
#include "protocol/positions.h"

#include "bytes/utf8.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace nestcheck::lsp {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// Byte offsets of the starts of the wanted lines (sorted, unique, from 1), in one pass.
std::vector<std::size_t> line_starts(std::string_view text, const std::vector<std::int64_t>& sorted_lines) {
    std::vector<std::size_t> starts;
    starts.reserve(sorted_lines.size());
    std::int64_t line = 1;
    std::size_t offset = 0;
    for (std::int64_t want : sorted_lines) {
        while (line < want) {
            const void* lf = std::memchr(text.data() + offset, '\n', text.size() - offset);
            if (!lf) break;  // past the last line: clamped to it
            offset = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
            ++line;
        }
        starts.push_back(offset);
    }
    return starts;
}

// Protocol positions of byte offsets (sorted), in one pass: line ends are counted up to
// each offset, the column measured from the last line end before it.
std::vector<Position> positions_of(std::string_view text, const std::vector<std::size_t>& sorted_offsets) {
    std::vector<Position> out;
    out.reserve(sorted_offsets.size());
    std::int64_t line = 0;
    std::size_t line_start = 0, counted = 0;  // the text before counted has been scanned
    for (std::size_t offset : sorted_offsets) {
        while (counted < offset) {
            const char* p = text.data() + counted;
            const char* hit = static_cast<const char*>(std::memchr(p, '\n', offset - counted));
            // A lone CR is rare; look for it only up to the next LF.
            std::size_t span = hit ? static_cast<std::size_t>(hit - p) : offset - counted;
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', span));
            if (cr) {
                std::size_t at = static_cast<std::size_t>(cr - text.data());
                if (at + 1 < text.size() && text[at + 1] == '\n') {
                    // CR LF: one line end, taken with its LF (at + 1 may lie past offset).
                    if (at + 1 >= offset) {
                        counted = offset;
                        break;
                    }
                    counted = at + 2;
                } else {
                    counted = at + 1;
                }
                ++line;
                line_start = counted;
                continue;
            }
            if (!hit) {
                counted = offset;
                break;
            }
            counted = static_cast<std::size_t>(hit - text.data()) + 1;
            ++line;
            line_start = counted;
        }
        out.push_back(Position{line, utf16_length(text.substr(line_start, offset - line_start))});
    }
    return out;
}

}  // namespace

std::size_t offset_of_line(std::string_view text, std::int64_t line) {
    std::size_t offset = 0;
    for (std::int64_t l = 1; l < line; ++l) {
        const void* lf = std::memchr(text.data() + offset, '\n', text.size() - offset);
        if (!lf) return text.size();
        offset = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
    }
    return offset;
}

// Scans from the start of the text on each call, so many offsets are better sorted and passed to
// positions_of together. offset must not exceed the text's size.
Position position_of(std::string_view text, std::size_t offset) { return positions_of(text, {offset})[0]; }

// A malformed piece, as utf8_prefix measures it, counts as one unit. A two-byte character followed
// by a four-byte one gives 1 + 2 = 3.
std::int64_t utf16_length(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0, n = bytes.size();
    std::int64_t units = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i, ++units;
            continue;
        }
        bool well_formed;
        std::size_t len = utf8_prefix(s + i, n - i, well_formed);
        i += len;
        units += well_formed && len == 4 ? 2 : 1;  // beyond the BMP: a surrogate pair
    }
    return units;
}

// Gives one range per entry of lines, in the caller's order and with duplicates kept; the sorted
// copy serves only the scan. Numbers below 1 are taken as 1.
std::vector<Range> line_ranges(std::string_view text, const std::vector<std::int64_t>& lines) {
    std::vector<std::int64_t> sorted(lines);
    for (auto& l : sorted) l = std::max<std::int64_t>(l, 1);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::size_t> starts = line_starts(text, sorted);

    // Each line's first non-blank byte and its end, as byte offsets.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::size_t> offsets;
    for (std::size_t start : starts) {
        const void* lf = std::memchr(text.data() + start, '\n', text.size() - start);
        std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
        if (end > start && text[end - 1] == '\r') --end;
        std::size_t first = start;
        while (first < end && (is_blank(text[first]) || text[first] == '\r')) ++first;
        // A line of blanks alone is covered from its start, and an empty line gives an empty
        // range.
        if (first == end) first = start;
        spans.emplace_back(first, end);
        offsets.push_back(first);
        offsets.push_back(end);
    }
    std::vector<std::size_t> sorted_offsets(offsets);
    // Lines past the end share the last line's start, so the offsets can repeat and step
    // backwards, which positions_of cannot follow.
    std::sort(sorted_offsets.begin(), sorted_offsets.end());
    sorted_offsets.erase(std::unique(sorted_offsets.begin(), sorted_offsets.end()), sorted_offsets.end());
    std::vector<Position> positions = positions_of(text, sorted_offsets);
    auto position_at = [&](std::size_t offset) {
        auto it = std::lower_bound(sorted_offsets.begin(), sorted_offsets.end(), offset);
        return positions[static_cast<std::size_t>(it - sorted_offsets.begin())];
    };

    std::vector<Range> out;
    out.reserve(lines.size());
    for (std::int64_t l : lines) {
        // Needs the same clamp as the sorted copy, or the search could miss the entry.
        auto it = std::lower_bound(sorted.begin(), sorted.end(), std::max<std::int64_t>(l, 1));
        const auto& span = spans[static_cast<std::size_t>(it - sorted.begin())];
        out.push_back(Range{position_at(span.first), position_at(span.second)});
    }
    return out;
}

}  // namespace nestcheck::lsp
