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

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Case model

struct FileEntry {
    std::string name;
    std::string content;
};

struct Case {
    std::string name;
    long line = 0;                               // line of the "=== case:" header
    std::vector<FileEntry> files;                // in the order of their sections
    std::vector<std::string> dirs;
    std::string stdin_data;
    std::optional<std::vector<std::string>> args;
    std::optional<std::string> expected_stdout;
    std::optional<int> expected_status;
};

struct ParseError {
    long line;
    std::string message;
};

// ---------------------------------------------------------------------------
// Showing bytes readably

// Backslash escapes for control characters, backslash and bytes above 127.
std::string visible(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\v': out += "\\v"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Parsing

bool starts_with(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool is_blank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Splits text into lines, each keeping its "\n"; a last line without one is kept as is.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the escapes of an `escaped` section. first_line is the file line of the
// text's first byte, so that an error names the line holding the bad escape.
std::string decode_escapes(const std::string& raw, long first_line) {
    std::string out;
    long line = first_line;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\n') ++line;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 >= raw.size() || raw[i + 1] == '\n')
            throw ParseError{line, "backslash at the end of a line in an escaped section"};
        char e = raw[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            int hi = i + 1 < raw.size() ? hex_value(raw[i + 1]) : -1;
            int lo = i + 2 < raw.size() ? hex_value(raw[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                throw ParseError{line, "\\x needs two hexadecimal digits"};
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            throw ParseError{line, "unknown escape \\" + visible(std::string(1, e))};
        }
    }
    return out;
}

// A section as read: its header and its raw content lines.
struct Section {
    long line = 0;                     // line of the "--- " header
    std::string kind;
    std::string name;                  // for file and dir
    bool noeol = false;
    bool escaped = false;
    std::vector<std::string> lines;    // content lines, each with its "\n"
};

Section parse_header(const std::string& text, long line) {
    std::vector<std::string> words = split_words(text.substr(4));
    if (words.empty()) throw ParseError{line, "section header without a kind"};
    Section s;
    s.line = line;
    s.kind = words[0];
    std::size_t next = 1;
    bool named = s.kind == "file" || s.kind == "dir";
    bool flaggable = s.kind == "file" || s.kind == "stdin" || s.kind == "args" || s.kind == "stdout";
    if (!named && !flaggable && s.kind != "status")
        throw ParseError{line, "unknown section kind '" + s.kind + "'"};
    if (named) {
        if (words.size() < 2) throw ParseError{line, "'" + s.kind + "' section needs a name"};
        s.name = words[next++];
    }
    for (; next < words.size(); ++next) {
        const std::string& flag = words[next];
        bool* target = flag == "noeol" ? &s.noeol : flag == "escaped" ? &s.escaped : nullptr;
        if (!target || !flaggable)
            throw ParseError{line, "unknown flag '" + flag + "' on a '" + s.kind + "' section"};
        if (*target) throw ParseError{line, "flag '" + flag + "' given twice"};
        *target = true;
    }
    return s;
}

// The section's bytes after `noeol` and before `escaped` is applied.
std::string raw_content(const Section& s) {
    std::string text;
    for (const std::string& l : s.lines) text += l;
    if (s.noeol) {
        if (text.empty() || text.back() != '\n')
            throw ParseError{s.line, "'noeol' on a section with no final newline"};
        text.pop_back();
    }
    return text;
}

std::string content_of(const Section& s) {
    std::string raw = raw_content(s);
    return s.escaped ? decode_escapes(raw, s.line + 1) : raw;
}

// One argument per line; escapes are decoded per argument, so "\n" can sit inside one.
std::vector<std::string> args_of(const Section& s) {
    std::vector<std::string> args;
    std::string raw = raw_content(s);
    long line = s.line + 1;
    for (std::string piece : split_lines(raw)) {
        if (!piece.empty() && piece.back() == '\n') piece.pop_back();
        std::string arg = s.escaped ? decode_escapes(piece, line) : piece;
        if (arg.find('\0') != std::string::npos)
            throw ParseError{line, "an argument cannot hold a NUL byte"};
        args.push_back(arg);
        ++line;
    }
    return args;
}

// A relative path of plain components: no "", ".", ".." and no leading "/".
bool is_safe_path(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Blank, or a comment that starts with '#'.
bool is_blank_or_comment(const std::string& s) {
    std::size_t first = s.find_first_not_of(" \t\r\n");
    return first == std::string::npos || s[first] == '#';
}

// The status is the first word; after it only blanks and '#' comments may follow.
int parse_status(const Section& s) {
    std::size_t i = 0;
    while (i < s.lines.size() && is_blank(s.lines[i])) ++i;
    if (i == s.lines.size()) throw ParseError{s.line, "'status' section is empty"};
    const std::string& first = s.lines[i];
    std::size_t begin = first.find_first_not_of(" \t");
    std::size_t end = first.find_first_of(" \t\r\n", begin);
    std::string w = first.substr(begin, end - begin);
    bool rest_ok = end == std::string::npos || is_blank_or_comment(first.substr(end));
    for (std::size_t k = i + 1; k < s.lines.size(); ++k)
        if (!is_blank_or_comment(s.lines[k])) {
            rest_ok = false;
            break;
        }
    if (!rest_ok)
        throw ParseError{s.line, "text after the status that is not a '#' comment (is a '=== case:' line missing?)"};
    if (w.size() > 3 || w.find_first_not_of("0123456789") != std::string::npos || std::stoi(w) > 255)
        throw ParseError{s.line, "status '" + w + "' is not a number from 0 to 255"};
    return std::stoi(w);
}

void set_once(bool& seen, const Section& s) {
    if (seen) throw ParseError{s.line, "second '" + s.kind + "' section in one case"};
    seen = true;
}

// Folds one complete section into its case.
void apply_section(Case& c, const Section& s, std::map<std::string, long>& paths,
                   bool seen[4]) {
    if (s.kind == "file" || s.kind == "dir") {
        if (!is_safe_path(s.name))
            throw ParseError{s.line, "'" + s.name + "' is not a plain relative path"};
        auto [it, added] = paths.emplace(s.name, s.line);
        if (!added)
            throw ParseError{s.line, "'" + s.name + "' already made on line " + std::to_string(it->second)};
        if (s.kind == "dir") {
            for (const std::string& l : s.lines)
                if (!is_blank(l)) throw ParseError{s.line, "a 'dir' section has no content"};
            c.dirs.push_back(s.name);
        } else {
            c.files.push_back({s.name, content_of(s)});
        }
    } else if (s.kind == "stdin") {
        set_once(seen[0], s);
        c.stdin_data = content_of(s);
    } else if (s.kind == "args") {
        set_once(seen[1], s);
        c.args = args_of(s);
    } else if (s.kind == "stdout") {
        set_once(seen[2], s);
        c.expected_stdout = content_of(s);
    } else {
        set_once(seen[3], s);
        c.expected_status = parse_status(s);
    }
}

// Reads the cases of one file. Throws ParseError at the first fault.
std::vector<Case> parse_cases(const std::string& text) {
    std::vector<std::string> lines = split_lines(text);
    std::vector<Case> cases;
    std::map<std::string, long> names;
    std::size_t i = 0;
    while (i < lines.size() && !starts_with(lines[i], "=== ")) ++i;   // leading comments
    while (i < lines.size()) {
        long line = static_cast<long>(i) + 1;
        std::string header = lines[i];
        if (!header.empty() && header.back() == '\n') header.pop_back();
        if (!starts_with(header, "=== case:"))
            throw ParseError{line, "expected '=== case: NAME'"};
        Case c;
        c.line = line;
        std::vector<std::string> words = split_words(header.substr(9));
        for (const std::string& w : words) c.name += (c.name.empty() ? "" : " ") + w;
        if (c.name.empty()) throw ParseError{line, "case without a name"};
        auto [it, added] = names.emplace(c.name, line);
        if (!added)
            throw ParseError{line, "case name '" + c.name + "' already used on line " + std::to_string(it->second)};
        ++i;
        for (; i < lines.size() && !starts_with(lines[i], "--- ") && !starts_with(lines[i], "=== "); ++i)
            if (!is_blank(lines[i]))
                throw ParseError{static_cast<long>(i) + 1, "text between the case header and its first section"};

        std::map<std::string, long> paths;
        bool seen[4] = {false, false, false, false};
        while (i < lines.size() && starts_with(lines[i], "--- ")) {
            if (c.expected_status)
                throw ParseError{static_cast<long>(i) + 1, "'status' must be the last section of a case"};
            std::string h = lines[i];
            if (h.back() == '\n') h.pop_back();
            Section s = parse_header(h, static_cast<long>(i) + 1);
            for (++i; i < lines.size() && !starts_with(lines[i], "--- ") && !starts_with(lines[i], "=== "); ++i)
                s.lines.push_back(lines[i]);
            apply_section(c, s, paths, seen);
        }
        if (!c.expected_stdout) throw ParseError{c.line, "case '" + c.name + "' has no 'stdout' section"};
        if (!c.expected_status) throw ParseError{c.line, "case '" + c.name + "' has no 'status' section"};
        if (!c.args) {
            c.args.emplace();
            for (const FileEntry& f : c.files) c.args->push_back(f.name);
        }
        cases.push_back(std::move(c));
    }
    if (cases.empty()) throw ParseError{1, "no case in the file"};
    return cases;
}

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
