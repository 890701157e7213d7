// Robustness of a whole run: a read error part-way through an input, output that cannot
// be written, the nesting-stack overflow stop, and pathological but legal inputs that
// must finish at once with the right line numbers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <new>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/posix_environment.h"
#include "cli/run.h"

namespace {

using nestcheck::Environment;
using nestcheck::RunHooks;
using nestcheck::Source;

// Hands out its blocks in order, then ends with final_status (0: end, -1: read error).
class BlockSource : public Source {
public:
    BlockSource(const std::vector<std::string>& blocks, int final_status, int& calls_after_end,
                std::size_t& blocks_taken, int error = 0)
        : blocks_(blocks), final_status_(final_status), calls_after_end_(calls_after_end),
          blocks_taken_(blocks_taken), error_(error) {}
    int next_block(const unsigned char*& data, std::size_t& size) override {
        if (next_ < blocks_.size()) {
            const std::string& b = blocks_[next_++];
            data = reinterpret_cast<const unsigned char*>(b.data());
            size = b.size();
            ++blocks_taken_;
            return 1;
        }
        if (ended_) ++calls_after_end_;
        ended_ = true;
        return final_status_;
    }
    int last_error() const override { return ended_ && final_status_ < 0 ? error_ : 0; }

private:
    const std::vector<std::string>& blocks_;
    int final_status_;
    int& calls_after_end_;
    std::size_t& blocks_taken_;
    int error_;
    std::size_t next_ = 0;
    bool ended_ = false;
};

struct Script {
    std::vector<std::string> blocks;
    int final_status = 0;
    int error = 0;  // the errno of a final read error
};

// Inputs given as scripts of blocks; records what was opened and how the sources were used.
class ScriptEnvironment : public Environment {
public:
    std::map<std::string, Script> files;
    Script stdin_script;
    std::vector<std::string> opened;
    int calls_after_end = 0;     // next_block calls after a source had ended
    std::size_t blocks_taken = 0;
    std::vector<std::string> complaints;
    void complain(const std::string& line) override { complaints.push_back(line); }

