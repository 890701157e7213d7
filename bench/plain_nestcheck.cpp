// nestcheck [-v] [-q|-s] [FILE...] with every fast path turned off: the reference that
// the benchmark harness compares the real program's output and exit status against.
#include <csignal>
#include <string>
#include <vector>

#include "cli/posix_environment.h"
#include "cli/run.h"

int main(int argc, char** argv) {
    // A closed pipe is an output failure (status 2), not a reason to die by signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv, argv + argc);
    nestcheck::PosixEnvironment env;
    nestcheck::FdSink out(1);
    nestcheck::RunHooks hooks;
    hooks.plain_path = true;
    return nestcheck::run(args, env, out, hooks);
}
