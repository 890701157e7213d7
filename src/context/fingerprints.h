// Fingerprints of the reports, for a SARIF log's partialFingerprints and for --baseline: a
// hash of the rule, the text of the report's line (its message, for a report of the whole
// file) and which occurrence of that pair in the file it is. Stable when lines move; the
// text is read again from the input once the file's check is done, for the lines with
// reports only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "context/types.h"
#include "nestcheck/nestcheck.h"

namespace nestcheck {

struct Checker;
struct Record;

// The results a baseline log holds: a report whose fingerprint it holds for its file is
// not reported.
class Baseline {
public:
    virtual ~Baseline() = default;
    virtual bool holds(const std::string* file_name, std::uint64_t fingerprint) const = 0;
};

// The hash of each line of an input as its bytes go by: its bytes without the line end
// and the blanks and CRs before it.
class LineHasher {
public:
    // Calls line_done(hash) at each line end.
    template <class LineDone>
    void take(const char* data, std::size_t size, LineDone&& line_done) {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\n') {
                line_done(hash_);
                hash_ = FNV_OFFSET;
                blanks_.clear();
            } else if (c == ' ' || c == '\t' || c == '\r') {
                blanks_ += c;  // they count only when more of the line follows
            } else {
                if (!blanks_.empty()) hash_ = fnv(hash_, blanks_.data(), blanks_.size());
                blanks_.clear();
                hash_ = fnv(hash_, &c, 1);
            }
        }
    }
    std::uint64_t line_so_far() const { return hash_; }

    static constexpr std::uint64_t FNV_OFFSET = 14695981039346656037ull;
    static std::uint64_t fnv(std::uint64_t h, const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
        return h;
    }

private:
    std::uint64_t hash_ = FNV_OFFSET;
    std::string blanks_;
};

// The hashes of every line of an input that has no offsets to read it again at
// (standard input, a pipe), taken as it is read: eight bytes a line, not a copy.
struct PassedLines {
    std::vector<std::uint64_t> ended;  // of the lines read up to their line end
    LineHasher last;                   // the line read so far
    void take(const char* data, std::size_t size) {
        last.take(data, size, [this](std::uint64_t h) { ended.push_back(h); });
    }
};

// The input again, for the text of the lines with reports: a named file read at offsets,
// or the hashes of its lines taken as it was read where it cannot be.
struct Rereading {
    Source* source = nullptr;  // read at offsets
    const PassedLines* passed = nullptr;
};

// The hash of each line asked for (sorted, no two alike, 1 for the first line), from the
// input's start. A line the input does not reach has the hash of an empty one.
std::vector<std::uint64_t> line_hashes(const Rereading& input, const std::vector<Num>& lines);

// Sets the fingerprint of every report held in k (all of the file's, at its end).
void fingerprint_held_reports(Checker& k);

// The key of the fingerprint among a SARIF result's partialFingerprints.
constexpr const char FINGERPRINT_KEY[] = "nestcheck/v1";

// The fingerprint as SARIF names it: 16 hexadecimal digits.
std::string fingerprint_text(std::uint64_t fingerprint);

}  // namespace nestcheck