    std::unique_ptr<Source> open_file(const std::string& name) override {
        opened.push_back(name);
        auto it = files.find(name);
        if (it == files.end()) return nullptr;
        return std::make_unique<BlockSource>(it->second.blocks, it->second.final_status,
                                             calls_after_end, blocks_taken, it->second.error);
    }
    std::unique_ptr<Source> open_stdin() override {
        opened.push_back("");
        return std::make_unique<BlockSource>(stdin_script.blocks, stdin_script.final_status,
                                             calls_after_end, blocks_taken, stdin_script.error);
    }
};

nestcheck::RunResult run_with(const std::vector<std::string>& args, Environment& env,
                              const RunHooks& hooks = RunHooks()) {
    nestcheck::StringSink sink;
    int status = nestcheck::run(args, env, sink, hooks);
    return {sink.text, status};
}

std::vector<std::string> with_argv0(std::vector<std::string> rest) {
    rest.insert(rest.begin(), "nestcheck");
    return rest;
}

// --- A read error part-way through an input ---

struct ReadErrorCase {
    const char* name;
    std::vector<std::string> blocks;  // what a.c yields before the error
    std::string output;               // a.c's part of the output
};

// Named by its case, so that the names of the tests stay the same from build to build.
void PrintTo(const ReadErrorCase& c, std::ostream* os) { *os << c.name; }

class ReadError : public ::testing::TestWithParam<ReadErrorCase> {};

// The input ends at the error, what was read is reported as at end of input, the run's
// status is 2 whatever that report says, and the next file is checked normally.
TEST_P(ReadError, EndsTheFileReportsWhatWasReadAndTheNextFileIsChecked) {
    const ReadErrorCase& c = GetParam();
    ScriptEnvironment env;
    env.files["a.c"] = Script{c.blocks, -1};
    env.files["b.c"] = Script{{"int main(void) {\n", "    return 0;\n}\n"}, 0};
    nestcheck::RunResult r = run_with(with_argv0({"a.c", "b.c"}), env);
    EXPECT_EQ(r.output, c.output + "b.c:  OK\n\n");
    EXPECT_EQ(r.status, nestcheck::EXIT_ERRORS);
    EXPECT_EQ(env.opened, (std::vector<std::string>{"a.c", "b.c"}));
    EXPECT_EQ(env.calls_after_end, 0) << "a failed source is asked again";
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ReadError,
    ::testing::Values(
        ReadErrorCase{"clean_text_before_the_error", {"int x;\n", "int y;\n"}, "a.c:  OK\n\n"},
        ReadErrorCase{"brace_open_at_the_error",
                      {"int main(void) {\n", "    return 0;\n"},
                      "a.c: *Unclosed brak at EOF: } opened on line 1.\n"
                      "a.c: *Summary:\n\t1 too few closing braces.\n\n"},
        ReadErrorCase{"error_inside_a_comment",
                      {"x;\n/* started", " and going on\n"},
                      "a.c: *Comment opened line 2 unclosed by end of file.\n"
                      "a.c: *Summary:\n\tPossible error(s), but no net delimiter imbalance.\n\n"},
        ReadErrorCase{"error_inside_a_string",
                      {"s = \"abc"},
                      "a.c: *Error: '\"' quoted string not ended by end of file.\n"
                      "a.c: *Summary:\n\tPossible error(s), but no net delimiter imbalance.\n\n"},
        ReadErrorCase{"error_right_after_an_if_condition",
                      {"if (a)"},
                      "a.c: *Unclosed brak at EOF: then opened on line 1.\n"
                      "a.c: *Unclosed brak at EOF: if opened on line 1.\n"
                      "a.c: *Summary:\n\tPossible error(s), but no net delimiter imbalance.\n\n"},
        ReadErrorCase{"error_before_any_byte", {}, "nestcheck: Can't access a.c\n"}),
    [](const ::testing::TestParamInfo<ReadErrorCase>& info) { return std::string(info.param.name); });

TEST(ReadErrorStatus, WarningsOffDoNotHideTheError) {
    ScriptEnvironment env;
    env.files["a.c"] = Script{{"x;\n"}, -1};
    nestcheck::RunResult r = run_with(with_argv0({"-q", "a.c"}), env);
    EXPECT_EQ(r.output, "a.c:  OK\n\n");
    EXPECT_EQ(r.status, nestcheck::EXIT_ERRORS);
}

TEST(ReadErrorStatus, ALaterCleanFileDoesNotClearTheError) {
    ScriptEnvironment env;
    env.files["a.c"] = Script{{"x;\n"}, -1};
    env.files["b.c"] = Script{{"y;\n"}, 0};
    env.files["c.c"] = Script{{"z;\n"}, 0};
    EXPECT_EQ(run_with(with_argv0({"a.c", "b.c", "c.c"}), env).status, nestcheck::EXIT_ERRORS);
}

TEST(ReadErrorStatus, StandardInputReadErrorGivesStatusTwo) {
    ScriptEnvironment env;
    env.stdin_script = Script{{"if (a)\n", "    x;\n"}, -1};
    nestcheck::RunResult r = run_with(with_argv0({}), env);
    EXPECT_EQ(r.output, " OK\n\n");
    EXPECT_EQ(r.status, nestcheck::EXIT_ERRORS);
}

TEST(ReadErrorStatus, StandardInputFailingAtOnceStillEndsItsOutput) {
    ScriptEnvironment env;
    env.stdin_script = Script{{}, -1};
    EXPECT_EQ(run_with(with_argv0({}), env).status, nestcheck::EXIT_ERRORS);
}

// The report says only that the input ended; standard error says which input and why,
// once, after the report.
struct ReadErrorComplaintCase {
    const char* name;
    std::vector<std::string> args;
    Script script;  // of a.c, or of standard input where no name is given
    std::string output;
    std::vector<std::string> complaints;
};

void PrintTo(const ReadErrorComplaintCase& c, std::ostream* os) { *os << c.name; }

class ReadErrorComplaint : public ::testing::TestWithParam<ReadErrorComplaintCase> {};

TEST_P(ReadErrorComplaint, NamesTheInputAndTheReason) {
    const ReadErrorComplaintCase& c = GetParam();
    ScriptEnvironment env;
    env.files["a.c"] = c.script;
    env.files["a\n\x1b.c"] = c.script;
    env.files["b.c"] = Script{{"y;\n"}, 0};
    env.stdin_script = c.script;
    nestcheck::RunResult r = run_with(with_argv0(c.args), env);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.status, nestcheck::EXIT_ERRORS);
    EXPECT_EQ(env.complaints, c.complaints);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadErrorComplaint,
    ::testing::Values(
        ReadErrorComplaintCase{"named_file_part_way", {"a.c", "b.c"}, Script{{"x;\n", "{\n"}, -1, EIO},
                               "a.c: *Unclosed brak at EOF: } opened on line 2.\n"
                               "a.c: *Summary:\n\t1 too few closing braces.\n\nb.c:  OK\n\n",
                               {"a.c: read error: Input/output error"}},
        ReadErrorComplaintCase{"named_file_reason_unknown", {"a.c"}, Script{{"x;\n"}, -1, 0},
                               "a.c:  OK\n\n", {"a.c: read error"}},
        // Escaped as the report escapes it: the line stays one line.
        ReadErrorComplaintCase{"a_name_with_a_line_end", {"a\n\x1b.c"}, Script{{"x;\n"}, -1, EIO},
                               "a\\n\\x1b.c:  OK\n\n", {"a\\n\\x1b.c: read error: Input/output error"}},
        ReadErrorComplaintCase{"standard_input_part_way", {}, Script{{"x;\n"}, -1, ECONNRESET}, " OK\n\n",
                               {"standard input: read error: Connection reset by peer"}},
        ReadErrorComplaintCase{"standard_input_at_once", {}, Script{{}, -1, EISDIR}, " OK\n\n",
                               {"standard input: read error: Is a directory"}},
        // A name whose first read fails has its can't-access line, which says enough.
        ReadErrorComplaintCase{"named_file_at_once", {"a.c"}, Script{{}, -1, EISDIR},
                               "nestcheck: Can't access a.c\n", {}}),
    [](const ::testing::TestParamInfo<ReadErrorComplaintCase>& info) { return std::string(info.param.name); });

