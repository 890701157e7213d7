// The search for a segment's start.
#include "segments/segment_start.h"

#include <algorithm>
#include <cstring>

namespace nestcheck {

std::ptrdiff_t brace_line_in(const unsigned char* piece, std::size_t size) {
    if (size < 3) return -1;
    const unsigned char* const end = piece + size - 1;  // a '}' needs the byte after it
    for (const unsigned char* p = piece + 1; p < end; ++p) {
        p = static_cast<const unsigned char*>(std::memchr(p, '}', static_cast<std::size_t>(end - p)));
        if (!p) break;
        if (p[-1] == '\n' && p[1] == '\n') return p - piece + 1;
    }
    return -1;
}

std::uint64_t find_segment_start(Source& in, std::uint64_t n, std::size_t segment_bytes, const ReadBlock& scan) {
    if (n == 0) return 0;
    std::uint64_t pos = n * segment_bytes - 1;            // the piece starts with the byte before
    const std::uint64_t limit = pos + segment_bytes + 2;  // and ends with the byte after
    while (limit - pos >= 3) {
        unsigned char* const piece = read_place(scan, pos);
        const long got = in.read_at(pos, piece, static_cast<std::size_t>(std::min<std::uint64_t>(SCAN_BYTES, limit - pos)));
        if (got < 3) return NO_START;  // the end, or a read error
        const std::ptrdiff_t found = brace_line_in(piece, static_cast<std::size_t>(got));
        if (found >= 0) return pos + static_cast<std::uint64_t>(found);
        pos += static_cast<std::uint64_t>(got) - 2;  // the next piece sees the last two again
    }
    return NO_START;
}

}  // namespace nestcheck
