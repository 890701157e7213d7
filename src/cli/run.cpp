// The command line and the run over its files.
#include "cli/run.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "files/parallel_files.h"
#include "formats/formats.h"
#include "loop/check_file.h"
#include "segments/processors.h"
#include "segments/segments.h"

namespace nestcheck {

namespace {

bool set_format(Options& options, const std::string& value) {
    if (value == "classic") options.format = FORMAT_CLASSIC;
    else if (value == "gnu") options.format = FORMAT_GNU;
    else if (value == "sarif") options.format = FORMAT_SARIF;
    else return false;
    return true;
}

bool set_help(Options& options, const std::string&) { return options.help = true; }
bool set_version(Options& options, const std::string&) { return options.version = true; }
bool set_modern(Options& options, const std::string&) { return options.modern = true; }
bool set_lsp(Options& options, const std::string&) { return options.lsp = true; }

// The long options: a row each. With takes_value the option is "--NAME=VALUE"; apply
// returns false for a value it does not know.
struct LongOption {
    const char* name;
    bool takes_value;
    bool (*apply)(Options& options, const std::string& value);
};

const LongOption long_options[] = {
    {"format", true, set_format},
    {"help", false, set_help},
    {"version", false, set_version},
    {"modern", false, set_modern},
    {"lsp", false, set_lsp},
};

// Applies a "--..." argument; false when it is not one of the long options as written.
bool apply_long_option(const std::string& arg, Options& options) {
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    for (const LongOption& o : long_options) {
        if (name != o.name) continue;
        if (o.takes_value != (equals != std::string::npos)) return false;
        return o.apply(options, o.takes_value ? arg.substr(equals + 1) : std::string());
    }
    return false;
}

}  // namespace

std::size_t parse_options(const std::vector<std::string>& args, Options& options, std::vector<std::string>* unknown) {
    options = Options();
    std::size_t i = 1;
    for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
        const std::string& a = args[i];
        if (a == "-v") ++options.verbose;
        else if (a == "-q" || a == "-s") options.warnings_off = true;
        else if (a.compare(0, 2, "--") == 0 && !apply_long_option(a, options) && unknown) unknown->push_back(a);
        // Any other argument that begins with '-' is ignored.
    }
    // The listings belong to the default output; the other formats are read by programs.
    if (options.format != FORMAT_CLASSIC) options.verbose = 0;
    return i;
}

namespace {

// A list goes to worker threads once checking it one file after another has taken this
// long: the few files of a commit hook are done before threads would have paid.
constexpr std::chrono::microseconds PARALLEL_AFTER{1000};

// Workers for the names from here on: 0 for none. The per-character trace writes far
// more than it reads: bound by its output, which threads cannot speed up, it would only
// hold more of it in memory.
int file_workers_for(const Checker& k, const Environment& env, const ProcessorBudget& processors,
                     std::size_t remaining) {
    if (remaining < 2 || !env.opens_concurrently() || k.options.verbose == 2) return 0;
    if (k.hooks.file_workers >= 0) return k.hooks.file_workers;
    // Each worker holds one input open at a time: no more of them than descriptors.
    std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(processors.total()), remaining);
    if (const int inputs = env.open_inputs_limit()) workers = std::min<std::size_t>(workers, static_cast<std::size_t>(inputs));
    return workers < 2 ? 0 : static_cast<int>(workers);
}

// Checks the names in order; from the point where it pays, on worker threads.
int check_names(Checker& k, Environment& env, const std::vector<std::string>& args, std::size_t first,
                ProcessorBudget& processors, SegmentRunner* segments) {
    const auto started_at = std::chrono::steady_clock::now();
    bool may_go_parallel = k.hooks.file_workers != 0;
    int status = EXIT_CLEAN;
    for (std::size_t i = first; i < args.size() && !k.out.failed(); ++i) {
        if (const int signal = env.stop_signal()) stop_by_signal(k, env, signal);
        if (may_go_parallel &&
            (k.hooks.file_workers > 0 || std::chrono::steady_clock::now() - started_at >= PARALLEL_AFTER)) {
            may_go_parallel = false;
            const int workers = file_workers_for(k, env, processors, args.size() - i);
            int started = 0;
            if (workers > 0) {
                const int worst = check_files_in_parallel(k, env, &args[i], args.size() - i, workers, processors, started);
                if (started > 0) return std::max(status, worst);
            }
        }
        status = std::max(status, status_of(check_file(k, env, &args[i], segments)));
        // An input cut short by a signal has no report: it ends the run before its end.
        if (const int signal = env.stop_signal()) stop_by_signal(k, env, signal);
        k.out.end_report();
    }
    return status;
}

}  // namespace

int run(const std::vector<std::string>& args, Environment& env, Sink& sink) {
    return run(args, env, sink, RunHooks());
}