// --- Running out of memory ---

// Opening the second file runs out of memory: the first file's report is written, the
// reason is given once, and the status is 2.
TEST(OutOfMemory, WhatWasPrintedIsWrittenAndTheRunStopsWithTheReason) {
    class StarvedEnvironment : public ScriptEnvironment {
    public:
        std::unique_ptr<Source> open_file(const std::string& name) override {
            if (name == "b.c") throw std::bad_alloc();
            return ScriptEnvironment::open_file(name);
        }
    } env;
    env.files["a.c"] = Script{{"}\n"}, 0};
    nestcheck::RunResult r = run_with(with_argv0({"a.c", "b.c", "a.c"}), env);
    EXPECT_EQ(r.output, "a.c: *Muddle detected at unmatched closing } line 1.\na.c: *Summary:\n"
                        "\t1 too few opening braces.\n\n");
    EXPECT_EQ(r.status, nestcheck::EXIT_ERRORS);
    EXPECT_EQ(env.complaints, (std::vector<std::string>{"out of memory"}));
}

// --- Output that cannot be written ---

// Accepts the first `accept` write calls, refuses every later one, and counts them all.
class FailingSink : public nestcheck::Sink {
public:
    explicit FailingSink(int accept) : accept_(accept) {}
    bool write(const char* data, std::size_t size) override {
        ++calls;
        if (calls > accept_) return false;
        text.append(data, size);
        return true;
    }
    int calls = 0;
    std::string text;

private:
    int accept_;
};

ScriptEnvironment many_faulty_files(int count, std::vector<std::string>& args) {
    ScriptEnvironment env;
    args = {"nestcheck"};
    for (int i = 0; i < count; ++i) {
        std::string name = "f" + std::to_string(i) + ".c";
        env.files[name] = Script{{"}\n"}, 0};
        args.push_back(name);
    }
    return env;
}

TEST(OutputFailure, CleanInputStillGivesStatusTwo) {
    ScriptEnvironment env;
    env.files["a.c"] = Script{{"int x;\n"}, 0};
    FailingSink sink(0);
    EXPECT_EQ(nestcheck::run(with_argv0({"a.c"}), env, sink), nestcheck::EXIT_ERRORS);
    EXPECT_EQ(sink.calls, 1);
    // Said once; a sink that keeps no reason gives none.
    EXPECT_EQ(env.complaints, (std::vector<std::string>{"standard output: write error"}));
}

TEST(OutputFailure, TheRunStopsWritingAndCheckingAfterTheFirstRefusal) {
    std::vector<std::string> args;
    ScriptEnvironment env = many_faulty_files(5000, args);
    FailingSink sink(0);
    EXPECT_EQ(nestcheck::run(args, env, sink), nestcheck::EXIT_ERRORS);
    EXPECT_EQ(sink.calls, 1) << "a refused write is tried again";
    EXPECT_LT(env.opened.size(), args.size() - 1) << "files are still checked after output failed";
}

