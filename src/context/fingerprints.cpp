#include "records/fingerprints.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bytes/window.h"
#include "context/checker.h"

namespace nestcheck {

namespace {

constexpr std::uint64_t FNV_OFFSET = LineHasher::FNV_OFFSET;

std::uint64_t fnv(std::uint64_t h, const char* data, std::size_t size) { return LineHasher::fnv(h, data, size); }

}  // namespace

void PassedLines::take(const char* data, std::size_t size) {
    while (size > 0) {
        const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
        const std::size_t piece = end ? static_cast<std::size_t>(end - data) : size;
        last.add(data, piece);
        if (!end) return;
        ended.push_back(last.end_line());
        data = end + 1;
        size -= piece + 1;
    }
}

void Rereading::start(Source* source, const PassedLines* passed) {
    source_ = source;
    passed_ = passed;
    read_to_ = Place{1, 0};
    marks_.assign(1, Place{1, 0});
}

namespace {

// How many line ends the 64 bytes at p hold, where the vector instructions can say fast.
bool count_line_ends64(const char* p, Num& count) {
#ifdef NESTCHECK_SSE2
    count = count_bits(bytes_equal64(reinterpret_cast<const unsigned char*>(p), '\n'));
    return true;
#else
    (void)p, (void)count;
    return false;
#endif
}

}  // namespace

// Reads from a line start on, until each line of [first, last) has its hash in out (or
// the input ends); returns the start of a line at or before the one after the last.
// Marking, it marks line starts on the way.
Rereading::Place Rereading::scan(Place from, const Num* first, const Num* last, std::uint64_t* out, bool marking) {
    LineHasher hasher;
    Place at = from;  // its offset is known at line ends found one by one
    Place known = from;
    if (buffer_.empty()) buffer_.resize(16 * 1024);
    std::uint64_t offset = from.offset;
    while (first != last) {
        const long n = source_->read_at(offset, buffer_.data(), buffer_.size());
        if (n <= 0) {  // the end, or the input changed under us: the lines left are empty
            if (*first == at.line) *out++ = hasher.end_line(), ++first;
            for (; first != last; ++first) *out++ = LineHasher::FNV_OFFSET;
            return known;
        }
        const char* const start = reinterpret_cast<const char*>(buffer_.data());
        const char* data = start;
        std::size_t size = static_cast<std::size_t>(n);
        while (size > 0 && first != last) {
            // Whole windows before the next line asked for (and the next mark) go by counted.
            Num count;
            while (size >= 64 && at.line < *first && count_line_ends64(data, count) && at.line + count < *first &&
                   !(marking && offset + static_cast<std::uint64_t>(data - start) + 64 >= marks_.back().offset + mark_bytes_)) {
                at.line += count;
                data += 64;
                size -= 64;
            }
            if (size == 0) break;
            const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
            const std::size_t piece = end ? static_cast<std::size_t>(end - data) : size;
            const bool wanted = at.line == *first;
            if (wanted) hasher.add(data, piece);
            if (!end) break;
            if (wanted) *out++ = hasher.end_line(), ++first;
            data = end + 1;
            size -= piece + 1;
            ++at.line;
            at.offset = offset + static_cast<std::uint64_t>(data - start);
            known = at;
            if (marking && at.offset >= marks_.back().offset + mark_bytes_) marks_.push_back(at);
        }
        offset += static_cast<std::uint64_t>(n);
    }
    return known;
}

std::vector<std::uint64_t> Rereading::hashes(const std::vector<Num>& lines) {
    std::vector<std::uint64_t> out(lines.size(), LineHasher::FNV_OFFSET);
    if (passed_) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::size_t index = static_cast<std::size_t>(lines[i] - 1);
            if (index < passed_->ended.size()) out[i] = passed_->ended[index];
            else if (index == passed_->ended.size()) out[i] = passed_->last.line_so_far();
        }
        return out;
    }
    if (!source_) return out;
    const Num* line = lines.data();
    const Num* const end = line + lines.size();
    // Lines behind where the last batch ended, each group from the mark before it.
    while (line != end && *line < read_to_.line) {
        auto mark = std::upper_bound(marks_.begin(), marks_.end(), *line,
                                     [](Num l, const Place& p) { return l < p.line; }) - 1;
        const Num next_mark = mark + 1 != marks_.end() ? mark[1].line : read_to_.line;
        const Num* group_end = std::lower_bound(line, end, std::min(next_mark, read_to_.line));
        scan(*mark, line, group_end, out.data() + (line - lines.data()), false);
        line = group_end;
    }
    if (line != end) read_to_ = scan(read_to_, line, end, out.data() + (line - lines.data()), true);
    return out;
}

void fingerprint_held_reports(Checker& k, std::size_t count) {
    std::vector<Num> lines;
    for (std::size_t i = 0; i < count; ++i) {
        const Record& r = k.held[i].record;
        if (!r.has_fingerprint && r.line > 0) lines.push_back(r.line);
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    const std::vector<std::uint64_t> hashes = k.rereading.hashes(lines);
    // Which occurrence of its rule and text a report is, in the file's order.
    auto& seen = k.occurrences;
    for (std::size_t i = 0; i < count; ++i) {
        Record& r = k.held[i].record;
        if (r.has_fingerprint) continue;
        std::uint64_t text;
        if (r.line > 0) {
            text = hashes[static_cast<std::size_t>(std::lower_bound(lines.begin(), lines.end(), r.line) - lines.begin())];
        } else {
            // A report of the whole file: its message, detail lines included.
            text = fnv(FNV_OFFSET, r.text, r.length);
        }
        const Num occurrence = seen[RuleAndText{static_cast<int>(r.rule), text}]++;
        const char* id = rule_info(r.rule).id;
        std::uint64_t f = fnv(FNV_OFFSET, id, std::strlen(id));
        f = fnv(f, "\0", 1);
        char bytes[8];  // in one order on every machine
        for (int b = 0; b < 8; ++b) bytes[b] = static_cast<char>((text >> (8 * b)) & 0xFF);
        f = fnv(f, bytes, sizeof bytes);
        f = fnv(f, "\0", 1);
        char digits[24];
        char* d = digits + sizeof digits;
        for (Num o = occurrence; d == digits + sizeof digits || o != 0; o /= 10) *--d = static_cast<char>('0' + o % 10);
        f = fnv(f, d, static_cast<std::size_t>(digits + sizeof digits - d));
        r.fingerprint = f;
        r.has_fingerprint = true;
    }
}

std::string fingerprint_text(std::uint64_t fingerprint) {
    static const char HEX[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, fingerprint >>= 4) s[static_cast<std::size_t>(i)] = HEX[fingerprint & 15];
    return s;
}

}  // namespace nestcheck
