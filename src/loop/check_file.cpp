// One input from its reset to its summary, and the main loop without the fast path.
#include "loop/check_file.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "records/names.h"
#include "loop/dispatch.h"
#include "reader/directives.h"
#include "structure/missing_braces.h"
#include "reader/reader.h"

namespace nestcheck {

namespace {

// The input as the reader takes it: it ends at the first block after output has failed,
// since nothing more can be said about it, and after a signal asked the run to stop
// (the run then drops the report).
class OutputWatch : public Source {
public:
    OutputWatch(Source* input, Output& out, const Environment& env) : input_(input), out_(out), env_(env) {}
    int next_block(const unsigned char*& data, std::size_t& size) override {
        if (out_.failed() || env_.stop_signal()) return 0;
        const int status = input_->next_block(data, size);
        if (status > 0 && !out_.input_block(size)) return 0;
        return status;
    }

private:
    Source* input_;
    Output& out_;
    const Environment& env_;
};

// An input whose lines are hashed as they are read, for the fingerprints of their reports.
class HashingSource : public Source {
public:
    HashingSource(Source* input, PassedLines& lines) : input_(input), lines_(lines) {}
    int next_block(const unsigned char*& data, std::size_t& size) override {
        const int status = input_->next_block(data, size);
        if (status > 0) lines_.take(reinterpret_cast<const char*>(data), size);
        return status;
    }
    int last_error() const override { return input_->last_error(); }

private:
    Source* input_;
    PassedLines& lines_;
};

}  // namespace

void say_directory_needs_recursive(Output& out, Environment& env, const std::string& name) {
    out.flush();  // the line about the name first, where both go to one terminal
    // Once output has failed, the run's one line on standard error says so, alone.
    if (!out.failed()) env.complain(name + " is a directory: --recursive checks the C files under it");
}

// Standard output says only that the input ended; the reason goes beside it.
void complain_of_read_error(Environment& env, const std::string* name, int error) {
    std::string line = name ? printed_name(*name, NameReaders::PEOPLE) : "standard input";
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
    fs.lines = CodeLines();
    k.spot = Spot();
    clear_spot(k.rd);
    k.suppressions.clear();
    k.held.clear();
    k.occurrences.clear();
    Conditionals& g = k.conditionals;
    g.open = 0;
    g.if_one.clear();
    g.groups.clear();
    g.saved.clear();
    g.opened_before = false;
    g.outer_pops = 0;
    g.outer.clear();
    g.outer_overflow = false;
    g.deepest = 0;
    push_nest(k, NEST_BOTTOM);
}

namespace {

// One character at a time, exactly as the reader delivers them; with the trace on.
void plain_main_loop(Checker& k) {
    const bool trace = k.options.verbose == 2;
    const bool modern = k.options.modern;
    for (;;) {
        const int pending = k.rd.pending_count;
        int c = next_char(k);
        if (c == END_OF_INPUT) return;
        note_read_spot(k, pending, c);
        // The trace of each character comes after the reports before it, which may wait for
        // the end of their line: then it waits with them.
        if (trace) {
            if (!k.held.empty()) settle_reports(k);
            if (k.held.empty()) dump_nest(k, c);
            else dump_nest_into(k.nest, c, k.held.back().after);
        }
        if (modern) {
            judge_if_new_line(k, c);
            note_first_on_line(k.fs, c);
        }
        dispatch(k, c);
    }
}

}  // namespace

void main_loop(Checker& k) {
    if (k.fast_paths && k.options.verbose != 2) fast_main_loop(k);
    else plain_main_loop(k);
}

namespace {

// Fingerprints read the lines with reports again at the file's end: at offsets, or where
// the input has none, from the hashes of its lines taken as it was read (through
// `hashing`). Returns the source to read.
Source* input_for_fingerprints(Checker& k, Source* input, HashingSource& hashing, PassedLines& passed) {
    k.rereading.start(nullptr, nullptr);
    if (!input || !k.options.fingerprints) return input;
    unsigned char probe;
    if (input->read_at(0, &probe, 1) != Source::CANNOT_READ_AT) {
        k.rereading.start(input, nullptr);
        return input;
    }
    k.rereading.start(nullptr, &passed);
    return &hashing;
}

// Both are run-level calls, which a worker's run makes for it in file order. A directory
// is named as one too, and one more line says how to check it.
void report_cant_access(Checker& k, Environment& env, const std::string& name) {
    const bool directory = env.is_directory(name);
    if (k.apart) {
        k.read_error = directory ? EISDIR : 0;
    } else {
        k.renderer->cant_access(k.out, k.argv0, name);
        if (directory) say_directory_needs_recursive(k.out, env, name);
    }
}

}  // namespace

FileOutcome check_file(Checker& k, Environment& env, const std::string* name, InputShare* share) {
    reset_file_state(k);
    std::unique_ptr<Source> source = name ? env.open_file(*name) : env.open_stdin();
    PassedLines passed;
    HashingSource hashing(source.get(), passed);
    Source* input = input_for_fingerprints(k, source.get(), hashing, passed);
    if (input && share) input = share->start_input(*input, k.options, name);
    // The others are done with the input before it goes, whichever way this returns.
    struct FinishInput {
        InputShare* share;
        ~FinishInput() {
            if (share) share->finish_input();
        }
    } finish_input{share};
    OutputWatch watched(input, k.out, env);
    attach_input(k.rd, input ? &watched : nullptr);
    k.rd.modern = k.options.modern;  // the columns and CRs that --modern reads
    // Under --modern an ignore-file counts among the comments before the first code.
    if (k.options.modern) watch_leading_text(k.rd);
    // The column of a report, which only gnu and SARIF print: counting the characters of a
    // long line at every block end would cost the default format a pass of its own.
    k.rd.columns = k.options.format != FORMAT_CLASSIC;
    // A name that opens but yields no readable bytes (a directory) is not accessible.
    if (name && (!source || !prime_input(k.rd))) {
        report_cant_access(k, env, *name);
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
    if (k.options.modern) {
        settle_at_end(k);
        report_open_conditionals(k);
    }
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

void stop_by_signal(Checker& k, Environment& env, int signal) {
    k.out.drop_unfinished_report();
    k.out.flush();
    env.end_by_signal(signal);
    throw SignalStop{signal};
}

int status_of(FileOutcome outcome) {
    switch (outcome) {
    case FILE_CLEAN: return EXIT_CLEAN;
    case FILE_WARNINGS: return EXIT_WARNINGS;
    case FILE_STOPPED: return EXIT_OVERFLOW;
    default: return EXIT_ERRORS;
    }
}

}  // namespace nestcheck