TEST(OutputFailure, FailureAfterSomeOutputKeepsWhatWasWritten) {
    std::vector<std::string> args;
    ScriptEnvironment env = many_faulty_files(5000, args);
    FailingSink sink(1);
    EXPECT_EQ(nestcheck::run(args, env, sink), nestcheck::EXIT_ERRORS);
    EXPECT_EQ(sink.calls, 2) << "a refused write is tried again";
    EXPECT_EQ(sink.text.compare(0, 5, "f0.c:"), 0);
}

// An endless input whose output fails: the run stops within a block of the failure, both
// where the failure comes at a full buffer and where the output only waits (and is written
// after a long stretch of input).
TEST(OutputFailure, EndlessInputStopsWithinABlockOfTheFailure) {
    class EndlessEnvironment : public Environment {
    public:
        std::size_t blocks = 0;
        std::unique_ptr<Source> open_file(const std::string&) override { return open_stdin(); }
        std::unique_ptr<Source> open_stdin() override {
            class Endless : public Source {
            public:
                explicit Endless(std::size_t& blocks) : blocks_(blocks) {
                    // A bad character constant on every third line: with -v, a listing each time.
                    for (std::size_t i = 0; i < sizeof block_; ++i) block_[i] = "{\n'ab\n}\n"[i % 8];
                }
                int next_block(const unsigned char*& data, std::size_t& size) override {
                    if (++blocks_ > 10000) return 0;  // a failure, not a hang, where the run reads on
                    data = block_;
                    size = sizeof block_;
                    return 1;
                }

            private:
                std::size_t& blocks_;
                unsigned char block_[128 * 1024];
            };
            return std::make_unique<Endless>(blocks);
        }
    };
    class CountingFailingSink : public nestcheck::Sink {
    public:
        bool write(const char*, std::size_t) override { return false; }
    };
    for (const char* verbose : {"", "-v"}) {
        EndlessEnvironment env;
        CountingFailingSink sink;
        std::vector<std::string> args{"nestcheck"};
        if (*verbose) args.push_back(verbose);
        args.push_back("endless.c");
        // With -v the buffer fills within the first block; without, only what the gate lets
        // through waits, and is written after 4 MiB of input.
        EXPECT_EQ(nestcheck::run(args, env, sink), nestcheck::EXIT_ERRORS) << verbose;
        EXPECT_LE(env.blocks, *verbose ? 2u : 4u * 8 + 1) << verbose;
    }
}

// The real output on descriptors that refuse: a full device, a pipe nobody reads and a
// closed descriptor; each failure named once, with the system's reason.
TEST(OutputFailure, FdSinkOnFullDeviceAndBrokenPipe) {
    std::signal(SIGPIPE, SIG_IGN);
    nestcheck::MemoryEnvironment env;
    env.files["a.c"] = "int x;\n";

    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    {
        nestcheck::FdSink sink(full);
        EXPECT_EQ(nestcheck::run(with_argv0({"a.c"}), env, sink), nestcheck::EXIT_ERRORS);
        EXPECT_FALSE(sink.write("x", 1)) << "a failed sink writes again";
    }
    ::close(full);
    EXPECT_EQ(env.complaints, "standard output: write error: No space left on device\n");

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    env.complaints.clear();
    {
        nestcheck::FdSink sink(fds[1]);
        EXPECT_EQ(nestcheck::run(with_argv0({"a.c"}), env, sink), nestcheck::EXIT_ERRORS);
    }
    ::close(fds[1]);
    EXPECT_EQ(env.complaints, "standard output: write error: Broken pipe\n");

    env.complaints.clear();
    nestcheck::FdSink closed(-1);
    EXPECT_EQ(nestcheck::run(with_argv0({"a.c"}), env, closed), nestcheck::EXIT_ERRORS);
    EXPECT_EQ(env.complaints, "standard output: write error: Bad file descriptor\n");
}

// --- Descriptors running out ---

// The soft descriptor limit lowered for the test's scope, so that exactly `spare`
// descriptors below it are free.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int spare) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int fd = 0;
        for (int free = 0;; ++fd) {
            if (::fcntl(fd, F_GETFD) >= 0) continue;
            if (free++ == spare) break;
        }
        rlimit lower = saved_;
        lower.rlim_cur = static_cast<rlim_t>(fd);
        ok_ = ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

