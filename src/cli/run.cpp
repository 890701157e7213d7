// The command line and the run over its files.
#include "cli/run.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "setup/baseline.h"
#include "setup/options.h"
#include "setup/project_file.h"
#include "files/parallel_files.h"
#include "files/walk.h"
#include "formats/formats.h"
#include "loop/check_file.h"
#include "segments/processors.h"
#include "segments/segments.h"

namespace nestcheck {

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
// How many names there are from index i on, up to most: the walk goes that far.
std::size_t names_from(NameFeed& names, std::size_t i, std::size_t most) {
    std::size_t n = 0;
    while (n < most && names.at(i + n)) ++n;
    return n;
}

int check_names(Checker& k, Environment& env, NameFeed& names, ProcessorBudget& processors,
                SegmentRunner* segments) {
    const auto started_at = std::chrono::steady_clock::now();
    bool may_go_parallel = k.hooks.file_workers != 0;
    int status = EXIT_CLEAN;
    for (std::size_t i = 0; !k.out.failed(); ++i) {
        const std::string* name = names.at(i);
        if (!name) break;
        if (const int signal = env.stop_signal()) stop_by_signal(k, env, signal);
        if (may_go_parallel &&
            (k.hooks.file_workers > 0 || std::chrono::steady_clock::now() - started_at >= PARALLEL_AFTER)) {
            may_go_parallel = false;
            const std::size_t most = static_cast<std::size_t>(std::max(2, std::max(processors.total(), k.hooks.file_workers)));
            const int workers = file_workers_for(k, env, processors, names_from(names, i, most));
            int started = 0;
            if (workers > 0) {
                const int worst = check_files_in_parallel(k, env, names, i, workers, processors, started);
                if (started > 0) return std::max(status, worst);
            }
        }
        status = std::max(status, status_of(check_file(k, env, name, segments)));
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
    "\n"
    "  -v               list the open structures before each message (default format)\n"
    "  -q, -s           leave out warnings\n"
    "  --modern         the profile for C as written today: // comments, directive\n"
    "                   lines, #if 0, aligned continuation lines; suppression comments\n"
    "                   (// nestcheck: ignore[=RULE,...], ignore-next-line, ignore-file)\n"
    "  --format=FORMAT  classic (the default), gnu (FILE:LINE:COLUMN: error: TEXT\n"
    "                   [rule-id]) or sarif (one SARIF 2.1.0 log)\n"
    "  --disable=RULE,...  switch rules off: they report nothing and count for\n"
    "                   nothing (all: every rule that may be off)\n"
    "  --enable=RULE,...   switch rules on again\n"
    "  --list-rules     print each rule's id, level and what it finds, and exit\n"
    "  --max-messages=N at most N errors, and N messages in all, printed per file\n"
    "                   (0: no limit; default 9, and no limit with --format=sarif)\n"
    "  --statistics     after the reports, a count per rule on standard error\n"
    "  --baseline=LOG   leave out the results an earlier run's SARIF log LOG holds\n"
    "  --recursive      check the C files under each directory named; in a git work\n"
    "                   tree those git lists\n"
    "  --extensions=c,h the endings of the files --recursive checks\n"
    "  --no-config      read no project file (.nestcheck)\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n"
#if NESTCHECK_HAS_LSP
    "  --lsp            serve the Language Server Protocol on standard input and\n"
    "                   output (-q and --modern apply to every document; no FILE is read)\n"
#else
    "  --lsp            not in this build: the language server needs nlohmann-json\n"
    "                   (nlohmann-json3-dev) when nestcheck is built\n"
#endif
    "  --               what follows is a FILE, whatever it begins with\n"
    "\n"
    "-v, -q and -s count only before the first FILE. Long options may stand anywhere;\n"
    "a value follows '=' or comes as the next argument (--format gnu). An unknown long\n"
    "option or value is an error: status 2, and nothing is checked. A project file,\n"
    ".nestcheck in the working directory or the nearest one above it, holds long\n"
    "options, one on each line, which the command line's come after.\n"
    "\n"
    "Exit status: 0 clean, 1 warnings only, 2 errors, a file that could not be read\n"
    "or a wrong option, 3 nesting too deep.\n"
    "\n"
    "Manual: man nestcheck. Every message and its rule id: docs/diagnostics.md\n"
    "(installed in share/doc/nestcheck).\n";

// Reads the command line; false, after saying why on the environment's channel, when it
// holds an option or a value that is not known.
// The project file's options, which the command line's come after; false, after saying
// why, when it cannot be read or holds a line that is no long option it may hold.
bool read_project_file(const std::vector<std::string>& args, Environment& env, CommandLine& cl) {
    if (asks_no_config(args)) return true;
    std::string name, text;
    switch (env.find_project_file(name, text)) {
    case Environment::ProjectFile::NONE:
        return true;
    case Environment::ProjectFile::UNREADABLE:
        env.complain(name + ": cannot be read: " + text);
        return false;
    case Environment::ProjectFile::FOUND:
        break;
    }
    cl.project_file = name;
    cl.project_dir = directory_of(name);
    const bool read = read_project_text(name, text, cl);
    cl.project_dir.clear();  // the command line's names are the working directory's
    if (read) return true;
    env.complain(cl.error);
    return false;
}

bool read_command_line(const std::vector<std::string>& args, Environment& env, CommandLine& cl) {
    if (!read_project_file(args, env, cl)) return false;
    read_arguments(args, cl);
    if (!cl.error.empty()) {
        env.complain(cl.error);
        return false;
    }
    // -v names the project file whose options the run takes, in every format (which may
    // leave the listings out).
    cl.verbose_asked = cl.options.verbose != 0;
    settle_options(cl);
    if (cl.verbose_asked && cl.project_options > 0 && !cl.options.version && !cl.options.help)
        env.complain("options from the project file " + cl.project_file);
    return true;
}

// --version -v: which project file a run here would read.
std::string project_file_line(const CommandLine& cl) {
    if (cl.no_config) return "project file: not read (--no-config)\n";
    if (cl.project_file.empty()) return "project file: none\n";
    return "project file: " + cl.project_file + "\n";
}

// --list-rules: a line for each rule, its id, its level and what it finds.
void list_rules(Output& out) {
    for (int r = 0; r < RULE_COUNT; ++r) {
        const RuleInfo& info = rule_info(static_cast<Rule>(r));
        std::string line = info.id;
        line.resize(std::max<std::size_t>(line.size() + 1, 28), ' ');
        line += level_word(info.level);
        line.resize(std::max<std::size_t>(line.size() + 1, 36), ' ');
        line += info.summary;
        if (!rule_can_be_off(static_cast<Rule>(r))) line += " (always on)";
        out.print(line, "\n");
    }
}

// Once, after the run: the output's name and the system's reason.
void complain_of_write_error(Environment& env, const Sink& sink) {
    std::string line = "standard output: write error";
    if (const int error = sink.last_error()) line.append(": ").append(std::strerror(error));
    env.complain(line);
}

// --help, --version and --list-rules: the answer, and nothing checked.
int answer(const CommandLine& cl, Environment& env, Sink& sink) {
    const auto out = std::make_unique<Output>(sink);  // its buffer is large
    if (cl.options.help) out->put(USAGE);
    else if (cl.options.version) {
        out->put("nestcheck " NESTCHECK_VERSION "\n");
        if (cl.verbose_asked) out->put(project_file_line(cl).c_str());
    }
    else list_rules(*out);
    out->flush();
    if (!out->failed()) return EXIT_CLEAN;
    complain_of_write_error(env, sink);
    return EXIT_ERRORS;
}

// --statistics: on standard error, so that the reports on standard output keep their
// form (a SARIF log stays one JSON document). A row for each rule that had a report.
void print_statistics(Environment& env, const RuleCounts& c) {
    const auto row = [](const std::string& what, std::uint64_t printed, std::uint64_t held_back,
                        std::uint64_t suppressed, std::uint64_t off) {
        std::string line;
        for (std::uint64_t n : {printed, held_back, suppressed, off}) {
            std::string number = std::to_string(n);
            line += std::string(number.size() < 10 ? 10 - number.size() : 1, ' ') + number;
        }
        return line + "  " + what;
    };
    env.complain("statistics: printed, not printed (over the message limit, or -q), suppressed, switched off");
    RuleCounts total;
    for (int r = 0; r < RULE_COUNT; ++r) {
        if (c.printed[r] + c.held_back[r] + c.suppressed[r] + c.off[r] == 0) continue;
        env.complain(row(rule_info(static_cast<Rule>(r)).id, c.printed[r], c.held_back[r], c.suppressed[r], c.off[r]));
        total.printed[0] += c.printed[r];
        total.held_back[0] += c.held_back[r];
        total.suppressed[0] += c.suppressed[r];
        total.off[0] += c.off[r];
    }
    env.complain(row("all rules", total.printed[0], total.held_back[0], total.suppressed[0], total.off[0]));
}

int check_run(const CommandLine& cl, const std::string& argv0, Environment& env, Sink& sink, const RunHooks& hooks,
              Renderer& renderer) {
    // The context holds the 64 KiB output buffer: keep it off the caller's stack.
    std::unique_ptr<Checker> k;
    try {
        k = std::make_unique<Checker>(sink, argv0, hooks);
    } catch (const std::bad_alloc&) {
        env.complain("out of memory");
        return EXIT_ERRORS;
    }
    k->options = cl.options;
    // A baseline that cannot be read is an error before anything is written.
    SarifBaseline baseline;
    if (!cl.baseline.empty()) {
        std::string problem;
        if (!baseline.read(env, cl.baseline, problem)) {
            env.complain(problem);
            return EXIT_ERRORS;
        }
        k->options.baseline = &baseline;
        k->options.fingerprints = true;
    }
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
    NameFeed names(env, cl.names, cl.recursive, cl.extensions);
    try {
        // With no name, standard input, --recursive or not (a project file may hold it).
        if (cl.names.empty()) {
            status = status_of(check_file(*k, env, nullptr, segments.get()));
            if (const int signal = env.stop_signal()) stop_by_signal(*k, env, signal);
            k->out.end_report();
        } else {
            status = check_names(*k, env, names, processors, segments.get());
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
    if (cl.options.statistics) print_statistics(env, k->counts);
    if (hooks.reread_count) *hooks.reread_count += k->rd.rereads;
    if (hooks.max_depth) *hooks.max_depth = std::max<std::uint64_t>(*hooks.max_depth, k->nest.max_depth);
    return status;
}

const std::string& argument_zero(const std::vector<std::string>& args) {
    static const std::string no_name;
    return args.empty() ? no_name : args[0];
}

}  // namespace

int run(const std::vector<std::string>& args, Environment& env, Sink& sink, const RunHooks& hooks) {
    CommandLine cl;
    if (!read_command_line(args, env, cl)) return EXIT_ERRORS;
    if (cl.options.help || cl.options.version || cl.list_rules) return answer(cl, env, sink);
    const std::unique_ptr<Renderer> renderer = make_renderer(cl.options.format, cl.options.modern);
    return check_run(cl, argument_zero(args), env, sink, hooks, *renderer);
}

int run(const std::vector<std::string>& args, Environment& env, Sink& sink, const RunHooks& hooks,
        Renderer& renderer) {
    CommandLine cl;
    if (!read_command_line(args, env, cl)) return EXIT_ERRORS;
    return check_run(cl, argument_zero(args), env, sink, hooks, renderer);
}

}  // namespace nestcheck
