// Where a segment of a large input starts: the line end after the first '}' alone on its
// line in the segment's share of the input. There the checker's state is most often that
// of a file's start. A pure search over the input's bytes, read at offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/read_block.h"
#include "nestcheck/nestcheck.h"

namespace nestcheck {

constexpr std::uint64_t NO_START = ~std::uint64_t{0};
// A segment's start is looked for in pieces of this size.
constexpr std::size_t SCAN_BYTES = 4096;

// The offset, within piece, of the line end after the first '}' that has line ends on
// both sides and whose own offset lies in [1, size - 1); -1 when there is none.
std::ptrdiff_t brace_line_in(const unsigned char* piece, std::size_t size);

// The start of segment n > 0: the line end after the first '}' in
// [n * segment_bytes, (n + 1) * segment_bytes) that has line ends on both sides; 0 for
// segment 0. NO_START when there is none: the search is bounded, so that text without
// such lines costs each segment a look at its own bytes only. scan is a read block of
// SCAN_BYTES.
std::uint64_t find_segment_start(Source& in, std::uint64_t n, std::size_t segment_bytes, const ReadBlock& scan);

}  // namespace nestcheck