// With no descriptor left, an open waits for another input of the run to close, and
// fails (as it would one file at a time) only where none is open.
TEST(PosixEnvironment, AnOpenOutOfDescriptorsWaitsForAnotherInputToClose) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks of memory open a pipe, and report falsely without one.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    char path[] = "/tmp/nestcheck-descriptors-XXXXXX";
    const int made = ::mkstemp(path);
    ASSERT_GE(made, 0);
    ::close(made);
    nestcheck::PosixEnvironment env;
    {
        DescriptorLimit limit(4);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(env.open_inputs_limit(), 2) << "two descriptors are kept for other uses";
        std::vector<std::unique_ptr<nestcheck::Source>> others;  // take those two
        others.push_back(env.open_file("/dev/null"));
        others.push_back(env.open_file("/dev/null"));
        std::unique_ptr<nestcheck::Source> first = env.open_file(path);
        std::unique_ptr<nestcheck::Source> second = env.open_file(path);
        ASSERT_TRUE(first && second);
        std::unique_ptr<nestcheck::Source> third;
        std::thread opener([&] { third = env.open_file(path); });
        first.reset();  // before or while the third waits: it opens either way
        opener.join();
        EXPECT_TRUE(third) << "an open out of descriptors failed while another input could close";
        second.reset();
        third.reset();
    }
    {
        // Nothing of the run open, and no descriptor: the name fails, and at once.
        DescriptorLimit limit(0);
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(env.open_file(path));
    }
    ::unlink(path);
}

// --- A signal that asks the run to stop ---

// Files in memory; the stop signal comes when a given input is opened (by whichever
// thread), and is seen by the run as the program's run sees it.
class StoppingEnvironment : public nestcheck::MemoryEnvironment {
public:
    std::string stop_at;  // a name, or "" for standard input
    std::vector<int> ended_by;
    std::unique_ptr<Source> open_file(const std::string& name) override {
        if (name == stop_at) signal_.store(SIGTERM);
        return MemoryEnvironment::open_file(name);
    }
    std::unique_ptr<Source> open_stdin() override {
        if (stop_at.empty()) signal_.store(SIGTERM);
        return MemoryEnvironment::open_stdin();
    }
    int stop_signal() const override { return signal_.load(); }
    void end_by_signal(int signal) override { ended_by.push_back(signal); }
    void stop_now() { signal_.store(SIGTERM); }

private:
    std::atomic<int> signal_{0};
};

// Files whose reports differ: clean, with errors, with a warning, long.
void add_files_to_stop(StoppingEnvironment& env, int count, std::vector<std::string>& names) {
    names.clear();
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i) + ".c";
        std::string text;
        switch (i % 4) {
        case 0: text = "int x;\n"; break;
        case 1: text = "}\nif (a = b) c();\n"; break;
        case 2: text = "int f(void)\n{\n    if (x)\n        g();\n      else\n        h();\n}\n"; break;
        default: for (int j = 0; j < 2000; ++j) text += "{\n  x;\n  }\n"; break;
        }
        env.files[name] = text;
        names.push_back(name);
    }
}

// The whole reports of the first k names, for every k: as the names alone give them.
std::vector<std::string> report_prefixes(const StoppingEnvironment& env, const std::vector<std::string>& names) {
    std::vector<std::string> prefixes{""};
    for (const std::string& name : names) {
        nestcheck::MemoryEnvironment alone;
        alone.files[name] = env.files.at(name);
        prefixes.push_back(prefixes.back() + nestcheck::run_in_memory({"nestcheck", name}, alone).output);
    }
    return prefixes;
}

