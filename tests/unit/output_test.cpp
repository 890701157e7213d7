// The output's writes: each ends at a line end; where the sink limits whole writes (a
// pipe), none is larger and whole reports go together; output waiting through a long
// input is written; and the POSIX sink on real descriptors (its limit, a non-blocking
// pipe whose reader is slow).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/posix_environment.h"
#include "cli/run.h"
#include "records/output.h"

namespace {

using nestcheck::Output;

// Keeps each write apart, with the limit it claims.
class RecordingSink : public nestcheck::Sink {
public:
    explicit RecordingSink(std::size_t limit) : limit_(limit) {}
    bool write(const char* data, std::size_t size) override {
        writes.emplace_back(data, size);
        return true;
    }
    std::size_t write_limit() const override { return limit_; }
    std::string all() const {
        std::string s;
        for (const std::string& w : writes) s += w;
        return s;
    }
    std::vector<std::string> writes;

private:
    std::size_t limit_;
};

std::string line_of(std::size_t length, char fill) { return std::string(length - 1, fill) + "\n"; }

// A report: lines of the given lengths, each line end included.
std::string report_of(const std::vector<std::size_t>& lengths, char fill) {
    std::string r;
    for (std::size_t n : lengths) r += line_of(n, fill);
    return r;
}

struct OutputCase {
    const char* name;
    std::size_t limit;                  // the sink's; 0 for none
    std::vector<std::string> reports;   // written in order, a report end after each
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class WritesOf : public ::testing::TestWithParam<OutputCase> {};

TEST_P(WritesOf, EndAtLineEndsStayWithinTheLimitAndKeepReportsWhole) {
    const OutputCase& c = GetParam();
    RecordingSink sink(c.limit);
    auto out = std::make_unique<Output>(sink);
    std::string expected;
    for (const std::string& r : c.reports) {
        // In pieces of uneven size, as messages are printed.
        for (std::size_t at = 0; at < r.size(); at += 7) out->put(r.data() + at, std::min<std::size_t>(7, r.size() - at));
        out->end_report();
        expected += r;
    }
    out->flush();
    ASSERT_EQ(sink.all(), expected);
    const std::size_t piece = c.limit != 0 ? c.limit : 64 * 1024;
    for (const std::string& w : sink.writes) {
        const std::size_t first_line_end = w.find('\n');
        // Only a piece of a line longer than the buffer has no line end at all.
        if (first_line_end != std::string::npos) {
            EXPECT_EQ(w.back(), '\n') << "a write that cuts a line";
        }
        // Only a line longer than a piece makes a write larger than one, a write of its own.
        if (w.size() > piece) {
            EXPECT_TRUE(first_line_end == std::string::npos || first_line_end == w.size() - 1)
                << "a write of " << w.size() << " bytes";
        }
    }
    // Each report no larger than a piece lies within one write, unless a line longer
    // than a piece came just before it.
    std::size_t report_start = 0;
    bool after_long_line = false;
    for (const std::string& r : c.reports) {
        const bool long_line = r.find('\n') > piece;
        if (r.size() <= piece && !after_long_line) {
            std::size_t write_start = 0;
            bool whole = false;
            for (const std::string& w : sink.writes) {
                whole = whole || (write_start <= report_start && report_start + r.size() <= write_start + w.size());
                write_start += w.size();
            }
            EXPECT_TRUE(whole) << "a report of " << r.size() << " bytes at " << report_start << " is cut";
        }
        after_long_line = long_line;
        report_start += r.size();
    }
}

std::vector<std::string> reports_of_sizes(std::size_t count, std::size_t first, std::size_t step) {
    std::vector<std::string> reports;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t size = first + i * step % 900;
        reports.push_back(report_of({size / 3, size / 3, size - 2 * (size / 3)}, static_cast<char>('a' + i % 26)));
    }
    return reports;
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, WritesOf,
    ::testing::Values(
        OutputCase{"pipe_many_small_reports", PIPE_BUF, reports_of_sizes(3000, 30, 37)},
        OutputCase{"pipe_reports_near_the_limit", PIPE_BUF, reports_of_sizes(200, 3000, 211)},
        OutputCase{"pipe_a_report_larger_than_the_limit",
                   PIPE_BUF,
                   {report_of({100, 200}, 'a'), report_of(std::vector<std::size_t>(60, 300), 'b'),
                    report_of({50}, 'c'), report_of({4000}, 'd')}},
        OutputCase{"pipe_a_line_longer_than_the_limit",
                   PIPE_BUF,
                   {report_of({100}, 'a'), report_of({10000, 20}, 'b'), report_of({300, 300}, 'c')}},
        OutputCase{"pipe_a_line_longer_than_the_buffer",
                   PIPE_BUF,
                   {report_of({100}, 'a'), report_of({200000}, 'b'), report_of({300}, 'c')}},
        OutputCase{"file_many_small_reports", 0, reports_of_sizes(3000, 30, 37)},
        OutputCase{"file_a_line_longer_than_the_buffer", 0,
                   {report_of({100}, 'a'), report_of({200000, 5}, 'b'), report_of({300}, 'c')}}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// A line longer than the buffer is written all the same, its end in a write of its own.
TEST(Writes, ALineLongerThanTheBufferEndsItsLastWrite) {
    RecordingSink sink(PIPE_BUF);
    auto out = std::make_unique<Output>(sink);
    const std::string text = line_of(10, 'a') + line_of(150000, 'b') + line_of(10, 'c');
    out->put(text.data(), text.size());
    out->end_report();
    out->flush();
    EXPECT_EQ(sink.all(), text);
    std::size_t at = 0;
    for (const std::string& w : sink.writes) {
        at += w.size();
        if (at == 10 || at == 10 + 150000) {
            EXPECT_EQ(w.back(), '\n');
        }
    }
}

// Output that waits while the input goes on is written after a long stretch of input (its
// whole lines), and once output has failed the input is to end.
TEST(WaitingOutput, IsWrittenAfterALongStretchOfInputAndAFailureEndsTheInput) {
    class RefusingSink : public nestcheck::Sink {
    public:
        bool write(const char*, std::size_t) override {
            ++calls;
            return false;
        }
        int calls = 0;
    } sink;
    auto out = std::make_unique<Output>(sink);
    out->put("a.c: *Muddle\nparti");
    int blocks = 0;
    while (out->input_block(128 * 1024) && blocks < 1000) ++blocks;
    EXPECT_EQ(sink.calls, 1);
    EXPECT_LT(blocks, 64) << "blocks of input taken before the waiting output was written";
    EXPECT_TRUE(out->failed());
    EXPECT_FALSE(out->input_block(1));
}

// The whole run through a pipe-like sink: each file's report whole in one write.
TEST(Writes, EachFileReportOfARunInOneWrite) {
    nestcheck::MemoryEnvironment env;
    std::vector<std::string> args{"nestcheck"};
    for (int i = 0; i < 400; ++i) {
        const std::string name = "file" + std::to_string(i) + ".c";
        env.files[name] = i % 3 == 0 ? "x;\n" : std::string(static_cast<std::size_t>(i % 11), '}') + "\n)\n";
        args.push_back(name);
    }
    RecordingSink sink(PIPE_BUF);
    nestcheck::RunHooks hooks;
    hooks.workers = 0;
    nestcheck::run(args, env, sink, hooks);
    const nestcheck::RunResult whole = nestcheck::run_in_memory(args, env, hooks);
    ASSERT_EQ(sink.all(), whole.output);
    for (const std::string& w : sink.writes) {
        EXPECT_LE(w.size(), static_cast<std::size_t>(PIPE_BUF));
        EXPECT_EQ(w.compare(w.size() - 2, 2, "\n\n"), 0) << "a write that does not end a report";
    }
}

TEST(FdSink, LimitsWholeWritesOnPipesOnly) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_EQ(nestcheck::FdSink(fds[1]).write_limit(), static_cast<std::size_t>(PIPE_BUF));
    ::close(fds[0]);
    ::close(fds[1]);
    char name[] = "/tmp/nestcheck_output_testXXXXXX";
    const int file = ::mkstemp(name);
    ASSERT_GE(file, 0);
    EXPECT_EQ(nestcheck::FdSink(file).write_limit(), 0u);
    ::close(file);
    ::unlink(name);
}

// A non-blocking pipe that fills: the sink waits for its reader instead of failing.
TEST(FdSink, WaitsForASlowReaderOfANonBlockingPipe) {
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    std::string sent;
    for (int i = 0; sent.size() < 1000000; ++i) sent += "line " + std::to_string(i) + "\n";
    {
        nestcheck::FdSink sink(fds[1]);
        for (std::size_t at = 0; at < sent.size(); at += 4000)
            EXPECT_TRUE(sink.write(sent.data() + at, std::min<std::size_t>(4000, sent.size() - at)));
    }
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(received, sent);
}

}  // namespace
