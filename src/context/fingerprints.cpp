#include "context/fingerprints.h"

#include <algorithm>
#include <map>
#include <utility>

#include "context/checker.h"

namespace nestcheck {

namespace {

constexpr std::uint64_t FNV_OFFSET = LineHasher::FNV_OFFSET;

std::uint64_t fnv(std::uint64_t h, const char* data, std::size_t size) { return LineHasher::fnv(h, data, size); }
std::uint64_t fnv(std::uint64_t h, const std::string& s) { return fnv(h, s.data(), s.size()); }

// Picks the hashes of the lines asked for as the lines go by.
class LinePicker {
public:
    LinePicker(const std::vector<Num>& lines, std::vector<std::uint64_t>& hashes) : lines_(lines), hashes_(hashes) {
        hashes_.assign(lines.size(), FNV_OFFSET);
    }
    void line_done(std::uint64_t hash) {
        if (next_ < lines_.size() && line_ == lines_[next_]) hashes_[next_++] = hash;
        ++line_;
    }
    // The last line, when the input ends without its line end.
    void input_done(std::uint64_t hash) { line_done(hash); }
    bool done() const { return next_ >= lines_.size(); }

private:
    const std::vector<Num>& lines_;
    std::vector<std::uint64_t>& hashes_;
    std::size_t next_ = 0;
    Num line_ = 1;
};

}  // namespace

std::vector<std::uint64_t> line_hashes(const Rereading& input, const std::vector<Num>& lines) {
    std::vector<std::uint64_t> hashes;
    LinePicker picker(lines, hashes);
    if (input.passed) {
        for (std::uint64_t h : input.passed->ended) {
            if (picker.done()) break;
            picker.line_done(h);
        }
        picker.input_done(input.passed->last.line_so_far());
    } else if (input.source) {
        LineHasher hasher;
        std::vector<unsigned char> buffer(64 * 1024);
        for (std::uint64_t offset = 0; !picker.done();) {
            const long n = input.source->read_at(offset, buffer.data(), buffer.size());
            if (n <= 0) {  // the end, or the input changed under us: the lines left are empty
                picker.input_done(hasher.line_so_far());
                break;
            }
            hasher.take(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n),
                        [&picker](std::uint64_t h) { picker.line_done(h); });
            offset += static_cast<std::uint64_t>(n);
        }
    }
    return hashes;
}

void fingerprint_held_reports(Checker& k) {
    std::vector<Num> lines;
    for (const HeldReport& h : k.held)
        if (h.record.line > 0) lines.push_back(h.record.line);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    const std::vector<std::uint64_t> hashes = line_hashes(k.rereading, lines);
    // Which occurrence of its rule and text a report is, in the file's order.
    auto& seen = k.occurrences;
    for (HeldReport& h : k.held) {
        if (h.record.has_fingerprint) continue;
        const Record& r = h.record;
        std::uint64_t text;
        if (r.line > 0) {
            text = hashes[static_cast<std::size_t>(std::lower_bound(lines.begin(), lines.end(), r.line) - lines.begin())];
        } else {
            // A report of the whole file: its message, detail lines included.
            text = fnv(FNV_OFFSET, r.text, r.length);
        }
        const Num occurrence = seen[{static_cast<int>(r.rule), text}]++;
        std::uint64_t f = fnv(FNV_OFFSET, std::string(rule_info(r.rule).id));
        f = fnv(f, "\0", 1);
        char bytes[8];  // in one order on every machine
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((text >> (8 * i)) & 0xFF);
        f = fnv(f, bytes, sizeof bytes);
        f = fnv(f, "\0", 1);
        f = fnv(f, std::to_string(occurrence));
        h.record.fingerprint = f;
        h.record.has_fingerprint = true;
    }
}

std::string fingerprint_text(std::uint64_t fingerprint) {
    static const char HEX[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, fingerprint >>= 4) s[static_cast<std::size_t>(i)] = HEX[fingerprint & 15];
    return s;
}

}  // namespace nestcheck