TEST(StopSignal, TheReportsFinishedAreWrittenAndTheOneUnderWayIsNot) {
    std::vector<std::string> names;
    StoppingEnvironment env;
    add_files_to_stop(env, 10, names);
    const std::vector<std::string> prefixes = report_prefixes(env, names);
    // At a file's open (a long one too) and at the start.
    for (const char* at : {"f5.c", "f7.c", "f0.c"}) {
        StoppingEnvironment e;
        add_files_to_stop(e, 10, names);
        e.stop_at = at;
        RunHooks hooks;
        hooks.file_workers = 0;
        std::vector<std::string> args{"nestcheck"};
        args.insert(args.end(), names.begin(), names.begin() + 10);
        const nestcheck::RunResult got = run_with(args, e, hooks);
        const std::size_t before = static_cast<std::size_t>(std::stoi(std::string(at).substr(1)));
        EXPECT_EQ(got.output, prefixes[before]) << "stopped at " << at;
        EXPECT_EQ(got.status, 128 + SIGTERM) << at;
        EXPECT_EQ(e.ended_by, std::vector<int>{SIGTERM}) << at;
    }
    // Standard input cut short has no report.
    StoppingEnvironment e;
    e.stdin_data = "int f(void)\n{\n";
    const nestcheck::RunResult got = run_with({"nestcheck"}, e);
    EXPECT_EQ(got.output, "");
    EXPECT_EQ(e.ended_by, std::vector<int>{SIGTERM});
}

// On worker threads: the run's thread writes the reports done in order from the head,
// whole, and stops; whatever the timing, the output is the first k reports for some k.
TEST(StopSignal, OnWorkersTheOutputIsTheFirstReportsWhole) {
    std::vector<std::string> names;
    StoppingEnvironment base;
    add_files_to_stop(base, 600, names);
    const std::vector<std::string> prefixes = report_prefixes(base, names);
    for (int workers : {1, 3, 8}) {
        for (const char* at : {"f1.c", "f300.c", "f599.c"}) {
            std::vector<std::string> unused;
            StoppingEnvironment e;
            add_files_to_stop(e, 600, unused);
            e.stop_at = at;
            RunHooks hooks;
            hooks.file_workers = workers;
            std::vector<std::string> args{"nestcheck"};
            args.insert(args.end(), names.begin(), names.end());
            const nestcheck::RunResult got = run_with(args, e, hooks);
            const auto whole = std::find(prefixes.begin(), prefixes.end(), got.output);
            EXPECT_NE(whole, prefixes.end()) << workers << " workers, stopped at " << at
                                             << ": the output is not a run of whole reports";
            EXPECT_EQ(got.status, 128 + SIGTERM);
            EXPECT_EQ(e.ended_by, std::vector<int>{SIGTERM});
        }
    }
}

// --- The nesting-stack overflow ---

std::string repeat(const std::string& piece, std::size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

TEST(Overflow, SixtyThreeOpenEntriesFitAndTheSixtyFourthStopsTheRun) {
    nestcheck::MemoryEnvironment env;
    env.files["full.c"] = repeat("(\n", 63);
    env.files["over.c"] = repeat("(\n", 64) + "x;\n";
    std::uint64_t depth = 0;
    RunHooks hooks;
    hooks.max_depth = &depth;

    nestcheck::RunResult full = nestcheck::run_in_memory(with_argv0({"full.c"}), env, hooks);
    EXPECT_EQ(full.status, nestcheck::EXIT_ERRORS);
    EXPECT_EQ(depth, 63u);
    EXPECT_NE(full.output.find("full.c: *Unclosed brak at EOF: ) opened on line 63.\n"), std::string::npos);
    EXPECT_NE(full.output.find("\t63 too few closing parentheses.\n"), std::string::npos);

    depth = 0;
    nestcheck::RunResult over = nestcheck::run_in_memory(with_argv0({"over.c", "full.c"}), env, hooks);
    EXPECT_EQ(over.output, "over.c: ****stack overflow, line 64.\n");
    EXPECT_EQ(over.status, nestcheck::EXIT_OVERFLOW);
    EXPECT_EQ(depth, 63u);
}

// Everything before the overflow reaches the output, more than the output buffer holds
// included; the overflow line is last, and no later file is opened.
TEST(Overflow, EarlierOutputIsFlushedAndNothingFollows) {
    ScriptEnvironment env;
    std::vector<std::string> args{"nestcheck"};
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        std::string name = "f" + std::to_string(i) + ".c";
        env.files[name] = Script{{"x;\n}\n"}, 0};
        args.push_back(name);
        expected += name + ": *Muddle detected at unmatched closing } line 2.\n" + name +
                    ": *Summary:\n\t1 too few opening braces.\n\n";
    }
    ASSERT_GT(expected.size(), 2u * 64 * 1024);
    env.files["deep.c"] = Script{{"int a[1];\n" + repeat("{", 40), repeat("[", 30) + "\n"}, 0};
    args.push_back("deep.c");
    args.push_back("never.c");
    expected += "deep.c: ****stack overflow, line 2.\n";

    nestcheck::RunResult r = run_with(args, env);
    EXPECT_EQ(r.output, expected);
    EXPECT_EQ(r.status, nestcheck::EXIT_OVERFLOW);
    EXPECT_EQ(env.opened.back(), "deep.c");
}