namespace {

const char USAGE[] =
    "Usage: nestcheck [OPTION]... [FILE]...\n"
    "Checks braces, brackets, parentheses, comments, quotes and if/else in C source\n"
    "text against its indentation. With no FILE, reads standard input.\n"
    "Options come before the first FILE.\n"
    "\n"
    "  -v               list the open structures before each message (default format)\n"
    "  -q, -s           leave out warnings\n"
    "  --modern         the profile for C as written today: // comments, directive\n"
    "                   lines, #if 0, aligned continuation lines\n"
    "  --format=FORMAT  classic (the default), gnu (FILE:LINE: error: TEXT) or sarif\n"
    "                   (one SARIF 2.1.0 log)\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n"
#if NESTCHECK_HAS_LSP
    "  --lsp            serve the Language Server Protocol on standard input and\n"
    "                   output (-q and --modern apply to every document; no FILE is read)\n"
#else
    "  --lsp            not in this build: the language server needs nlohmann-json\n"
    "                   (nlohmann-json3-dev) when nestcheck is built\n"
#endif
    "\n"
    "Exit status: 0 clean, 1 warnings only, 2 errors or a file that could not be\n"
    "read, 3 nesting too deep.\n"
    "\n"
    "Manual: man nestcheck. Every message and its rule id: docs/diagnostics.md\n"
    "(installed in share/doc/nestcheck).\n";

// Once, after the run: the output's name and the system's reason.
void complain_of_write_error(Environment& env, const Sink& sink) {
    std::string line = "standard output: write error";
    if (const int error = sink.last_error()) line.append(": ").append(std::strerror(error));
    env.complain(line);
}

void complain_unknown(Environment& env, const std::vector<std::string>& unknown) {
    for (const std::string& a : unknown) {
        if (a.compare(0, 9, "--format=") == 0) env.complain("unknown format in " + a + ", ignored");
        else env.complain("unknown option " + a + ", ignored");
    }
}

}  // namespace

int run(const std::vector<std::string>& args, Environment& env, Sink& sink, const RunHooks& hooks) {
    Options options;
    std::vector<std::string> unknown;
    parse_options(args, options, &unknown);
    complain_unknown(env, unknown);
    if (options.help || options.version) {
        const auto out = std::make_unique<Output>(sink);  // its buffer is large
        out->put(options.help ? USAGE : "nestcheck " NESTCHECK_VERSION "\n");
        out->flush();
        if (!out->failed()) return EXIT_CLEAN;
        complain_of_write_error(env, sink);
        return EXIT_ERRORS;
    }
    const std::unique_ptr<Renderer> renderer = make_renderer(options.format);
    return run(args, env, sink, hooks, *renderer);
}

int run(const std::vector<std::string>& args, Environment& env, Sink& sink, const RunHooks& hooks,
        Renderer& renderer) {
    static const std::string no_name;
    const std::string& argv0 = args.empty() ? no_name : args[0];
    // The context holds the 64 KiB output buffer: keep it off the caller's stack.
    std::unique_ptr<Checker> k;
    try {
        k = std::make_unique<Checker>(sink, argv0, hooks);
    } catch (const std::bad_alloc&) {
        env.complain("out of memory");
        return EXIT_ERRORS;
    }
    std::size_t first_name = parse_options(args, k->options, nullptr);
    k->renderer = &renderer;
    renderer.begin_run(k->out);
    // As many as the processors the run may use and its address space has room for.
    ProcessorBudget processors(hooks.processors > 0 ? hooks.processors
                                                   : std::min(processors_in_affinity_mask(), threads_in_address_space()));
    k->processors = &processors;
    // Destroyed before the context: its workers stop first. Without the memory for it,
    // every input is checked in one piece.
    std::unique_ptr<SegmentRunner> segments;
    try {
        segments = make_segment_runner(*k);
    } catch (const std::bad_alloc&) {
    }
    k->block_end = segments.get();

    // The status is the worst over the run, so that no failure is reported as success.
    int status = EXIT_CLEAN;
    bool out_of_memory = false;
    try {
        if (first_name >= args.size()) {
            status = status_of(check_file(*k, env, nullptr, segments.get()));
            if (const int signal = env.stop_signal()) stop_by_signal(*k, env, signal);
            k->out.end_report();
        } else {
            status = check_names(*k, env, args, first_name, processors, segments.get());
        }
        // Also where a signal cut a write short and so ended the run.
        if (const int signal = env.stop_signal()) stop_by_signal(*k, env, signal);
    } catch (const StackOverflowStop&) {
        status = EXIT_OVERFLOW;
    } catch (const std::bad_alloc&) {
        out_of_memory = true;  // what was printed is written; the rest is not checked
    } catch (const SignalStop& stop) {
        return 128 + stop.signal;  // the run did not end: nothing more is written
    }
    if (k->out.failed() || out_of_memory) status = EXIT_ERRORS;
    renderer.end_run(k->out, status);
    k->out.flush();
    if (k->out.failed()) {
        status = EXIT_ERRORS;
        complain_of_write_error(env, sink);
    }
    if (out_of_memory) env.complain("out of memory");
    if (hooks.reread_count) *hooks.reread_count += k->rd.rereads;
    if (hooks.max_depth) *hooks.max_depth = std::max<std::uint64_t>(*hooks.max_depth, k->nest.max_depth);
    return status;
}

}  // namespace nestcheck
