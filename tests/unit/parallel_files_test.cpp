// Names checked on worker threads: whatever the list, the run writes what the run one
// file after another writes, byte for byte, with the same status, gate decisions,
// re-reads and depth; it stops where that run stops (a stack overflow, a failed write).
// The trees mix clean and faulty files with missing names, names that open but cannot be
// read, read errors part way, empty files, the same name many times, and reports large
// enough to stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/run.h"

namespace {

using namespace nestcheck;

// Files in memory, some of which cannot be read: a directory opens but fails its first
// read, a cut file fails after that many bytes. Safe to open from several threads.
class TreeEnvironment : public Environment {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> directories;
    std::map<std::string, std::size_t> cut_at;

    std::unique_ptr<Source> open_file(const std::string& name) override {
        if (directories.count(name)) return std::make_unique<CutSource>(std::string(), 0);
        auto it = files.find(name);
        if (it == files.end()) return nullptr;
        auto cut = cut_at.find(name);
        if (cut != cut_at.end()) return std::make_unique<CutSource>(it->second, cut->second);
        return memory_source(reinterpret_cast<const unsigned char*>(it->second.data()), it->second.size());
    }
    std::unique_ptr<Source> open_stdin() override { return open_file("stdin"); }
    bool opens_concurrently() const override { return true; }
    // From the run's thread only: the lines come in the order of the reports.
    void complain(const std::string& line) override { complaints += line + "\n"; }
    std::string complaints;

private:
    // Hands out the bytes before the cut in small blocks, then fails.
    class CutSource : public Source {
    public:
        CutSource(const std::string& data, std::size_t cut) : data_(data), cut_(cut) {}
        int next_block(const unsigned char*& data, std::size_t& size) override {
            if (pos_ >= cut_) return -1;
            size = std::min<std::size_t>(97, cut_ - pos_);
            data = reinterpret_cast<const unsigned char*>(data_.data()) + pos_;
            pos_ += size;
            return 1;
        }