TEST(Overflow, OnASuppressedLineStopsWithoutItsMessage) {
    nestcheck::MemoryEnvironment env;
    env.files["a.c"] = "x = 'ab'; " + repeat("(", 64) + "\n";
    nestcheck::RunResult r = nestcheck::run_in_memory(with_argv0({"a.c"}), env);
    EXPECT_EQ(r.output, "a.c: *Bad character constant line 1\n");
    EXPECT_EQ(r.status, nestcheck::EXIT_OVERFLOW);
}

// Each else of an else-if chain stays open until the chain's last statement ends, so a
// chain is limited by the stack: 60 else-ifs fit, the 61st stops with the overflow.
TEST(Overflow, ElseIfChainUpToTheStackLimit) {
    auto chain = [](int else_ifs) {
        std::string s = "if (a) x;\n";
        for (int i = 0; i < else_ifs; ++i) s += "else if (b) x;\n";
        return s + "else x;\n";
    };
    nestcheck::MemoryEnvironment env;
    env.files["fits.c"] = chain(60);
    env.files["over.c"] = chain(61);
    nestcheck::RunResult fits = nestcheck::run_in_memory(with_argv0({"fits.c"}), env);
    EXPECT_EQ(fits.output, "fits.c:  OK\n\n");
    EXPECT_EQ(fits.status, nestcheck::EXIT_CLEAN);
    nestcheck::RunResult over = nestcheck::run_in_memory(with_argv0({"over.c"}), env);
    EXPECT_EQ(over.output, "over.c: ****stack overflow, line 62.\n");
    EXPECT_EQ(over.status, nestcheck::EXIT_OVERFLOW);
}

// --- Pathological but legal inputs ---

constexpr std::size_t BIG = 1u << 20;  // 1 MiB: large next to every buffer, quick to check

struct Measured {
    nestcheck::RunResult result;
    std::uint64_t rereads = 0;
};

Measured run_measured(const std::string& text, const std::vector<std::string>& options = {}) {
    nestcheck::MemoryEnvironment env;
    env.stdin_data = text;
    Measured m;
    RunHooks hooks;
    hooks.reread_count = &m.rereads;
    m.result = nestcheck::run_in_memory(with_argv0(options), env, hooks);
    return m;
}

// Pushed-back characters re-read stay within a small multiple of the input.
void expect_bounded(const Measured& m, std::size_t size) {
    EXPECT_LE(m.rereads, 8 * size + 16) << "re-reads grow faster than the input";
}

TEST(Pathological, OpenersOnlyStopAtTheSixtyFourth) {
    ScriptEnvironment env;
    std::string block(64 * 1024, '(');
    env.stdin_script = Script{std::vector<std::string>(BIG / block.size(), block), 0};
    nestcheck::RunResult r = run_with(with_argv0({}), env);
    EXPECT_EQ(r.output, "****stack overflow, line 1.\n");
    EXPECT_EQ(r.status, nestcheck::EXIT_OVERFLOW);
    EXPECT_EQ(env.blocks_taken, 1u) << "reading goes on after the overflow";
}

struct CloserCase {
    const char* name;
    char closer;
    const char* balance_line;
};

void PrintTo(const CloserCase& c, std::ostream* os) { *os << c.name; }

class ClosersOnly : public ::testing::TestWithParam<CloserCase> {};

TEST_P(ClosersOnly, NineMessagesThenTheNoticeThenTheFullCount) {
    const CloserCase& c = GetParam();
    Measured m = run_measured(std::string(BIG, c.closer));
    std::string muddle = std::string("*Muddle detected at unmatched closing ") + c.closer + " line 1.\n";
    EXPECT_EQ(m.result.output, repeat(muddle, 9) + "Other error messages being suppressed.\n*Summary:\n\t" +
                                   std::to_string(BIG) + c.balance_line + "\n");
    EXPECT_EQ(m.result.status, nestcheck::EXIT_ERRORS);
    expect_bounded(m, BIG);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ClosersOnly,
    ::testing::Values(CloserCase{"parentheses", ')', " too few opening parentheses.\n"},
                      CloserCase{"braces", '}', " too few opening braces.\n"},
                      CloserCase{"brackets", ']', " too few opening square brackets.\n"}),
    [](const ::testing::TestParamInfo<CloserCase>& info) { return std::string(info.param.name); });

