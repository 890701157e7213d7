// The command line, the run over its files, and the main loop without the fast path.
#include "driver/driver.h"

#include <algorithm>
#include <memory>

#include "driver/dispatch.h"
#include "driver/segments.h"
#include "reader/reader.h"

namespace nestcheck {

namespace {

void print_cant_access(Checker& k, const std::string& name) {
    k.out.print(k.argv0, ": Can't access ", name, "\n");
}

}  // namespace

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
    push_nest(k, NEST_BOTTOM);
}

std::size_t parse_options(const std::vector<std::string>& args, Options& options) {
    options = Options();
    std::size_t i = 1;
    for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
        const std::string& a = args[i];
        if (a == "-v") ++options.verbose;
        else if (a == "-q" || a == "-s") options.warnings_off = true;
        // Any other argument that begins with '-' is ignored.
    }
    return i;
}

namespace {

// One character at a time, exactly as the reader delivers them; with the trace on.
void plain_main_loop(Checker& k) {
    const bool trace = k.options.verbose == 2;
    for (;;) {
        int c = next_char(k);
        if (c == END_OF_INPUT) return;
        if (trace) dump_nest(k, c);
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
    attach_input(k.rd, input);
    // A name that opens but yields no readable bytes (a directory) is not accessible.
    if (name && (!source || !prime_input(k.rd))) {
        print_cant_access(k, *name);
        return FILE_UNREADABLE;
    }
    k.fs.file_name = name;
    main_loop(k);
    print_summary(k);
    if (k.rd.read_failed) return FILE_UNREADABLE;
    if (k.fs.had_error) return FILE_ERRORS;
    return k.fs.had_warning ? FILE_WARNINGS : FILE_CLEAN;
}

namespace {

int status_of(FileOutcome outcome) {
    switch (outcome) {
    case FILE_CLEAN: return EXIT_CLEAN;
    case FILE_WARNINGS: return EXIT_WARNINGS;
    default: return EXIT_ERRORS;
    }
}

}  // namespace

int run(const std::vector<std::string>& args, Environment& env, Sink& sink) {
    return run(args, env, sink, RunHooks());
}

int run(const std::vector<std::string>& args, Environment& env, Sink& sink, const RunHooks& hooks) {
    static const std::string no_name;
    const std::string& argv0 = args.empty() ? no_name : args[0];
    // The context holds the 64 KiB output buffer: keep it off the caller's stack.
    auto k = std::make_unique<Checker>(sink, argv0, hooks);
    std::size_t first_name = parse_options(args, k->options);
    // Destroyed before the context: its workers stop first.
    const std::unique_ptr<SegmentRunner> segments = make_segment_runner(*k);
    k->block_end = segments.get();

    // The status is the worst over the run, so that no failure is reported as success.
    int status = EXIT_CLEAN;
    try {
        if (first_name >= args.size()) {
            status = status_of(check_file(*k, env, nullptr, segments.get()));
        } else {
            for (std::size_t i = first_name; i < args.size() && !k->out.failed(); ++i)
                status = std::max(status, status_of(check_file(*k, env, &args[i], segments.get())));
        }
    } catch (const StackOverflowStop&) {
        status = EXIT_OVERFLOW;
    }
    k->out.flush();
    if (k->out.failed()) status = EXIT_ERRORS;
    if (hooks.reread_count) *hooks.reread_count += k->rd.rereads;
    if (hooks.max_depth) *hooks.max_depth = std::max<std::uint64_t>(*hooks.max_depth, k->nest.max_depth);
    return status;
}

}  // namespace nestcheck
