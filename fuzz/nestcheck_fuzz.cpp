// Property fuzzer: the fuzzer's bytes are one input file. Every run of the checker on
// them must agree with every other run by the properties below; a disagreement prints
// what differs and aborts, so that libFuzzer saves the input.
//
//  1. Determinism: the same run twice gives the same output, status, gate decisions,
//     re-read count and depth.
//  2. Warnings off changes only warnings: "-q" output equals the default output with
//     the lines that start at the gate's SEV_WARNING events removed; same status.
//     Also checked with "-v", whose stack listings are printed whatever the answer.
//  3. Independence of files: the input named twice gives its output twice and the same
//     status; after another file, its output is the one it has alone.
//  4. Standard input and a named file agree, apart from the gate's name prefix and the
//     form of the OK line.
//  5. Well-formed output: it ends in "\n"; every line number printed lies between 1 and
//     the number of line ends plus one; the nesting depth stays below its capacity.
//  6. Bounded work: pushed-back characters re-read are at most a small constant times
//     the input size.
//  7. The fast path, with either classifier, and the plain path give the same output and status.
//  8. Block boundaries do not matter: the input handed out in small irregular blocks
//     gives the same output as the input in one block. Blocks are exact-size heap copies
//     freed at the next call, so reading past a block or keeping an old one is caught;
//     and again all copied to one buffer, where what is kept of an old block is wrong.
//  9. A read error after some bytes: the output is that of the bytes read so far, the
//     status is 2 (3 on overflow), and the next file is checked as if alone.
// 10. Checking in segments on other threads gives the output of the check in one piece.
// 11. Under --modern, whose rules read what the fast path skips and add to the state a
//     segment starts from: determinism, fast and plain paths agree (either classifier,
//     any blocks), segments agree, "-q" is the --modern output minus its warnings, and
//     the output is well formed with bounded work. Files stay independent even where the
//     stack overflows, which stops only that file's check: the input named twice gives
//     its output twice, and after another file the output it has alone.
// 12. Files checked on worker threads: several inputs (pieces of the fuzzer's bytes, the
//     whole, a missing name, names again) give the output, status, gate decisions,
//     re-reads and depth of the run one after the other.
// 13. The records agree: in the gnu format with no message limit, where every report is
//     printed with its rule id, its column and its related lines, the fast path, the plain
//     path, small blocks and segments give the same output, with and without --modern.
// 14. A column names the character its report is about: at each FILE:LINE:COL of that gnu
//     output stands a character of the rule's kind (the closer that a closer's message
//     names, the opener, the quote, the '/' of a nested "/*", the '*' of a "*/"), and
//     only those rules name a column.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/run.h"

namespace {

using nestcheck::Environment;
using nestcheck::GateEvent;
using nestcheck::RunHooks;
using nestcheck::Source;

// Pushed-back characters re-read per input byte, at most (plus a constant for the
// line-start mark of an empty input).
constexpr std::uint64_t REREAD_FACTOR = 8;
constexpr std::uint64_t REREAD_SLACK = 16;
constexpr std::uint64_t NEST_CAPACITY = 64;

std::string printable(const std::string& s, std::size_t limit = 4000) {
    std::string r;
    for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n') r += "\\n\n";
        else if (c == '\t') r += "\\t";
        else if (c == '\\') r += "\\\\";
        else if (c < 32 || c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            r += buf;
        } else r += static_cast<char>(c);
    }
    if (s.size() > limit) r += "...";
    return r;
}