TEST(Pathological, OneLongLineOfCode) {
    Measured m = run_measured(repeat("x = y; ", BIG / 7) + "\n");
    EXPECT_EQ(m.result.output, " OK\n\n");
    EXPECT_EQ(m.result.status, nestcheck::EXIT_CLEAN);
    expect_bounded(m, BIG);
}

TEST(Pathological, HugeIndentationIsMeasuredInFull) {
    const std::size_t tabs = BIG;
    Measured m = run_measured("{\n" + std::string(tabs, '\t') + "}\n");
    EXPECT_EQ(m.result.output, "Mismatched indent on closing } lines 1, 2; indents 0, " +
                                   std::to_string(tabs * 8) + ".\n OK\n\n");
    EXPECT_EQ(m.result.status, nestcheck::EXIT_WARNINGS);
}

TEST(Pathological, MillionsOfEmptyLinesKeepCounting) {
    const std::size_t lines = 3'000'000;
    Measured m = run_measured(std::string(lines, '\n') + "}\n");
    EXPECT_EQ(m.result.output, "*Muddle detected at unmatched closing } line " + std::to_string(lines + 1) +
                                   ".\n*Summary:\n\t1 too few opening braces.\n\n");
    expect_bounded(m, lines + 2);
}

TEST(Pathological, LongFlatIfElseChain) {
    const std::string text = repeat("if (a) x; else y;\nif (b) {\n    z;\n} else {\n    w;\n}\n", 50'000);
    Measured m = run_measured(text);
    EXPECT_EQ(m.result.output, " OK\n\n");
    EXPECT_EQ(m.result.status, nestcheck::EXIT_CLEAN);
    expect_bounded(m, text.size());
}

// Nested ifs without braces unwind all at once at the inner statement's end, again and again.
TEST(Pathological, DeepNestedIfsUnwoundRepeatedly) {
    std::string block;
    for (int d = 0; d < 20; ++d) block += std::string(4 * d, ' ') + "if (a)\n";
    block += std::string(80, ' ') + "x;\n";
    const std::string text = repeat(block, 5000);
    Measured m = run_measured(text);
    EXPECT_EQ(m.result.output, " OK\n\n");
    expect_bounded(m, text.size());
}

TEST(Pathological, FullDepthOpenedAndClosedRepeatedly) {
    const std::string text = repeat(repeat("(", 63) + repeat(")", 63) + "\n", 20000);
    Measured m = run_measured(text);
    EXPECT_EQ(m.result.output, " OK\n\n");
    expect_bounded(m, text.size());
}

// A name longer than the output buffer goes out whole, on every line that carries it.
TEST(Pathological, NameLongerThanTheOutputBuffer) {
    const std::string name = "d/" + std::string(200 * 1024, 'n') + ".c";
    nestcheck::MemoryEnvironment env;
    env.files[name] = "}\n";
    nestcheck::RunResult r = nestcheck::run_in_memory(with_argv0({name, name + "x"}), env);
    EXPECT_EQ(r.output, name + ": *Muddle detected at unmatched closing } line 1.\n" + name +
                            ": *Summary:\n\t1 too few opening braces.\n\nnestcheck: Can't access " + name +
                            "x\n");
    EXPECT_EQ(r.status, nestcheck::EXIT_ERRORS);
}

TEST(Pathological, FiftyThousandNamesOnOneCommandLine) {
    nestcheck::MemoryEnvironment env;
    std::vector<std::string> args{"nestcheck"};
    std::string expected;
    for (int i = 0; i < 50000; ++i) {
        std::string name = "src/f" + std::to_string(i) + ".c";
        args.push_back(name);
        if (i % 2 == 0) {
            env.files[name] = "int f(void) {\n    return 0;\n}\n";
            expected += name + ":  OK\n\n";
        } else {
            expected += "nestcheck: Can't access " + name + "\n";
        }
    }
    nestcheck::RunResult r = nestcheck::run_in_memory(args, env);
    EXPECT_EQ(r.output, expected);
    EXPECT_EQ(r.status, nestcheck::EXIT_ERRORS);
}

}  // namespace
