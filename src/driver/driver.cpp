// The command line, the run over its files, and the main loop without the fast path.
#include "driver/driver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "driver/dispatch.h"
#include "driver/parallel_files.h"
#include "driver/processors.h"
#include "driver/segments.h"
#include "reader/directives.h"
#include "reader/reader.h"

namespace nestcheck {

namespace {

// The input as the reader takes it: it ends at the first block after output has failed,
// since nothing more can be said about it.
class OutputWatch : public Source {
public:
    OutputWatch(Source* input, Output& out) : input_(input), out_(out) {}
    int next_block(const unsigned char*& data, std::size_t& size) override {
        if (out_.failed()) return 0;
        const int status = input_->next_block(data, size);
        if (status > 0 && !out_.input_block(size)) return 0;
        return status;
    }

private:
    Source* input_;
    Output& out_;
};

}  // namespace

// Standard output says only that the input ended; the reason goes beside it.
void complain_of_read_error(Environment& env, const std::string* name, int error) {
    std::string line = name ? *name : "standard input";
    line += ": read error";
    if (error != 0) line.append(": ").append(std::strerror(error));
    env.complain(line);
}

void reset_file_state(Checker& k) {
    FileState& fs = k.fs;
    fs.at_line_start = true;
    fs.string_warned = false;
    fs.had_warning = false;
    fs.had_error = false;
    fs.cur_line = 1;
    fs.cur_indent = 0;
    fs.comment_indent = 0;
    fs.brace_balance = fs.bracket_balance = fs.paren_balance = 0;
    fs.odd_quote = false;
    fs.line_suppressed = false;
    fs.error_count = 0;
    fs.warning_count = k.options.warnings_off ? -2 : 0;
    fs.file_name = nullptr;
    fs.code_on_line = false;
    fs.first_on_line = false;
    fs.continued_indent = NO_INDENT;
    Conditionals& g = k.conditionals;
    g.open = 0;
    g.if_one.clear();
    g.groups.clear();
    g.saved.clear();
    g.opened_before = false;
    g.outer_pops = 0;
    g.outer_alternative = false;
    g.deepest = 0;
    push_nest(k, NEST_BOTTOM);
}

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

// One character at a time, exactly as the reader delivers them; with the trace on.
void plain_main_loop(Checker& k) {
    const bool trace = k.options.verbose == 2;
    const bool modern = k.options.modern;
    for (;;) {
        int c = next_char(k);
        if (c == END_OF_INPUT) return;
        if (trace) dump_nest(k, c);
        if (modern) note_first_on_line(k.fs, c);
        dispatch(k, c);
    }
}

}  // namespace

void main_loop(Checker& k) {
    if (k.fast_paths && k.options.verbose != 2) fast_main_loop(k);
    else plain_main_loop(k);
}

FileOutcome check_file(Checker& k, Environment& env, const std::string* name, SegmentRunner* segments) {
    reset_file_state(k);
    std::unique_ptr<Source> source = name ? env.open_file(*name) : env.open_stdin();
    Source* input = source.get();
    if (input && segments) input = segments->start_input(*input, k.options, name);
    // The workers are done with the input before it goes, whichever way this returns.
    struct FinishInput {
        SegmentRunner* segments;
        ~FinishInput() {
            if (segments) segments->finish_input();
        }
    } finish_input{segments};
    OutputWatch watched(input, k.out);
    attach_input(k.rd, input ? &watched : nullptr);
    k.rd.columns = k.options.modern;  // for the column of a comment's opener
    // A name that opens but yields no readable bytes (a directory) is not accessible.
    // Both are run-level calls, which a worker's run makes for it in file order.
    if (name && (!source || !prime_input(k.rd))) {
        if (!k.apart) k.renderer->cant_access(k.out, k.argv0, *name);
        return FILE_CANT_ACCESS;
    }
    k.fs.file_name = name;
    k.file = FileReport();
    k.file.name = name;
    k.file.in_order = !k.apart;
    k.renderer->begin_file(k.out, k.file);
    try {
        main_loop(k);
    } catch (const StackOverflowStop&) {
        // Under --modern only the file's check stops; its report ends, and the run goes on.
        if (!k.options.modern) throw;
        k.nest.depth = 0;
        print_summary(k, true);
        if (!k.apart) k.renderer->join_file(k.out, k.file);
        return FILE_STOPPED;
    }
    if (k.options.modern) report_open_conditionals(k);
    print_summary(k);
    if (!k.apart) k.renderer->join_file(k.out, k.file);
    if (k.rd.read_failed) {
        // The report first, where both go to one terminal: a worker's run says why for it,
        // once it has written the report.
        if (k.apart) {
            k.read_error = source->last_error();
        } else {
            k.out.flush();
            complain_of_read_error(env, name, source->last_error());
        }
        return FILE_UNREADABLE;
    }
    if (k.fs.had_error) return FILE_ERRORS;
    return k.fs.had_warning ? FILE_WARNINGS : FILE_CLEAN;
}

int status_of(FileOutcome outcome) {
    switch (outcome) {
    case FILE_CLEAN: return EXIT_CLEAN;
    case FILE_WARNINGS: return EXIT_WARNINGS;
    case FILE_STOPPED: return EXIT_OVERFLOW;
    default: return EXIT_ERRORS;
    }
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
    if (processors.total() < 2) return 0;
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(processors.total()), remaining));
}

// Checks the names in order; from the point where it pays, on worker threads.
int check_names(Checker& k, Environment& env, const std::vector<std::string>& args, std::size_t first,
                ProcessorBudget& processors, SegmentRunner* segments) {
    const auto started_at = std::chrono::steady_clock::now();
    bool may_go_parallel = k.hooks.file_workers != 0;
    int status = EXIT_CLEAN;
    for (std::size_t i = first; i < args.size() && !k.out.failed(); ++i) {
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
    "  --lsp            serve the Language Server Protocol on standard input and\n"
    "                   output (-q and --modern apply to every document; no FILE is read)\n"
    "\n"
    "Exit status: 0 clean, 1 warnings only, 2 errors or a file that could not be\n"
    "read, 3 nesting too deep.\n"
    "\n"
    "Manual: man nestcheck. Every message and its rule id: docs/diagnostics.md\n"
    "(installed in share/doc/nestcheck).\n";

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
        return out->failed() ? EXIT_ERRORS : EXIT_CLEAN;
    }
    const std::unique_ptr<Renderer> renderer = make_renderer(options.format, options.modern);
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
    ProcessorBudget processors(hooks.processors > 0 ? hooks.processors : processors_in_affinity_mask());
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
            k->out.end_report();
        } else {
            status = check_names(*k, env, args, first_name, processors, segments.get());
        }
    } catch (const StackOverflowStop&) {
        status = EXIT_OVERFLOW;
    } catch (const std::bad_alloc&) {
        out_of_memory = true;  // what was printed is written; the rest is not checked
    }
    if (k->out.failed() || out_of_memory) status = EXIT_ERRORS;
    renderer.end_run(k->out, status);
    k->out.flush();
    if (k->out.failed()) status = EXIT_ERRORS;
    if (out_of_memory) env.complain("out of memory");
    if (hooks.reread_count) *hooks.reread_count += k->rd.rereads;
    if (hooks.max_depth) *hooks.max_depth = std::max<std::uint64_t>(*hooks.max_depth, k->nest.max_depth);
    return status;
}

}  // namespace nestcheck