    private:
        const std::string& data_;
        std::size_t cut_;
        std::size_t pos_ = 0;
    };
};

// Takes up to capacity bytes, then refuses every write and counts those that come after.
class FailingSink : public Sink {
public:
    explicit FailingSink(std::size_t capacity) : capacity_(capacity) {}
    bool write(const char* data, std::size_t size) override {
        if (failed) {
            ++writes_after_failure;
            return false;
        }
        if (text.size() + size > capacity_) {
            failed = true;
            return false;
        }
        text.append(data, size);
        return true;
    }
    std::string text;
    bool failed = false;
    int writes_after_failure = 0;

private:
    std::size_t capacity_;
};

struct Outcome {
    std::string text;
    std::string complaints;  // the read errors named beside the output
    int status = -1;
    std::vector<GateEvent> log;
    std::uint64_t rereads = 0;
    std::uint64_t depth = 0;
};

// file_workers 0: one file after another on the run's thread. stream_bytes 0: the
// default size at which reports stream.
Outcome run_with(const std::vector<std::string>& args, TreeEnvironment& env, int file_workers, Sink* sink = nullptr,
                 std::size_t stream_bytes = 0) {
    Outcome o;
    RunHooks hooks;
    hooks.file_workers = file_workers;
    hooks.report_stream_bytes = stream_bytes;
    hooks.workers = 0;  // no segments, which change where blocks end and so the re-reads
    hooks.gate_log = &o.log;
    hooks.reread_count = &o.rereads;
    hooks.max_depth = &o.depth;
    StringSink strings;
    env.complaints.clear();
    o.status = run(args, env, sink ? *sink : strings, hooks);
    o.text = strings.text;
    o.complaints = env.complaints;
    return o;
}

// The gate log's offsets are where its lines start in the output of the default and gnu
// formats; in a SARIF log the separator before a file's first result comes before that
// point or after it depending on whether the file's output was produced apart.
bool log_offsets_exact(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--format=sarif") return false;
    return true;
}

void expect_same(const Outcome& parallel, const Outcome& sequential, bool exact_offsets = true) {
    EXPECT_EQ(parallel.status, sequential.status);
    EXPECT_EQ(parallel.text.size(), sequential.text.size());
    EXPECT_TRUE(parallel.text == sequential.text) << "the outputs differ";
    EXPECT_EQ(parallel.complaints, sequential.complaints);
    EXPECT_EQ(parallel.rereads, sequential.rereads);
    EXPECT_EQ(parallel.depth, sequential.depth);
    ASSERT_EQ(parallel.log.size(), sequential.log.size());
    for (std::size_t i = 0; i < parallel.log.size(); ++i) {
        if (exact_offsets) {
            EXPECT_EQ(parallel.log[i].offset, sequential.log[i].offset) << "gate event " << i;
        }
        EXPECT_EQ(parallel.log[i].severity, sequential.log[i].severity) << "gate event " << i;
        EXPECT_EQ(parallel.log[i].notice, sequential.log[i].notice) << "gate event " << i;
    }
}

std::uint32_t next_random(std::uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

// A file of whole pieces: clean ones, and faulty ones at rate/16.
std::string some_file(std::uint32_t& seed, int pieces, int rate) {
    static const std::vector<std::string> clean = {
        "int f(int a)\n{\n\tif (a)\n\t\treturn 1;\n\telse\n\t\treturn 2;\n}\n",
        "/* a comment\n * of lines\n */\nstruct s {\n\tint a;\n};\n",
        "void i(void)\n{\n\tif (a) {\n\t\tb(\"}\", '{');\n\t} else if (c) {\n\t\td();\n\t}\n}\n",
    };
    static const std::vector<std::string> faulty = {
        "void k(void)\n{\n\tfoo(a,\n\t    b\n\t   );\n}\n",  // a warning
        "void m(void)\n{\n\tif (a = 1)\n\t\tb;\n}\n",          // and another
        "void o(void)\n{\n\tfoo(;\n}\n",                        // a missing closer
        "void p(void)\n{\n\telse x;\n}\n",
        "x = 'ab';\n}\n",
        "void q(void)\n{\n\t{\n",                               // left open
    };
    std::string text;
    for (int i = 0; i < pieces; ++i) {
        const std::uint32_t r = next_random(seed);
        const auto& from = static_cast<int>(r % 16) < rate ? faulty : clean;
        text += from[(r / 16) % from.size()];
    }
    return text;
}

// Deep nesting and a diagnostic on every line: with -v, about 1.3 KB of stack listing a
// line, so that lines = 1000 makes a report past the size at which reports stream.
std::string loud_file(int lines) {
    std::string text = "void f(void)\n{\n";
    for (int i = 1; i <= 12; ++i) text += std::string(static_cast<std::size_t>(i), '\t') + "if (a) {\n";
    for (int i = 0; i < lines; ++i) text += std::string(13, '\t') + "if (a = b) x;\n";
    return text;
}

std::string overflowing_file() { return "void f(void)\n{\n" + std::string(70, '(') + "\n}\n"; }

// A tree of count names: most are files of a few pieces, some large; among them missing
// names, directories, a cut file, empty files, and the first names again.
struct Tree {
    TreeEnvironment env;
    std::vector<std::string> names;
};

Tree make_tree(std::uint32_t seed, int count) {
    Tree t;
    for (int i = 0; i < count; ++i) {
        const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".c";
        const std::uint32_t kind = next_random(seed) % 40;
        if (kind == 0) {
            t.names.push_back("missing/" + name);
            continue;
        }
        if (kind == 1) {
            t.env.directories.insert(name);
        } else if (kind == 2) {
            t.env.files[name] = some_file(seed, 20, 4);
            t.env.cut_at[name] = t.env.files[name].size() / 2;
        } else if (kind == 3) {
            t.env.files[name] = "";
        } else if (kind == 4) {
            t.env.files[name] = some_file(seed, 3000, 1);  // about 150 KB
        } else if (kind == 5 && i > 10) {
            t.names.push_back(t.names[next_random(seed) % 10]);  // a name given before
            continue;
        } else {
            t.env.files[name] = some_file(seed, 1 + static_cast<int>(next_random(seed) % 12), 3);
        }
        t.names.push_back(name);
    }
    return t;
}

std::vector<std::string> command(const std::vector<std::string>& options, const std::vector<std::string>& names) {
    std::vector<std::string> args = {"nc"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), names.begin(), names.end());
    return args;
}

void expect_parallel_agrees(const std::vector<std::string>& args, TreeEnvironment& env,
                            const std::vector<int>& worker_counts = {1, 2, 5, 16}) {
    const Outcome sequential = run_with(args, env, 0);
    for (int workers : worker_counts) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        expect_same(run_with(args, env, workers), sequential, log_offsets_exact(args));
    }
}

