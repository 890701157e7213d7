// nestcheck [-v] [-q|-s] [--lsp] [FILE...]
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "setup/options.h"
#include "cli/posix_environment.h"
#include "cli/run.h"
#include "cli/stop_signals.h"
#if NESTCHECK_HAS_LSP
#include "lsp/serve.h"
#endif

namespace {

// --lsp, in this build: the server, or one line on what a build needs to have it.
int serve_language_server(const std::vector<std::string>& args, nestcheck::Environment& env) {
#if NESTCHECK_HAS_LSP
    (void)env;
    return nestcheck::lsp::serve(args, 0, 1);
#else
    (void)args;
    env.complain("--lsp: this build has no language server; it needs nlohmann-json when nestcheck is built "
                 "(Debian package nlohmann-json3-dev)");
    return nestcheck::EXIT_ERRORS;
#endif
}

// Someone who types `nestcheck` alone at a terminal would otherwise see nothing happen.
void say_when_reading_a_terminal(const nestcheck::Options& options, bool no_names, nestcheck::Environment& env) {
    if (options.help || options.version || !no_names || !::isatty(0)) return;
    env.complain("reading C source from standard input; end it with Ctrl-D (nestcheck --help for usage)");
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe and a file-size limit are output failures (status 2), not reasons to
    // die by signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    nestcheck::hold_closed_standard_descriptors();
    nestcheck::PosixEnvironment env;
    // Where even this fails, the C++ runtime found no memory for its exceptions at its
    // start either, and would abort at the first one: stop with the reason instead.
    void* room = std::malloc(64 * 1024);
    if (!room) {
        env.complain("out of memory");
        return nestcheck::EXIT_ERRORS;
    }
    std::free(room);
    try {
        std::vector<std::string> args(argv, argv + argc);
        nestcheck::CommandLine cl;
        nestcheck::read_arguments(args, cl);
        // --help and --version answer as they do everywhere, --lsp or not; a wrong option
        // is said by the run.
        if (cl.error.empty()) {
            if (cl.options.lsp && !cl.options.help && !cl.options.version) {
                std::vector<std::string> options{args.empty() ? std::string() : args[0]};
                options.insert(options.end(), cl.document_options.begin(), cl.document_options.end());
                return serve_language_server(options, env);
            }
            say_when_reading_a_terminal(cl.options, cl.names.empty(), env);
        }
        nestcheck::catch_stop_signals();
        nestcheck::FdSink out(1);
        const int status = nestcheck::run(args, env, out);
        // A signal after the run's last look: it ends the program all the same.
        if (const int signal = env.stop_signal()) env.end_by_signal(signal);
        return status;
    } catch (const std::bad_alloc&) {  // where the run does not catch it: the arguments, the format
        env.complain("out of memory");
        return nestcheck::EXIT_ERRORS;
    }
}
