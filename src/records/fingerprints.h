// Fingerprints of the reports, for a SARIF log's partialFingerprints and for --baseline: a
// hash of the rule, the text of the report's line (its message, for a report of the whole
// file) and which occurrence of that pair in the file it is. Stable when lines move; the
// lines with reports are read again from the input, a batch of reports at a time.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/types.h"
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

// The hash of a line as its bytes go by, in pieces: its bytes without the line end and the
// blanks and CRs before it.
class LineHasher {
public:
    // A piece of the line, with no line end in it.
    void add(const char* data, std::size_t size) {
        std::size_t kept = size;
        while (kept > 0 && is_blank(data[kept - 1])) --kept;
        if (kept == 0) {
            blanks_.append(data, size);  // they count only when more of the line follows
            return;
        }
        if (!blanks_.empty()) hash_ = fnv(hash_, blanks_.data(), blanks_.size());
        hash_ = fnv(hash_, data, kept);
        blanks_.assign(data + kept, size - kept);
    }
    // The line's hash; the next piece begins the next line.
    std::uint64_t end_line() {
        const std::uint64_t h = hash_;
        hash_ = FNV_OFFSET;
        blanks_.clear();
        return h;
    }
    std::uint64_t line_so_far() const { return hash_; }

    static constexpr std::uint64_t FNV_OFFSET = 14695981039346656037ull;
    static std::uint64_t fnv(std::uint64_t h, const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
        return h;
    }

private:
    static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
    std::uint64_t hash_ = FNV_OFFSET;
    std::string blanks_;
};

// The hashes of every line of an input that has no offsets to read it again at
// (standard input, a pipe), taken as it is read: eight bytes a line, not a copy.
struct PassedLines {
    std::vector<std::uint64_t> ended;  // of the lines read up to their line end
    LineHasher last;                   // the line read so far
    void take(const char* data, std::size_t size);
};

// How many reports of each rule and line text a file has had so far.
struct RuleAndText {
    int rule;
    std::uint64_t text;
    bool operator==(const RuleAndText& o) const { return rule == o.rule && text == o.text; }
};
struct RuleAndTextHash {
    std::size_t operator()(const RuleAndText& k) const {
        return static_cast<std::size_t>(k.text ^ (static_cast<std::uint64_t>(k.rule) * 0x9E3779B97F4A7C15ull));
    }
};
using Occurrences = std::unordered_map<RuleAndText, Num, RuleAndTextHash>;

// The input again, for the text of the lines with reports: a named file read again at
// offsets, or the hashes of its lines taken as it was read where it cannot be. Asked for
// lines in batches as the check goes on, it reads on from where the last batch ended;
// a line behind that (an opener's, far back) is read again from the nearest of the line
// starts it marks every few KiB, so that the file is read again about once.
class Rereading {
public:
    explicit Rereading(std::uint64_t mark_bytes = 16 * 1024) : mark_bytes_(mark_bytes) {}
    void start(Source* source, const PassedLines* passed);
    bool active() const { return source_ || passed_; }
    // The hash of each line asked for (sorted, no two alike, 1 for the first line). A line
    // the input does not reach has the hash of an empty one.
    std::vector<std::uint64_t> hashes(const std::vector<Num>& lines);

private:
    struct Place {
        Num line;
        std::uint64_t offset;  // where the line starts
    };
    Place scan(Place from, const Num* first, const Num* last, std::uint64_t* out, bool marking);

    std::uint64_t mark_bytes_;
    Source* source_ = nullptr;
    const PassedLines* passed_ = nullptr;
    Place read_to_{1, 0};       // where the last batch ended
    std::vector<Place> marks_;  // line starts, in order, about mark_bytes_ apart
    std::vector<unsigned char> buffer_;
};

// Sets the fingerprint of the first count reports held in k.
void fingerprint_held_reports(Checker& k, std::size_t count);

// The key of the fingerprint among a SARIF result's partialFingerprints.
constexpr const char FINGERPRINT_KEY[] = "nestcheck/v1";

// The fingerprint as SARIF names it: 16 hexadecimal digits.
std::string fingerprint_text(std::uint64_t fingerprint);

}  // namespace nestcheck
