// Public interface of the checker: run it in-process on any inputs and any output.
// The command-line program, the tests, the benchmarks and the fuzzer all go through run();
// their instrumentation is in src/driver/instrumentation.h, the real system's inputs and
// output in src/driver/posix_environment.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nestcheck {

// One input, handed out in blocks so that the reader never copies bytes.
class Source {
public:
    virtual ~Source() = default;
    // Points data/size at the next block. Returns 1 for a block (size > 0),
    // 0 at end of input, -1 on a read error (which also ends the input).
    virtual int next_block(const unsigned char*& data, std::size_t& size) = 0;
    // Random access, where the input allows it (a regular file, memory): up to capacity
    // bytes from offset into buffer, independent of next_block and safe to run on several
    // threads at once. Returns the count, 0 past the end, -1 on a read error, and
    // CANNOT_READ_AT where the input has no random access (a pipe, standard input).
    static constexpr long CANNOT_READ_AT = -2;
    virtual long read_at(std::uint64_t offset, unsigned char* buffer, std::size_t capacity) {
        (void)offset, (void)buffer, (void)capacity;
        return CANNOT_READ_AT;
    }
    // The input's size now, where read_at works; false where it is not known.
    virtual bool size_now(std::uint64_t& size) {
        (void)size;
        return false;
    }
    // Why the last read that failed failed (an errno value); 0 when not known.
    virtual int last_error() const { return 0; }
};

// Where the output bytes go. write() returns false once output has failed.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool write(const char* data, std::size_t size) = 0;
    // The largest write that reaches the reader in one piece, never mixed with another
    // writer's (PIPE_BUF on a pipe); 0 where any write does, or none is shared.
    virtual std::size_t write_limit() const { return 0; }
    // Why the write that failed failed (an errno value); 0 when not known.
    virtual int last_error() const { return 0; }
};

// What a run may open. open_file returns null when the name cannot be opened.
class Environment {
public:
    virtual ~Environment() = default;
    virtual std::unique_ptr<Source> open_file(const std::string& name) = 0;
    virtual std::unique_ptr<Source> open_stdin() = 0;
    // One line for the user beside the output (standard error for the program): why a run
    // failed where its output cannot say, or an option it did not know. No line end.
    virtual void complain(const std::string& line) { (void)line; }
    // True when open_file may be called from several threads at once, each source then
    // read on the thread that opened it: the run checks files on worker threads only then.
    virtual bool opens_concurrently() const { return false; }
    // How many inputs may be open at once, as far as the environment knows (0: no limit
    // known): the run starts no more file workers than that.
    virtual int open_inputs_limit() const { return 0; }
    // A signal that asks the run to stop (0: none), as the run's own thread sees it. That
    // thread looks between files, at each block of input and while it waits for its
    // workers; it then writes the reports it has finished, whole, drops the one under
    // way, and calls end_by_signal.
    virtual int stop_signal() const { return 0; }
    // Ends the process by the signal (the program: by the signal's default action).
    // Where it returns, as in the tests, run() returns 128 + the signal at once.
    virtual void end_by_signal(int signal) { (void)signal; }
    // The project file that applies to the run: ".nestcheck" in the working directory or
    // the nearest directory above it. FOUND sets its name, as reached from the working
    // directory (".nestcheck", "../.nestcheck", ...), and its text; UNREADABLE its name.
    enum class ProjectFile { NONE, FOUND, UNREADABLE };
    virtual ProjectFile find_project_file(std::string& name, std::string& text) {
        (void)name, (void)text;
        return ProjectFile::NONE;
    }

    // For --recursive. An entry of a directory: a file (a symbolic link to one too), a
    // directory (not one reached through a symbolic link), or anything else.
    struct DirectoryEntry {
        enum Kind { FILE, DIRECTORY, OTHER };
        std::string name;
        Kind kind;
    };
    // The entries of the directory at path, in any order; false when it cannot be read.
    virtual bool list_directory(const std::string& path, std::vector<DirectoryEntry>& entries) {
        (void)path, (void)entries;
        return false;
    }
    // Whether path names a directory.
    virtual bool is_directory(const std::string& path) {
        (void)path;
        return false;
    }
    // The files under the directory that git keeps or would add, as git names them relative
    // to it (git ls-files --cached --others --exclude-standard); false where git cannot say:
    // it is missing, the directory lies in no work tree, or git ignores the directory itself.
    virtual bool git_files(const std::string& directory, std::vector<std::string>& names) {
        (void)directory, (void)names;
        return false;
    }
};

// Severity of a diagnostic, as the gate sees it.
enum Severity : int { SEV_WARNING = 0, SEV_ERROR = 1, SEV_FORCED = 2 };

// Exit statuses of a run.
enum ExitStatus : int { EXIT_CLEAN = 0, EXIT_WARNINGS = 1, EXIT_ERRORS = 2, EXIT_OVERFLOW = 3 };

// Runs the whole program: args[0] is argument zero, the rest are options and names.
// Returns the exit status. Output is written to out (buffered, flushed before return).
int run(const std::vector<std::string>& args, Environment& env, Sink& out);

// In-memory environment: named files and standard input as strings.
class MemoryEnvironment : public Environment {
public:
    std::map<std::string, std::string> files;
    std::string stdin_data;
    std::string complaints;  // each complaint with a line end
    std::string project_file_name;  // a project file when not empty
    std::string project_file_text;
    std::unique_ptr<Source> open_file(const std::string& name) override;
    std::unique_ptr<Source> open_stdin() override;
    void complain(const std::string& line) override { complaints += line + "\n"; }
    bool opens_concurrently() const override { return true; }  // open_file only reads the map
    ProjectFile find_project_file(std::string& name, std::string& text) override {
        if (project_file_name.empty()) return ProjectFile::NONE;
        name = project_file_name;
        text = project_file_text;
        return ProjectFile::FOUND;
    }
    // The directories are those the names of files show ("d/a.c": d); git_work_trees
    // lists those where git_files answers, with every file under them.
    std::vector<std::string> git_work_trees;
    bool list_directory(const std::string& path, std::vector<DirectoryEntry>& entries) override;
    bool is_directory(const std::string& path) override;
    bool git_files(const std::string& directory, std::vector<std::string>& names) override;
};

// Collects the output in a string.
class StringSink : public Sink {
public:
    std::string text;
    bool write(const char* data, std::size_t size) override {
        text.append(data, size);
        return true;
    }
};

// A source over memory that is not copied; the bytes must outlive the source.
std::unique_ptr<Source> memory_source(const unsigned char* data, std::size_t size);

// Convenience for tests: runs on memory and returns output and status.
struct RunResult {
    std::string output;
    int status;
};
RunResult run_in_memory(const std::vector<std::string>& args, const MemoryEnvironment& env);

}  // namespace nestcheck
