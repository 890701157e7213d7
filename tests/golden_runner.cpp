// Runs the golden cases: golden_runner [-v] <path-to-nestcheck> <file.cases>...
//
// Each case of each file (format: tests/golden/README.md) runs the program in a fresh
// temporary directory; its standard output and exit status must match the case exactly.
// Prints one report per failing case and ends with "N passed, N failed". The exit status
// is 0 when every case passed and every file could be read, 1 otherwise, 2 on a usage error.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "golden_cases.h"

namespace fs = std::filesystem;

namespace {

using namespace golden;

// ---------------------------------------------------------------------------
// Running one case

struct Outcome {
    std::string setup_error;   // non-empty: the program could not be run at all
    std::string out;           // captured standard output
    std::string err;           // captured error stream (shown on failure only)
    int wait_status = 0;
};

Outcome setup_failure(const std::string& what) {
    Outcome o;
    o.setup_error = what;
    return o;
}

std::string errno_text(const char* call) {
    return std::string(call) + ": " + std::strerror(errno);
}

bool write_file(const fs::path& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    f.close();
    return static_cast<bool>(f);
}

bool read_file(const fs::path& path, std::string& data) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    data = s.str();
    return !f.bad();
}

// Makes the case's files and folders under dir; returns an error text or "".
std::string populate(const Case& c, const fs::path& dir) {
    std::error_code ec;
    for (const std::string& d : c.dirs) {
        fs::create_directories(dir / d, ec);
        if (ec) return "cannot make folder " + d + ": " + ec.message();
    }
    for (const FileEntry& f : c.files) {
        fs::path p = dir / f.name;
        fs::create_directories(p.parent_path(), ec);
        if (ec) return "cannot make folder for " + f.name + ": " + ec.message();
        if (!write_file(p, f.content)) return "cannot write file " + f.name;
    }
    return "";
}

// Reads fd to its end.
std::string drain(int fd) {
    std::string data;
    char buf[65536];
    while (true) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) data.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    return data;
}

// In the child: sets up cwd and the standard streams, then runs the program.
// A failure before exec sends errno through report_fd and exits.
[[noreturn]] void exec_child(const std::string& program, char* const argv[], const fs::path& dir,
                             const fs::path& stdin_path, const fs::path& stderr_path,
                             int out_fd, int report_fd) {
    int in_fd = open(stdin_path.c_str(), O_RDONLY);
    int err_fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd >= 0 && err_fd >= 0 && chdir(dir.c_str()) == 0 && dup2(in_fd, 0) >= 0 &&
        dup2(out_fd, 1) >= 0 && dup2(err_fd, 2) >= 0)
        execv(program.c_str(), argv);
    int e = errno;
    ssize_t ignored = write(report_fd, &e, sizeof e);
    (void)ignored;
    _exit(127);
}

Outcome run_program(const std::string& program, const std::vector<std::string>& args,
                    const fs::path& dir, const fs::path& stdin_path, const fs::path& stderr_path) {
    Outcome o;
    std::vector<std::string> argv_strings = {"nestcheck"};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_strings) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out_pipe[2], report_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return setup_failure(errno_text("pipe"));
    if (pipe2(report_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return setup_failure(errno_text("pipe"));
    }
    std::cout.flush();
    pid_t pid = fork();
    if (pid == 0)
        exec_child(program, argv.data(), dir, stdin_path, stderr_path, out_pipe[1], report_pipe[1]);
    close(out_pipe[1]);
    close(report_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(report_pipe[0]);
        return setup_failure(errno_text("fork"));
    }
    std::string report = drain(report_pipe[0]);   // empty once exec has succeeded
    close(report_pipe[0]);
    o.out = drain(out_pipe[0]);
    close(out_pipe[0]);
    while (waitpid(pid, &o.wait_status, 0) < 0 && errno == EINTR) {
    }
    if (report.size() == sizeof(int)) {
        int e;
        std::memcpy(&e, report.data(), sizeof e);
        o.setup_error = "cannot run " + program + ": " + std::strerror(e);
    }
    read_file(stderr_path, o.err);
    return o;
}

fs::path make_temp_root() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/nestcheck-golden-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    return fs::path(buf.data());
}

// Runs one case in a temporary directory of its own, removed afterwards.
Outcome run_case(const std::string& program, const Case& c) {
    fs::path root = make_temp_root();
    if (root.empty()) return setup_failure(errno_text("mkdtemp"));
    fs::path dir = root / "case";
    Outcome o;
    std::error_code ec;
    fs::create_directory(dir, ec);
    if (ec) o.setup_error = "cannot make the case folder: " + ec.message();
    if (o.setup_error.empty()) o.setup_error = populate(c, dir);
    if (o.setup_error.empty() && !write_file(root / "stdin", c.stdin_data))
        o.setup_error = "cannot write the standard input file";
    // The nearest project file above the case's folder: empty, so that none elsewhere (in
    // /tmp, say) applies to the case.
    if (o.setup_error.empty() && !write_file(root / ".nestcheck", "# empty: no options for the cases\n"))
        o.setup_error = "cannot write the empty project file";
    if (o.setup_error.empty()) o = run_program(program, *c.args, dir, root / "stdin", root / "stderr");
    fs::remove_all(root, ec);
    return o;
}

