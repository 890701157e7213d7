// Under --modern, where a file's leading text ends: the blanks, comments and directive
// lines before its first code, among which alone an ignore-file counts. Each block is
// scanned as it loads, in a state that goes on from one block to the next, so that the
// end found is the same whatever the blocks (a pipe's short reads, tiny test blocks).
// Only the first LEADING_TEXT_LIMIT bytes count: the reports made there wait for the
// ignore-file comments that may follow, and a file of nothing but comments or directive
// lines must not keep all of its reports.
#pragma once

#include <cstdint>

namespace nestcheck {

constexpr std::uint64_t NO_OFFSET = ~std::uint64_t{0};
// Far beyond a licence header; small enough that the reports held before it stay bounded
// (at worst a nested comment opener every two bytes: about 45 MB at the peak).
constexpr std::uint64_t LEADING_TEXT_LIMIT = 64 * 1024;

struct LeadingText {
    enum class In : unsigned char { TEXT, SLASH, BLOCK_COMMENT, LINE_COMMENT, DIRECTIVE, LITERAL };
    bool watched = false;   // this input is a file's start, whose leading text counts
    bool scanning = false;  // watched, and neither its first code nor the limit met yet
    In in = In::TEXT;
    bool in_directive = false;  // the '/' or comment being scanned stands in a directive line
    bool line_start = true;     // only blanks so far on this line: a '#' begins a directive
    bool star = false;          // in a block comment, after a '*'
    // In a line comment or a directive line: 1 after a backslash, 2 after a backslash and
    // a CR; a line end there continues the line.
    int backslash = 0;
    unsigned char quote = 0;  // of the literal in a directive line being scanned
    std::uint64_t slash = 0;               // the offset of a '/' that may open a comment
    std::uint64_t first_code = NO_OFFSET;  // the offset of the first byte of code, if before the limit
};

// Scans the block [p, end), whose first byte is at offset `at` of the input, on from
// where the last block left the scan; stops scanning at the first code or the limit.
void scan_leading_text(LeadingText& t, const unsigned char* p, const unsigned char* end, std::uint64_t at);

}  // namespace nestcheck
