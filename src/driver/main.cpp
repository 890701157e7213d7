// nestcheck [-v] [-q|-s] [FILE...]
#include <csignal>
#include <string>
#include <vector>

#include "driver/posix_environment.h"

int main(int argc, char** argv) {
    // A closed pipe is an output failure (status 2), not a reason to die by signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv, argv + argc);
    nestcheck::PosixEnvironment env;
    nestcheck::FdSink out(1);
    return nestcheck::run(args, env, out);
}