TEST(ParallelFiles, AgreeWithTheRunOneAfterAnother) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-q"}, {"-v"}, {"-v", "-q"}, {"-s", "-x"}, {"--format=gnu"},
          {"--format=sarif"}, {"--format=sarif", "-q"}, {"--modern"}, {"--modern", "-v"}}) {
        std::string shown;
        for (const auto& o : options) shown += " " + o;
        SCOPED_TRACE("options:" + shown);
        Tree t = make_tree(7, 300);
        ASSERT_FALSE(t.env.cut_at.empty() || t.env.directories.empty());  // read errors, names that cannot be read
        expect_parallel_agrees(command(options, t.names), t.env);
    }
}

TEST(ParallelFiles, ShortListsAndTheSameNameAgain) {
    Tree t = make_tree(11, 30);
    const std::vector<std::vector<std::string>> lists = {
        {t.names[0], t.names[1]},
        {t.names[3], "missing.c", t.names[3]},
        std::vector<std::string>(200, t.names[5]),
        {"missing.c", "missing.c"},
    };
    for (const auto& names : lists) {
        SCOPED_TRACE(std::to_string(names.size()) + " names, first " + names[0]);
        expect_parallel_agrees(command({}, names), t.env);
    }
}

// More names than reports may wait at a time, behind a large file at the head that
// holds back the writing while the other workers run ahead.
TEST(ParallelFiles, MoreNamesThanTheWindow) {
    Tree t = make_tree(13, 40);
    t.env.files["big.c"] = [] {
        std::uint32_t seed = 5;
        return some_file(seed, 20000, 1);
    }();
    std::vector<std::string> names = {"big.c"};
    for (int i = 0; i < 6000; ++i) names.push_back(t.names[static_cast<std::size_t>(i) % t.names.size()]);
    names.push_back("big.c");
    expect_parallel_agrees(command({}, names), t.env, {3, 16});
}

// Reports past the streaming size, alone and enough together to pass the bytes that
// waiting reports may hold: at the head, in the middle, at the end.
TEST(ParallelFiles, LargeReportsStreamInOrder) {
    Tree t = make_tree(17, 60);
    t.env.files["loud.c"] = loud_file(1000);
    std::vector<std::string> names = {"loud.c"};
    for (std::size_t i = 0; i < 20; ++i) names.push_back(t.names[i]);
    for (int i = 0; i < 8; ++i) {
        names.push_back("loud.c");
        names.push_back(t.names[20 + static_cast<std::size_t>(i)]);
    }
    names.push_back("loud.c");
    const std::vector<std::string> args = command({"-v"}, names);
    const Outcome sequential = run_with(args, t.env, 0);
    EXPECT_GT(sequential.text.size(), std::size_t{12} << 20);
    for (int workers : {2, 6}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        expect_same(run_with(args, t.env, workers), sequential);
    }
}

// Every report streams, or most do, in every format: the run-level calls a worker leaves
// to the run's thread (the separator before a file's results, a name it cannot access)
// come in their places whether a report is written whole or in pieces.
TEST(ParallelFiles, StreamedReportsAgreeInEveryFormat) {
    Tree t = make_tree(31, 150);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-v"}, {"--format=gnu"}, {"--format=sarif"}}) {
        const std::vector<std::string> args = command(options, t.names);
        const Outcome sequential = run_with(args, t.env, 0);
        for (std::size_t stream_bytes : {std::size_t{1}, std::size_t{100}, std::size_t{3000}}) {
            for (int workers : {1, 4}) {
                SCOPED_TRACE(options.empty() ? "" : options[0]);
                SCOPED_TRACE("streaming from " + std::to_string(stream_bytes) + " bytes, " + std::to_string(workers) +
                             " workers");
                expect_same(run_with(args, t.env, workers, nullptr, stream_bytes), sequential,
                            log_offsets_exact(args));
            }
        }
    }
}

