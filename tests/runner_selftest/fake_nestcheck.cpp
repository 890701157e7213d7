// A stand-in for the checker, used to test the golden runner on its own.
//
// It prints "argv0=<argument zero>", then for every argument "arg N [<argument>]"
// followed by what the argument names: a folder gives "folder", a readable file its
// bytes unchanged, anything else "missing". With no arguments it copies standard input
// after a line "stdin:". Some arguments are commands instead of names:
//   --exit=N    exit with status N
//   --signal=N  after the output, kill itself with signal N
//   --big=N     write N bytes of lines of 'x'
//   --quiet     drop everything written so far and write nothing more

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace {

bool quiet = false;
std::string out;

void emit(const std::string& s) {
    if (!quiet) out += s;
}

std::string slurp(std::istream& in) {
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void describe_name(const std::string& name) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        emit("folder\n");
        return;
    }
    std::ifstream f(name, std::ios::binary);
    if (!f) {
        emit("missing\n");
        return;
    }
    emit(slurp(f));
}

bool take_number(const std::string& arg, const char* prefix, long& value) {
    std::size_t n = std::strlen(prefix);
    if (arg.compare(0, n, prefix) != 0) return false;
    value = std::strtol(arg.c_str() + n, nullptr, 10);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long status = 0, signal_number = 0, value = 0;
    emit(std::string("argv0=") + argv[0] + "\n");
    if (argc == 1) {
        emit("stdin:\n");
        emit(slurp(std::cin));
    }
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        emit("arg " + std::to_string(i) + " [" + arg + "]\n");
        if (take_number(arg, "--exit=", value)) status = value;
        else if (take_number(arg, "--signal=", value)) signal_number = value;
        else if (take_number(arg, "--big=", value))
            for (long k = 0; k < value; ++k) emit(k % 100 == 99 ? "\n" : "x");
        else if (arg == "--quiet") {
            out.clear();
            quiet = true;
        } else describe_name(arg);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (signal_number != 0) std::raise(static_cast<int>(signal_number));
    return static_cast<int>(status);
}