[[noreturn]] void fail(const char* property, const std::string& detail) {
    std::fprintf(stderr, "\n*** property violated: %s\n%s\n", property, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

struct Outcome {
    std::string out;
    int status = -1;
    std::vector<GateEvent> log;
    std::uint64_t rereads = 0;
    std::uint64_t max_depth = 0;
};

// In one piece unless segment_bytes is given: then in segments on two workers.
Outcome run_on(const std::vector<std::string>& args, Environment& env, bool plain = false,
               bool sse2_only = false, std::size_t segment_bytes = 0) {
    Outcome o;
    nestcheck::StringSink sink;
    RunHooks hooks;
    hooks.workers = segment_bytes != 0 ? 2 : 0;
    hooks.segment_bytes = segment_bytes;
    hooks.gate_log = &o.log;
    hooks.plain_path = plain;
    hooks.sse2_only = sse2_only;
    hooks.reread_count = &o.rereads;
    hooks.max_depth = &o.max_depth;
    o.status = nestcheck::run(args, env, sink, hooks);
    o.out = sink.text;
    return o;
}

void expect_same(const char* property, const Outcome& a, const Outcome& b, const char* what_a,
                 const char* what_b) {
    if (a.out == b.out && a.status == b.status) return;
    fail(property, std::string(what_a) + " (status " + std::to_string(a.status) + "):\n" +
                       printable(a.out) + "\n" + what_b + " (status " +
                       std::to_string(b.status) + "):\n" + printable(b.out));
}

// A source that hands out a string in blocks of the given sizes (cycled), and, when
// fail_after is not npos, returns -1 once that many bytes have been handed out. Each
// block is a heap copy of exactly its size, freed at the next call: a read past the end
// of a block, or of a block already given up, is a sanitizer report. With one_buffer,
// every block is copied to the same place instead, as read(2) into one buffer does:
// anything kept of an old block then shows the new block's bytes.
class ScriptedSource : public Source {
public:
    ScriptedSource(const std::string& data, std::vector<std::size_t> sizes, std::size_t fail_after,
                   bool one_buffer = false)
        : data_(data), sizes_(std::move(sizes)), fail_after_(fail_after), one_buffer_(one_buffer) {}
    int next_block(const unsigned char*& data, std::size_t& size) override {
        if (ended_) return failed_ ? -1 : 0;
        std::size_t limit = fail_after_ == std::string::npos ? data_.size() : fail_after_;
        if (pos_ >= limit) {
            ended_ = true;
            failed_ = fail_after_ != std::string::npos;
            return failed_ ? -1 : 0;
        }
        std::size_t n = sizes_[turn_++ % sizes_.size()];
        if (n > limit - pos_) n = limit - pos_;
        if (!one_buffer_ || !block_) block_.reset(new unsigned char[one_buffer_ ? data_.size() : n]);
        std::memcpy(block_.get(), data_.data() + pos_, n);
        data = block_.get();
        size = n;
        pos_ += n;
        return 1;
    }

private:
    const std::string& data_;
    std::vector<std::size_t> sizes_;
    std::size_t fail_after_;
    bool one_buffer_;
    std::unique_ptr<unsigned char[]> block_;
    std::size_t pos_ = 0;
    std::size_t turn_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

class ScriptedEnvironment : public Environment {
public:
    struct File {
        std::string data;
        std::vector<std::size_t> sizes;
        std::size_t fail_after = std::string::npos;
        bool one_buffer = false;
    };
    std::map<std::string, File> files;
    std::unique_ptr<Source> open_file(const std::string& name) override {
        auto it = files.find(name);
        if (it == files.end()) return nullptr;
        return std::make_unique<ScriptedSource>(it->second.data, it->second.sizes,
                                                it->second.fail_after, it->second.one_buffer);
    }
    std::unique_ptr<Source> open_stdin() override { return nullptr; }
};

// Property 5 on one output: the final line end, and every number that follows
// "line " or "Line " (both numbers after "lines ") lies in [1, max_line].
void check_well_formed(const char* run_name, const Outcome& o, std::uint64_t max_line) {
    const std::string& s = o.out;
    if (!s.empty() && s.back() != '\n')
        fail("well-formed output: every line ends in \\n", std::string(run_name) + ":\n" + printable(s));
    if (o.max_depth >= NEST_CAPACITY)
        fail("well-formed output: nesting depth within capacity",
             std::string(run_name) + ": depth " + std::to_string(o.max_depth));
    for (const GateEvent& e : o.log) {
        if (e.offset > s.size() || (e.offset > 0 && s[e.offset - 1] != '\n'))
            fail("well-formed output: gate lines start lines",
                 std::string(run_name) + ": offset " + std::to_string(e.offset) + "\n" + printable(s));
    }
    auto parse_at = [&](std::size_t p, std::size_t& end) -> bool {
        if (p >= s.size()) return false;
        bool negative = s[p] == '-';
        std::size_t q = negative ? p + 1 : p;
        if (q >= s.size() || s[q] < '0' || s[q] > '9') return false;
        std::uint64_t v = 0;
        bool big = false;
        while (q < s.size() && s[q] >= '0' && s[q] <= '9') {
            if (v > (UINT64_MAX - 9) / 10) big = true;
            v = v * 10 + static_cast<unsigned>(s[q] - '0');
            ++q;
        }
        end = q;
        if (negative || big || v < 1 || v > max_line) {
            std::size_t ls = s.rfind('\n', p);
            ls = ls == std::string::npos ? 0 : ls + 1;
            std::size_t le = s.find('\n', p);
            fail("well-formed output: line numbers between 1 and the line ends plus one",
                 std::string(run_name) + ": limit " + std::to_string(max_line) + ", line: " +
                     printable(s.substr(ls, le == std::string::npos ? std::string::npos : le - ls)));
        }
        return true;
    };
    for (std::size_t p = 0; (p = s.find("ine", p)) != std::string::npos; p += 3) {
        if (p == 0 || (s[p - 1] != 'l' && s[p - 1] != 'L')) continue;
        std::size_t q = p + 3;
        bool plural = q < s.size() && s[q] == 's';
        if (plural) ++q;
        if (q >= s.size() || s[q] != ' ') continue;
        std::size_t end = 0;
        if (!parse_at(q + 1, end)) continue;
        if (plural && s.compare(end, 2, ", ") == 0) parse_at(end + 2, end);
    }
}

void check_bounded(const char* run_name, const Outcome& o, std::size_t size) {
    if (o.rereads > REREAD_FACTOR * size + REREAD_SLACK)
        fail("bounded work", std::string(run_name) + ": " + std::to_string(o.rereads) +
                                 " re-reads for " + std::to_string(size) + " bytes");
}

// The default output with the lines that start at SEV_WARNING gate events removed.
std::string without_warnings(const Outcome& o) {
    std::string r;
    std::size_t from = 0;
    for (const GateEvent& e : o.log) {
        if (e.severity != nestcheck::SEV_WARNING) continue;
        std::size_t start = static_cast<std::size_t>(e.offset);
        if (start < from) fail("warnings off", "gate events out of order");
        std::size_t end = o.out.find('\n', start);
        if (end == std::string::npos) fail("warnings off", "warning line without line end");
        r.append(o.out, from, start - from);
        from = end + 1;
    }
    r.append(o.out, from, std::string::npos);
    return r;
}

// The named output with the gate's "NAME: " prefixes removed and its OK line in the
// form standard input gives.
std::string as_if_stdin(const Outcome& o, const std::string& name) {
    const std::string prefix = name + ": ";
    std::string r;
    std::size_t from = 0;
    for (const GateEvent& e : o.log) {
        if (e.notice) continue;
        std::size_t at = static_cast<std::size_t>(e.offset);
        if (o.out.compare(at, prefix.size(), prefix) != 0)
            fail("standard input and a named file agree",
                 "a gate line without the name prefix:\n" + printable(o.out));
        r.append(o.out, from, at - from);
        from = at + prefix.size();
    }
    r.append(o.out, from, std::string::npos);
    const std::string named_ok = name + ":  OK\n\n";
    if (r.size() >= named_ok.size() && r.compare(r.size() - named_ok.size(), named_ok.size(), named_ok) == 0)
        r.replace(r.size() - named_ok.size(), named_ok.size(), " OK\n\n");
    return r;
}

std::vector<std::size_t> block_sizes(const std::uint8_t* data, std::size_t size) {
    // Mostly tiny blocks, so that every look-ahead crosses a boundary somewhere, and some
    // longer than a 64-byte window, so that the window loop runs up to a block's end.
    std::vector<std::size_t> sizes{1, 2, 1, 3, 5, 1, 8, 13};
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    sizes.push_back(1 + h % 7);
    sizes.push_back(1 + (h >> 8) % 64);
    sizes.push_back(65 + (h >> 16) % 200);
    sizes.push_back(130);
    return sizes;
}

// One fuzzer input, as the properties see it.
struct Case {
    const std::uint8_t* data;
    std::size_t size;
    std::string input;
    std::uint64_t max_line;  // the number of line ends plus one
    nestcheck::MemoryEnvironment env;
    std::string argv0 = "nestcheck";
};

// 1. Determinism; 5 and 6 on the default run. Returns the default run.
Outcome check_determinism(Case& c) {
    Outcome base = run_on({c.argv0, "a.c"}, c.env);
    Outcome again = run_on({c.argv0, "a.c"}, c.env);
    expect_same("determinism", base, again, "first run", "second run");
    if (base.rereads != again.rereads || base.max_depth != again.max_depth || base.log.size() != again.log.size())
        fail("determinism", "re-reads, depth or gate decisions differ between two runs");
    for (std::size_t i = 0; i < base.log.size(); ++i)
        if (base.log[i].severity != again.log[i].severity || base.log[i].notice != again.log[i].notice ||
            base.log[i].offset != again.log[i].offset)
            fail("determinism", "gate decision " + std::to_string(i) + " differs");
    if (base.status < 0 || base.status > 3) fail("exit status", std::to_string(base.status));
    check_well_formed("default", base, c.max_line);
    check_bounded("default", base, c.size);
    return base;
}

// 7. The fast path, with either classifier, and the plain path.
void check_fast_and_plain_agree(Case& c, const Outcome& base) {
    Outcome plain = run_on({c.argv0, "a.c"}, c.env, true);
    expect_same("fast path and plain path agree", base, plain, "fast path", "plain path");
    // The fast path with the narrower classifier, which this processor may never pick.
    Outcome narrow = run_on({c.argv0, "a.c"}, c.env, false, true);
    expect_same("SSE2 and the widest classifier agree", base, narrow, "widest classifier", "SSE2");
    check_bounded("plain path", plain, c.size);
}

// 2. Warnings off, and again under "-v", whose stack listings do not depend on the
// gate's answer. Returns the "-q" run.
Outcome check_warnings_off(Case& c, const Outcome& base) {
    Outcome quiet = run_on({c.argv0, "-q", "a.c"}, c.env);
    for (const GateEvent& e : quiet.log)
        if (e.severity == nestcheck::SEV_WARNING) fail("warnings off", "a warning printed with -q");
    Outcome filtered{without_warnings(base), base.status, {}, 0, 0};
    expect_same("warnings off changes only warnings", filtered, quiet, "default output without its warning lines",
                "output with -q");
    check_well_formed("-q", quiet, c.max_line);

    Outcome verbose = run_on({c.argv0, "-v", "a.c"}, c.env);
    Outcome verbose_quiet = run_on({c.argv0, "-v", "-q", "a.c"}, c.env);
    Outcome verbose_filtered{without_warnings(verbose), verbose.status, {}, 0, 0};
    expect_same("warnings off changes only warnings (-v)", verbose_filtered, verbose_quiet,
                "-v output without its warning lines", "-v -q output");
    check_well_formed("-v", verbose, c.max_line);
    if (verbose.status != base.status) fail("-v changes the status", std::to_string(verbose.status));
    return quiet;
}

// 3. Independence of files. Returns the run of a.c then b.c, and b.c's run alone.
std::pair<Outcome, Outcome> check_independence(Case& c, const Outcome& base) {
    Outcome twice = run_on({c.argv0, "a.c", "a.c"}, c.env);
    Outcome expected = base;
    if (base.status != nestcheck::EXIT_OVERFLOW) expected.out += base.out;
    expect_same("independence of files", expected, twice, "the file's output twice", "the file named twice");
    Outcome after_other = run_on({c.argv0, "a.c", "b.c"}, c.env);
    Outcome b_alone = run_on({c.argv0, "b.c"}, c.env);
    expected = base;
    if (base.status != nestcheck::EXIT_OVERFLOW) expected.out += b_alone.out;
    expect_same("independence of files", expected, after_other, "a.c then b.c, each alone", "a.c b.c in one run");
    return {after_other, b_alone};
}

// 4. Standard input and a named file.
void check_stdin_agrees(Case& c, const Outcome& base) {
    Outcome from_stdin = run_on({c.argv0}, c.env);
    Outcome converted{as_if_stdin(base, "a.c"), base.status, {}, 0, 0};
    expect_same("standard input and a named file agree", converted, from_stdin,
                "named file, prefixes and OK line converted", "standard input");
    check_well_formed("stdin", from_stdin, c.max_line);
}

// 8. Block boundaries, and the input in one block of exactly its size.
void check_block_boundaries(Case& c, const Outcome& base) {
    ScriptedEnvironment exact;
    exact.files["a.c"] = ScriptedEnvironment::File{c.input, {c.size ? c.size : 1}, std::string::npos};
    Outcome one_block = run_on({c.argv0, "a.c"}, exact);
    expect_same("one block of exactly the input's size", base, one_block, "memory input", "exact block");
    Outcome one_block_plain = run_on({c.argv0, "a.c"}, exact, true);
    expect_same("one block of exactly the input's size (plain path)", base, one_block_plain, "memory input",
                "exact block, plain path");
    ScriptedEnvironment chunked;
    chunked.files["a.c"] = ScriptedEnvironment::File{c.input, block_sizes(c.data, c.size), std::string::npos};
    Outcome in_blocks = run_on({c.argv0, "a.c"}, chunked);
    expect_same("block boundaries do not matter", base, in_blocks, "one block", "small blocks");
    Outcome in_blocks_plain = run_on({c.argv0, "a.c"}, chunked, true);
    expect_same("block boundaries do not matter (plain path)", base, in_blocks_plain, "one block",
                "small blocks, plain path");
    ScriptedEnvironment reused;
    reused.files["a.c"] = ScriptedEnvironment::File{c.input, block_sizes(c.data, c.size), std::string::npos, true};
    Outcome in_one_buffer = run_on({c.argv0, "a.c"}, reused);
    expect_same("block boundaries do not matter (one buffer)", base, in_one_buffer, "one block",
                "small blocks in one buffer");
}

// 10. Segments: checked on other threads from a file start's state where a '}' stands
//     alone on its line, and taken over where the run arrives in that state.
void check_segments(Case& c, const Outcome& after_other, const Outcome& quiet) {
    const std::size_t segment_bytes = 8 + (c.size * 13u + (c.size ? c.data[c.size / 2] : 0u)) % 120;
    Outcome segmented = run_on({c.argv0, "a.c", "b.c"}, c.env, false, false, segment_bytes);
    expect_same("segments change nothing", after_other, segmented, "in one piece", "in segments");
    if (segmented.max_depth != after_other.max_depth) fail("segments change nothing", "depth differs");
    Outcome segmented_quiet = run_on({c.argv0, "-q", "a.c"}, c.env, false, false, segment_bytes);
    expect_same("segments change nothing (-q)", quiet, segmented_quiet, "in one piece", "in segments");
}

// 9. A read error part-way through, then a second file.
void check_read_error(Case& c, const Outcome& b_alone) {
    std::size_t cut = c.size == 0 ? 0 : (c.data[0] * 131u + c.size * 7u) % (c.size + 1);
    ScriptedEnvironment failing;
    failing.files["a.c"] = ScriptedEnvironment::File{c.input, block_sizes(c.data, c.size), cut};
    failing.files["b.c"] = ScriptedEnvironment::File{c.input, {c.size ? c.size : 1}, std::string::npos};
    Outcome broken = run_on({c.argv0, "a.c", "b.c"}, failing);

    nestcheck::MemoryEnvironment prefix_env;
    prefix_env.files["a.c"] = c.input.substr(0, cut);
    Outcome prefix = run_on({c.argv0, "a.c"}, prefix_env);
    Outcome expected;
    if (cut == 0) {
        expected.out = c.argv0 + ": Can't access a.c\n";
        expected.status = nestcheck::EXIT_ERRORS;
    } else {
        expected.out = prefix.out;
        expected.status = prefix.status == nestcheck::EXIT_OVERFLOW ? nestcheck::EXIT_OVERFLOW : nestcheck::EXIT_ERRORS;
    }
    if (expected.status != nestcheck::EXIT_OVERFLOW) {
        expected.out += b_alone.out;
        if (b_alone.status == nestcheck::EXIT_OVERFLOW) expected.status = nestcheck::EXIT_OVERFLOW;
    }
    expect_same("a read error ends the file, the next is checked", expected, broken,
                "bytes before the error, then the second file", "read error, then the second file");
}

// 11. --modern: the same properties, since its rules read what the fast path skips and
//     add to the state a segment starts from.
void check_modern(Case& c) {
    const std::vector<std::string> modern_args{c.argv0, "--modern", "a.c"};
    Outcome modern = run_on(modern_args, c.env);
    Outcome again = run_on(modern_args, c.env);
    expect_same("determinism (--modern)", modern, again, "first run", "second run");
    if (modern.status < 0 || modern.status > 3) fail("exit status (--modern)", std::to_string(modern.status));
    check_well_formed("--modern", modern, c.max_line);
    check_bounded("--modern", modern, c.size);

    Outcome plain = run_on(modern_args, c.env, true);
    expect_same("fast path and plain path agree (--modern)", modern, plain, "fast path", "plain path");
    check_bounded("--modern, plain path", plain, c.size);
    Outcome narrow = run_on(modern_args, c.env, false, true);
    expect_same("SSE2 and the widest classifier agree (--modern)", modern, narrow, "widest classifier", "SSE2");
    ScriptedEnvironment chunked;
    chunked.files["a.c"] = ScriptedEnvironment::File{c.input, block_sizes(c.data, c.size), std::string::npos};
    Outcome in_blocks = run_on(modern_args, chunked);
    expect_same("block boundaries do not matter (--modern)", modern, in_blocks, "one block", "small blocks");
    Outcome in_blocks_plain = run_on(modern_args, chunked, true);
    expect_same("block boundaries do not matter (--modern, plain path)", modern, in_blocks_plain, "one block",
                "small blocks, plain path");

    Outcome quiet = run_on({c.argv0, "--modern", "-q", "a.c"}, c.env);
    for (const GateEvent& e : quiet.log)
        if (e.severity == nestcheck::SEV_WARNING) fail("warnings off (--modern)", "a warning printed with -q");
    Outcome filtered{without_warnings(modern), modern.status, {}, 0, 0};
    expect_same("warnings off changes only warnings (--modern)", filtered, quiet,
                "--modern output without its warning lines", "--modern -q output");

    const std::size_t segment_bytes = 8 + (c.size * 13u + (c.size ? c.data[c.size / 2] : 0u)) % 120;
    const std::vector<std::string> both_args{c.argv0, "--modern", "a.c", "b.c"};
    Outcome whole = run_on(both_args, c.env);
    Outcome segmented = run_on(both_args, c.env, false, false, segment_bytes);
    expect_same("segments change nothing (--modern)", whole, segmented, "in one piece", "in segments");
    Outcome quiet_segmented = run_on({c.argv0, "--modern", "-q", "a.c"}, c.env, false, false, segment_bytes);
    expect_same("segments change nothing (--modern -q)", quiet, quiet_segmented, "in one piece", "in segments");

    Outcome twice = run_on({c.argv0, "--modern", "a.c", "a.c"}, c.env);
    Outcome expected_twice{modern.out + modern.out, modern.status, {}, 0, 0};
    expect_same("independence of files (--modern)", expected_twice, twice, "the file's output twice",
                "the file named twice");
    Outcome b_alone = run_on({c.argv0, "--modern", "b.c"}, c.env);
    Outcome expected_whole{modern.out + b_alone.out, std::max(modern.status, b_alone.status), {}, 0, 0};
    expect_same("independence of files (--modern)", expected_whole, whole, "a.c then b.c, each alone",
                "a.c b.c in one run");

    Outcome trace = run_on({c.argv0, "-v", "-v", "--modern", "a.c"}, c.env);
    Outcome trace_plain = run_on({c.argv0, "-v", "-v", "--modern", "a.c"}, c.env, true);
    expect_same("fast path and plain path agree (--modern -v -v)", trace, trace_plain, "fast path", "plain path");
    if (trace.status != modern.status) fail("-v -v changes the status (--modern)", std::to_string(trace.status));
}

// 14. The characters a report of the rule may be about; empty for a rule that names no
// column. A closer's message names its closer.
std::string column_characters(const std::string& rule, const std::string& line) {
    if (rule == "unmatched-closer" || rule == "mismatched-indent") {
        const std::size_t at = line.find("closing ");
        return at == std::string::npos || at + 8 >= line.size() ? "" : line.substr(at + 8, 1);
    }
    static const std::map<std::string, std::string> kinds = {
        {"missing-closer", ")]}"}, {"indent-backwards", "([{"}, {"stack-overflow", "([{"},
        {"assignment-in-condition", "=+-*/%&|^<>"}, {"comment-close-without-open", "*"},
        {"comment-close-indent", "*"}, {"nested-comment", "/"}, {"bad-character-constant", "'"},
        {"string-crosses-line", "\""}};
    const auto kind = kinds.find(rule);
    return kind == kinds.end() ? "" : kind->second;
}

// The character at a column of a line of the input (columns count UTF-8 sequences as one);
// -1 past the line's end.
int character_at(const std::string& input, std::uint64_t line, std::uint64_t column) {
    std::size_t at = 0;
    for (std::uint64_t l = 1; l < line; ++l) {
        at = input.find('\n', at);
        if (at == std::string::npos) return -1;
        ++at;
    }
    std::uint64_t chars = 0;
    for (; at < input.size() && input[at] != '\n'; ++at) {
        const unsigned char b = static_cast<unsigned char>(input[at]);
        if ((b & 0xC0) != 0x80 && ++chars == column) return b;
    }
    return -1;
}

void check_columns(const Case& c, const std::string& out) {
    std::size_t from = 0;
    for (std::size_t end; (end = out.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string line = out.substr(from, end - from);
        unsigned long long number = 0, column = 0;
        char name[4] = {};
        int used = 0;
        if (std::sscanf(line.c_str(), "%3[ab.c]:%llu:%llu: %n", name, &number, &column, &used) != 3 || used == 0)
            continue;
        const std::size_t open = line.rfind('[');
        const std::string rule = open == std::string::npos ? "" : line.substr(open + 1, line.size() - open - 2);
        const std::string kinds = column_characters(rule, line);
        const int b = character_at(c.input, number, column);
        if (b <= 0 || kinds.find(static_cast<char>(b)) == std::string::npos)
            fail("a column names the character its report is about", line);
    }
}

// 13. Every record in full: rule ids, columns, related lines, no limit. 14 on its output.
void check_records(Case& c) {
    const std::size_t segment_bytes = 8 + (c.size * 7u + (c.size ? c.data[c.size / 3] : 0u)) % 120;
    ScriptedEnvironment chunked;
    chunked.files["a.c"] = ScriptedEnvironment::File{c.input, block_sizes(c.data, c.size), std::string::npos};
    chunked.files["b.c"] = chunked.files["a.c"];
    for (const char* profile : {"--max-messages=0", "--modern"}) {
        const std::vector<std::string> args{c.argv0, "--format=gnu", "--max-messages=0", profile, "a.c", "b.c"};
        Outcome fast = run_on(args, c.env);
        check_columns(c, fast.out);
        expect_same("records: fast path and plain path agree", fast, run_on(args, c.env, true), "fast path",
                    "plain path");
        expect_same("records: block boundaries do not matter", fast, run_on(args, chunked), "one block",
                    "small blocks");
        expect_same("records: block boundaries do not matter (plain path)", fast, run_on(args, chunked, true),
                    "one block", "small blocks, plain path");
        expect_same("records: segments change nothing", fast, run_on(args, c.env, false, false, segment_bytes),
                    "in one piece", "in segments");
    }
}

// The per-character trace: no crash, determinism, fast path agrees.
void check_trace(Case& c, const Outcome& base) {
    Outcome trace = run_on({c.argv0, "-v", "-v", "a.c"}, c.env);
    Outcome trace_plain = run_on({c.argv0, "-v", "-v", "a.c"}, c.env, true);
    expect_same("fast path and plain path agree (-v -v)", trace, trace_plain, "fast path", "plain path");
    if (!trace.out.empty() && trace.out.back() != '\n')
        fail("well-formed output: every line ends in \\n", "-v -v:\n" + printable(trace.out));
    if (trace.status != base.status) fail("-v -v changes the status", std::to_string(trace.status));
    check_bounded("-v -v", trace, c.size);
}

// 12. Files on worker threads: the pieces between cuts the bytes choose, the whole, a
//     missing name and names again, against the same list one after the other.
void check_parallel_files(Case& c) {
    nestcheck::MemoryEnvironment env;
    std::vector<std::string> args = {c.argv0};
    const std::uint8_t mode = c.size ? c.data[c.size - 1] : 0;
    if (mode % 4 == 1) args.push_back("-q");
    if (mode % 4 == 2) args.push_back("-v");
    env.files["whole.c"] = c.input;
    std::size_t from = 0;
    const int pieces = 2 + mode / 4 % 4;
    for (int i = 0; i < pieces; ++i) {
        const std::size_t to =
            i + 1 == pieces ? c.size : from + (c.size ? c.data[(i * 7) % c.size] * 31u % (c.size - from + 1) : 0);
        const std::string name = "p" + std::to_string(i) + ".c";
        env.files[name] = c.input.substr(from, to - from);
        from = to;
        args.push_back(name);
        if (i == 0) args.insert(args.end(), {"missing.c", "whole.c"});
    }
    args.insert(args.end(), {"p0.c", "whole.c", "p1.c", "p0.c"});
    auto run_with = [&](int file_workers) {
        Outcome o;
        nestcheck::StringSink sink;
        RunHooks hooks;
        hooks.workers = 0;  // segments change where blocks end, and so the re-reads
        hooks.file_workers = file_workers;
        hooks.gate_log = &o.log;
        hooks.reread_count = &o.rereads;
        hooks.max_depth = &o.max_depth;
        o.status = nestcheck::run(args, env, sink, hooks);
        o.out = sink.text;
        return o;
    };
    const char* property = "files on worker threads agree with one after the other";
    const Outcome sequential = run_with(0);
    const Outcome parallel = run_with(1 + mode % 3);
    expect_same(property, parallel, sequential, "on workers", "one after the other");
    if (parallel.rereads != sequential.rereads || parallel.max_depth != sequential.max_depth ||
        parallel.log.size() != sequential.log.size())
        fail(property, "re-reads, depth or gate decisions differ");
    for (std::size_t i = 0; i < parallel.log.size(); ++i)
        if (parallel.log[i].severity != sequential.log[i].severity ||
            parallel.log[i].notice != sequential.log[i].notice || parallel.log[i].offset != sequential.log[i].offset)
            fail(property, "gate decision " + std::to_string(i) + " differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Case c{data, size, std::string(reinterpret_cast<const char*>(data), size), 1, {}};
    for (char ch : c.input) c.max_line += ch == '\n';
    c.env.files["a.c"] = c.input;
    c.env.files["b.c"] = c.input;
    c.env.stdin_data = c.input;

    const Outcome base = check_determinism(c);
    check_fast_and_plain_agree(c, base);
    const Outcome quiet = check_warnings_off(c, base);
    const auto [after_other, b_alone] = check_independence(c, base);
    check_stdin_agrees(c, base);
    check_block_boundaries(c, base);
    check_segments(c, after_other, quiet);
    check_read_error(c, b_alone);
    check_trace(c, base);
    check_modern(c);
    check_parallel_files(c);
    check_records(c);
    return 0;
}
