// Micro benchmarks on real C held in memory, free of process start-up, page cache and
// read(2): the character reader alone, the whole check of one buffer, the whole check of
// the same bytes cut into many small files, and one empty file. Each runs with the fast
// paths on and off (plain), so that an optimisation is judged against the byte-by-byte path.
//
//   micro_bench --corpus=FILE [--corpus-bytes=N] [Google Benchmark flags]
//
// FILE is real C, normally bench/run's 100 MB file (bench/run micro passes it); the first
// N bytes (default 16 MiB), cut at a line end, are used. NESTCHECK_BENCH_CORPUS may name
// FILE instead.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bytes/input.h"
#include "cli/run.h"
#include "context/checker.h"
#include "context/nest_stack.h"
#include "formats/classic.h"
#include "reader/reader.h"

namespace {

using nestcheck::Checker;
using nestcheck::RunHooks;

// Average size of a file of the benchmark tree: the many-files case cuts the corpus
// into pieces of about this size.
constexpr std::size_t SMALL_FILE_BYTES = 16 * 1024;
// A buffer that stays in the L2 cache, to see the per-byte cost without memory traffic.
constexpr std::size_t CACHED_BYTES = 256 * 1024;

std::string corpus;

// The first `limit` bytes of a file, cut after the last line end within them.
bool load_corpus(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    corpus.resize(limit);
    in.read(&corpus[0], static_cast<std::streamsize>(limit));
    corpus.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t last_line_end = corpus.rfind('\n');
    if (last_line_end != std::string::npos) corpus.resize(last_line_end + 1);
    return !corpus.empty();
}

std::string prefix_of(std::size_t bytes) {
    if (bytes >= corpus.size()) return corpus;
    std::size_t cut = corpus.rfind('\n', bytes);
    return corpus.substr(0, cut == std::string::npos ? bytes : cut + 1);
}

// The size to the nearest MiB or KiB: the buffers are cut at line ends, a little short.
std::string size_label(std::size_t bytes) {
    constexpr std::size_t MIB = 1024 * 1024;
    if (bytes >= MIB) return std::to_string((bytes + MIB / 2) / MIB) + "MiB";
    if (bytes >= 1024) return std::to_string((bytes + 512) / 1024) + "KiB";
    return std::to_string(bytes) + "B";
}

// The reader alone: every significant character of the buffer, as the main loop sees
// them, with no handler run. Comments are still checked, so the sink gets their messages.
void reader_only(benchmark::State& state, const std::string& text, bool plain) {
    RunHooks hooks;
    hooks.plain_path = plain;
    const std::string argv0 = "nestcheck";
    const std::string file_name = "bench.c";
    nestcheck::StringSink sink;
    auto k = std::make_unique<Checker>(sink, argv0, hooks);
    nestcheck::ClassicRenderer classic;
    k->renderer = &classic;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    std::int64_t chars = 0;
    for (auto _ : state) {
        // What the start of a file sets up.
        k->fs = nestcheck::FileState();
        k->fs.cur_line = 1;
        k->fs.at_line_start = true;
        k->fs.warning_count = 0;
        k->fs.file_name = &file_name;
        nestcheck::push_nest(*k, nestcheck::NEST_BOTTOM);
        std::unique_ptr<nestcheck::Source> source = nestcheck::memory_source(data, text.size());
        nestcheck::attach_input(k->rd, source.get());
        std::int64_t sum = 0;
        for (;;) {
            int c = nestcheck::next_char(*k);
            if (c == nestcheck::END_OF_INPUT) break;
            sum += c;
            ++chars;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(k->fs.cur_line);
        k->out.flush();
        sink.text.clear();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["chars/byte"] =
        text.empty() ? 0.0 : static_cast<double>(chars) / static_cast<double>(state.iterations()) /
                                 static_cast<double>(text.size());
}

// How the whole check runs: the fast path in one piece, the plain path, or the fast path
// in segments on other threads (as the program does on large files).
enum class Check { FAST, PLAIN, SEGMENTS };

// The whole program through run(), on files held in a MemoryEnvironment.
void whole_check(benchmark::State& state, const nestcheck::MemoryEnvironment& env, Check how) {
    RunHooks hooks;
    hooks.plain_path = how == Check::PLAIN;
    hooks.workers = how == Check::SEGMENTS ? -1 : 0;
    std::vector<std::string> args = {"nestcheck"};
    std::size_t bytes = 0;
    for (const auto& file : env.files) {
        args.push_back(file.first);
        bytes += file.second.size();
    }
    nestcheck::MemoryEnvironment& e = const_cast<nestcheck::MemoryEnvironment&>(env);
    int status = 0;
    std::size_t output_bytes = 0;
    for (auto _ : state) {
        nestcheck::StringSink sink;
        status = nestcheck::run(args, e, sink, hooks);
        output_bytes = sink.text.size();
        benchmark::DoNotOptimize(sink.text.data());
    }
    if (bytes != 0)
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    state.counters["files"] = static_cast<double>(env.files.size());
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(env.files.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["status"] = status;
    state.counters["output_bytes"] = static_cast<double>(output_bytes);
}

nestcheck::MemoryEnvironment one_file(const std::string& text) {
    nestcheck::MemoryEnvironment env;
    env.files["bench.c"] = text;
    return env;
}

// The corpus cut at line ends into files of about SMALL_FILE_BYTES, named in order.
nestcheck::MemoryEnvironment many_files(const std::string& text) {
    nestcheck::MemoryEnvironment env;
    std::size_t start = 0;
    int index = 0;
    while (start < text.size()) {
        std::size_t cut = text.find('\n', std::min(text.size(), start + SMALL_FILE_BYTES));
        std::size_t end = cut == std::string::npos ? text.size() : cut + 1;
        char name[32];
        std::snprintf(name, sizeof name, "f%06d.c", index++);
        env.files[name] = text.substr(start, end - start);
        start = end;
    }
    return env;
}

// Removes the options of this program from argv; false on a malformed one.
bool take_options(int& argc, char** argv, std::string& path, std::size_t& limit) {
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--corpus=", 9) == 0) {
            path = a + 9;
        } else if (std::strncmp(a, "--corpus-bytes=", 15) == 0) {
            char* end = nullptr;
            unsigned long long n = std::strtoull(a + 15, &end, 10);
            if (*end != '\0' || n == 0) return false;
            limit = static_cast<std::size_t>(n);
        } else {
            argv[out++] = argv[i];
        }
    }
    argc = out;
    argv[argc] = nullptr;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    if (const char* env = std::getenv("NESTCHECK_BENCH_CORPUS")) path = env;
    std::size_t limit = 16 * 1024 * 1024;
    if (!take_options(argc, argv, path, limit)) {
        std::fprintf(stderr, "micro_bench: --corpus-bytes needs a positive number\n");
        return 2;
    }
    if (path.empty()) {
        std::fprintf(stderr,
                     "micro_bench: no corpus; give --corpus=FILE with real C (bench/run micro does,\n"
                     "with the 100 MB file that bench/run prepare builds)\n");
        return 2;
    }
    if (!load_corpus(path, limit)) {
        std::fprintf(stderr, "micro_bench: cannot read the corpus %s\n", path.c_str());
        return 2;
    }

    // Kept for the whole run: the benchmarks refer to them.
    static const std::string cached = prefix_of(CACHED_BYTES);
    static const nestcheck::MemoryEnvironment cached_env = one_file(cached);
    static const nestcheck::MemoryEnvironment corpus_env = one_file(corpus);
    static const nestcheck::MemoryEnvironment small_files_env = many_files(corpus);
    static const nestcheck::MemoryEnvironment empty_env = one_file(std::string());

    const std::string big = size_label(corpus.size());
    const std::string small = size_label(cached.size());
    for (bool plain : {false, true}) {
        const std::string path_name = plain ? "plain" : "fast";
        const Check how = plain ? Check::PLAIN : Check::FAST;
        benchmark::RegisterBenchmark(("reader/" + path_name + "/" + small).c_str(),
                                     [plain](benchmark::State& s) { reader_only(s, cached, plain); });
        benchmark::RegisterBenchmark(("reader/" + path_name + "/" + big).c_str(),
                                     [plain](benchmark::State& s) { reader_only(s, corpus, plain); });
        benchmark::RegisterBenchmark(("check/" + path_name + "/" + small).c_str(),
                                     [how](benchmark::State& s) { whole_check(s, cached_env, how); });
        benchmark::RegisterBenchmark(("check/" + path_name + "/" + big).c_str(),
                                     [how](benchmark::State& s) { whole_check(s, corpus_env, how); });
        benchmark::RegisterBenchmark(("check_many_files/" + path_name + "/" + big).c_str(),
                                     [how](benchmark::State& s) { whole_check(s, small_files_env, how); });
        benchmark::RegisterBenchmark(("check_empty_file/" + path_name).c_str(),
                                     [how](benchmark::State& s) { whole_check(s, empty_env, how); });
    }
    // Wall time: the workers' processor time is not the benchmark thread's.
    benchmark::RegisterBenchmark(("check/segments/" + big).c_str(),
                                 [](benchmark::State& s) { whole_check(s, corpus_env, Check::SEGMENTS); })
        ->UseRealTime();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
