// nestcheck [-v] [-q|-s] [--lsp] [FILE...]
#include <csignal>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/posix_environment.h"
#include "lsp/serve.h"

int main(int argc, char** argv) {
    // A closed pipe is an output failure (status 2), not a reason to die by signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv, argv + argc);
    nestcheck::Options options;
    nestcheck::parse_options(args, options, nullptr);
    // --help and --version answer as they do everywhere, --lsp or not.
    if (options.lsp && !options.help && !options.version) return nestcheck::lsp::serve(args, 0, 1);
    nestcheck::PosixEnvironment env;
    nestcheck::FdSink out(1);
    return nestcheck::run(args, env, out);
}