// ---------------------------------------------------------------------------
// Comparing and reporting

std::string describe_status(int wait_status) {
    if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        int sig = WTERMSIG(wait_status);
        return "killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
    }
    return "stopped with wait status " + std::to_string(wait_status);
}

// One line of output for the report: escaped, quoted, clipped around column col.
std::string show_line(const std::vector<std::string>& lines, std::size_t index, std::size_t col) {
    if (index >= lines.size()) return "<end of output>";
    std::string line = lines[index];
    bool eol = !line.empty() && line.back() == '\n';
    if (eol) line.pop_back();
    std::string prefix, suffix;
    const std::size_t window = 120;
    if (line.size() > window) {
        std::size_t from = col > 40 ? col - 40 : 0;
        if (from > 0) prefix = "...";
        if (from + window < line.size()) suffix = "...";
        line = line.substr(from, window);
    }
    return prefix + "\"" + visible(line) + "\"" + suffix + (eol ? "" : " (no newline at end)");
}

std::string count_of(std::size_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Describes the first line where expected and actual output differ.
void report_stdout_difference(const std::string& expected, const std::string& actual) {
    std::vector<std::string> e = split_lines(expected), a = split_lines(actual);
    std::size_t i = 0;
    while (i < e.size() && i < a.size() && e[i] == a[i]) ++i;
    std::size_t col = 0;
    if (i < e.size() && i < a.size())
        while (col < e[i].size() && col < a[i].size() && e[i][col] == a[i][col]) ++col;
    std::cout << "  stdout differs at line " << i + 1;
    if (i < e.size() && i < a.size()) std::cout << ", column " << col + 1;
    std::cout << " (expected " << count_of(e.size(), "line") << ", got " << a.size() << ")\n"
              << "    expected: " << show_line(e, i, col) << "\n"
              << "    actual:   " << show_line(a, i, col) << "\n";
}

// Shows some text line by line, escaped, at most max_lines lines.
void show_block(const char* title, const std::string& text, std::size_t max_lines) {
    std::vector<std::string> lines = split_lines(text);
    std::cout << "  " << title << ":\n";
    for (std::size_t i = 0; i < lines.size() && i < max_lines; ++i) {
        std::string l = lines[i];
        bool eol = !l.empty() && l.back() == '\n';
        if (eol) l.pop_back();
        std::cout << "    | " << visible(l) << (eol ? "" : " (no newline at end)") << "\n";
    }
    if (lines.size() > max_lines) std::cout << "    | ... " << lines.size() - max_lines << " more lines\n";
}

// Checks one outcome; prints a report and returns false when the case failed.
bool check_outcome(const std::string& file, const Case& c, const Outcome& o, bool verbose) {
    bool out_ok = o.setup_error.empty() && o.out == *c.expected_stdout;
    bool status_ok = o.setup_error.empty() && WIFEXITED(o.wait_status) &&
                     WEXITSTATUS(o.wait_status) == *c.expected_status;
    if (out_ok && status_ok) {
        if (verbose) std::cout << "ok " << file << ": " << c.name << "\n";
        return true;
    }
    std::cout << "FAIL " << file << ":" << c.line << ": " << c.name << "\n";
    if (!o.setup_error.empty()) {
        std::cout << "  " << o.setup_error << "\n";
        return false;
    }
    if (!out_ok) report_stdout_difference(*c.expected_stdout, o.out);
    if (!status_ok)
        std::cout << "  expected exit status " << *c.expected_status << ", got "
                  << describe_status(o.wait_status) << "\n";
    if (verbose && !out_ok) show_block("actual stdout", o.out, 200);
    if (!o.err.empty()) show_block("stderr", o.err, 20);
    return false;
}

struct Totals {
    long passed = 0;
    long failed = 0;
    bool bad_file = false;
};

void run_file(const std::string& program, const std::string& file, bool verbose, Totals& t) {
    std::string text;
    if (!read_file(file, text)) {
        std::cout << file << ": cannot read: " << std::strerror(errno) << "\n";
        t.bad_file = true;
        return;
    }
    std::vector<Case> cases;
    try {
        cases = parse_cases(text);
    } catch (const ParseError& e) {
        std::cout << file << ":" << e.line << ": " << e.message << "\n";
        t.bad_file = true;
        return;
    }
    for (const Case& c : cases) {
        if (check_outcome(file, c, run_case(program, c), verbose)) ++t.passed;
        else ++t.failed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    bool verbose = false;
    if (first < argc && std::strcmp(argv[first], "-v") == 0) {
        verbose = true;
        ++first;
    }
    if (argc - first < 2) {
        std::cerr << "usage: golden_runner [-v] <path-to-nestcheck> <file.cases>...\n";
        return 2;
    }
    // The program runs inside the case directory, so its path must not be relative.
    std::error_code ec;
    std::string program = fs::absolute(argv[first], ec).string();
    if (ec) program = argv[first];
    Totals t;
    for (int i = first + 1; i < argc; ++i) run_file(program, argv[i], verbose, t);
    std::cout << t.passed << " passed, " << t.failed << " failed\n";
    return t.failed == 0 && !t.bad_file ? 0 : 1;
}