// Large files checked in segments by the workers that check them: the same text, status
// and depth. (The re-reads depend on where blocks end, and segments end blocks.)
TEST(ParallelFiles, LargeFilesInSegmentsOnWorkers) {
    Tree t = make_tree(37, 40);
    std::uint32_t seed = 41;
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "large" + std::to_string(i) + ".c";
        t.env.files[name] = some_file(seed, 2000, i % 3);
        names.push_back(name);
        names.push_back(t.names[static_cast<std::size_t>(i)]);
    }
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-q"}, {"--format=sarif"}}) {
        const std::vector<std::string> args = command(options, names);
        const Outcome whole = run_with(args, t.env, 0);
        for (int workers : {1, 3}) {
            SCOPED_TRACE(std::to_string(workers) + " workers" + (options.empty() ? "" : ", " + options[0]));
            Outcome o;
            RunHooks hooks;
            hooks.file_workers = workers;
            hooks.workers = 2;
            hooks.segment_bytes = 4000;
            hooks.max_depth = &o.depth;
            StringSink sink;
            o.status = run(args, t.env, sink, hooks);
            EXPECT_EQ(o.status, whole.status);
            EXPECT_TRUE(sink.text == whole.text) << "the outputs differ";
            EXPECT_EQ(o.depth, whole.depth);
        }
    }
}

// The run stops with the report that overflows: nothing of a later file appears, though
// the workers may have checked it already; wherever the file stands in the list.
TEST(ParallelFiles, AStackOverflowEndsTheRunThere) {
    Tree t = make_tree(19, 200);
    t.env.files["deep.c"] = overflowing_file();
    t.env.files["last.c"] = "int last;\n";
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{77}, std::size_t{199}}) {
        SCOPED_TRACE("overflow at name " + std::to_string(at));
        std::vector<std::string> names = t.names;
        names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), "deep.c");
        names.push_back("last.c");
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--format=sarif"}}) {
            const std::vector<std::string> args = command(options, names);
            const Outcome sequential = run_with(args, t.env, 0);
            ASSERT_EQ(sequential.status, EXIT_OVERFLOW);
            EXPECT_EQ(sequential.text.find("last.c"), std::string::npos);
            for (int workers : {1, 4, 16}) {
                SCOPED_TRACE(std::to_string(workers) + " workers" + (options.empty() ? "" : ", " + options[0]));
                expect_same(run_with(args, t.env, workers), sequential, log_offsets_exact(args));
                expect_same(run_with(args, t.env, workers, nullptr, 200), sequential, log_offsets_exact(args));
            }
        }
    }
}

// A failed write ends the run with status 2: what was taken is the start of the whole
// output, and nothing more is offered after the refusal.
TEST(ParallelFiles, AFailedWriteStopsTheRun) {
    Tree t = make_tree(23, 400);
    t.env.files["loud.c"] = loud_file(1000);
    std::vector<std::string> names = t.names;
    names.insert(names.begin() + 200, "loud.c");
    const std::vector<std::string> args = command({"-v"}, names);
    const Outcome whole = run_with(args, t.env, 0);
    for (std::size_t capacity : {std::size_t{0}, std::size_t{100}, std::size_t{70000}, std::size_t{1500000},
                                 whole.text.size() - 1}) {
        for (int workers : {0, 3, 16}) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + ", " + std::to_string(workers) + " workers");
            FailingSink sink(capacity);
            const Outcome o = run_with(args, t.env, workers, &sink);
            EXPECT_EQ(o.status, EXIT_ERRORS);
            EXPECT_TRUE(sink.failed);
            EXPECT_EQ(sink.writes_after_failure, 0);
            EXPECT_EQ(whole.text.compare(0, sink.text.size(), sink.text), 0) << "not the start of the output";
        }
    }
}

TEST(ParallelFiles, StandardInputIsCheckedAlone) {
    TreeEnvironment env;
    std::uint32_t seed = 29;
    env.files["stdin"] = some_file(seed, 50, 4);
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-q"}}) {
        const std::vector<std::string> args = command(options, {});
        expect_same(run_with(args, env, 4), run_with(args, env, 0));
    }
}

}  // namespace
