// nestcheck [-v] [-q|-s] [--lsp] [FILE...]
#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "cli/posix_environment.h"
#include "cli/run.h"
#include "lsp/serve.h"

int main(int argc, char** argv) {
    // A closed pipe and a file-size limit are output failures (status 2), not reasons to
    // die by signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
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
        nestcheck::Options options;
        nestcheck::parse_options(args, options, nullptr);
        // --help and --version answer as they do everywhere, --lsp or not.
        if (options.lsp && !options.help && !options.version) return nestcheck::lsp::serve(args, 0, 1);
        nestcheck::FdSink out(1);
        return nestcheck::run(args, env, out);
    } catch (const std::bad_alloc&) {  // where the run does not catch it: the arguments, the format
        env.complain("out of memory");
        return nestcheck::EXIT_ERRORS;
    }
}
