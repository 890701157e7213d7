// What the suppression comments of the file being checked say (under --modern): the
// rules suppressed in the whole file, and those suppressed on each line. The reader fills
// it as it meets the comments; the gate asks it about each report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "records/record.h"
#include "records/types.h"

namespace nestcheck {

// The words a suppression comment's text begins with.
constexpr char SUPPRESSION_WORDS[] = "nestcheck:";
constexpr std::size_t SUPPRESSION_WORDS_LENGTH = sizeof SUPPRESSION_WORDS - 1;

// Whether the bytes [p, end) hold the words anywhere.
inline bool holds_suppression_words(const unsigned char* p, const unsigned char* end) {
    while (end - p >= static_cast<std::ptrdiff_t>(SUPPRESSION_WORDS_LENGTH)) {
        p = static_cast<const unsigned char*>(std::memchr(p, 'n', static_cast<std::size_t>(end - p)));
        if (!p || end - p < static_cast<std::ptrdiff_t>(SUPPRESSION_WORDS_LENGTH)) return false;
        if (std::memcmp(p, SUPPRESSION_WORDS, SUPPRESSION_WORDS_LENGTH) == 0) return true;
        ++p;
    }
    return false;
}

// Every rule a comment may suppress: those that --disable may switch off.
constexpr std::uint32_t all_suppressible_rules() {
    std::uint32_t rules = 0;
    for (int r = 0; r < RULE_COUNT; ++r)
        if (r != RULE_STACK_OVERFLOW && r != RULE_ERRORS_SUPPRESSED && r != RULE_WARNINGS_SUPPRESSED)
            rules |= std::uint32_t{1} << r;
    return rules;
}

struct SuppressedLine {
    Num line;
    std::uint32_t rules;
};

struct Suppressions {
    std::uint32_t file = 0;              // ignore-file
    std::vector<SuppressedLine> lines;   // ignore and ignore-next-line, sorted by line
    std::uint32_t next_line = 0;  // an ignore-next-line read, for the line after its comment's end

    void clear() {
        next_line = 0;
        file = 0;
        lines.clear();
    }
    bool any() const { return file != 0 || !lines.empty(); }

    void add(Num line, std::uint32_t rules) {
        // Comments come in order of their lines, so this is mostly an append.
        auto it = std::lower_bound(lines.begin(), lines.end(), line,
                                   [](const SuppressedLine& s, Num l) { return s.line < l; });
        if (it != lines.end() && it->line == line) it->rules |= rules;
        else lines.insert(it, SuppressedLine{line, rules});
    }

    bool covers(Rule rule, Num line) const {
        const std::uint32_t bit = std::uint32_t{1} << rule;
        if (file & bit) return true;
        if (line <= 0 || lines.empty()) return false;
        auto it = std::lower_bound(lines.begin(), lines.end(), line,
                                   [](const SuppressedLine& s, Num l) { return s.line < l; });
        return it != lines.end() && it->line == line && (it->rules & bit) != 0;
    }

    // Whether a line from `from` on is suppressed: what a check that starts there cannot know.
    bool reaches(Num from) const { return file != 0 || (!lines.empty() && lines.back().line >= from); }
};

}  // namespace nestcheck
