// The real system's inputs and output, for the program: files opened with open(2),
// standard input on descriptor 0, output to a descriptor.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nestcheck/nestcheck.h"

namespace nestcheck {

// Read buffers are kept for the next input: each thread that reads files in order
// reuses one, instead of the allocator mapping and unmapping a block for every file.
// Threads that open files at once take them without a lock.
//
// Where the process has no descriptor left (EMFILE, ENFILE), an open waits until another
// input of the run closes and tries again; only where none is open does the name fail,
// as it would for a run that reads one file at a time.
class PosixEnvironment : public Environment {
public:
    PosixEnvironment() = default;
    PosixEnvironment(const PosixEnvironment&) = delete;
    PosixEnvironment& operator=(const PosixEnvironment&) = delete;
    ~PosixEnvironment() override;

    std::unique_ptr<Source> open_file(const std::string& name) override;
    std::unique_ptr<Source> open_stdin() override;
    void complain(const std::string& line) override;  // to standard error
    ProjectFile find_project_file(std::string& name, std::string& text) override;
    bool list_directory(const std::string& path, std::vector<DirectoryEntry>& entries) override;
    bool is_directory(const std::string& path) override;
    // Runs git as a child process; standard error goes nowhere.
    bool git_files(const std::string& directory, std::vector<std::string>& names) override;
    bool opens_concurrently() const override { return true; }
    int open_inputs_limit() const override;  // the descriptors free under RLIMIT_NOFILE
    int stop_signal() const override;        // a stop signal caught (cli/stop_signals.h)
    void end_by_signal(int signal) override;

    // A free read buffer, or a new one; its input gives it back when it goes.
    unsigned char* take_buffer();
    void give_back(unsigned char* buffer);
    // An input opened by open_file closed its descriptor.
    void input_closed();

private:
    bool wait_for_a_descriptor(std::uint64_t closed_before);

    static constexpr int KEPT_BUFFERS = 64;  // more than threads that read at once
    std::atomic<unsigned char*> free_[KEPT_BUFFERS] = {};
    std::atomic<int> open_{0};             // inputs of open_file not yet closed
    std::atomic<std::uint64_t> closed_{0};  // closes so far
    std::atomic<int> waiting_{0};          // opens waiting for a descriptor
    std::mutex mutex_;                     // only to sleep and wake
    std::condition_variable closed_cv_;
};

// Writes to a file descriptor, waiting where it is non-blocking and full; stops at the
// first failure, and at a write that a stop signal interrupted (a reader that does not
// read must not keep the program from ending).
class FdSink : public Sink {
public:
    explicit FdSink(int fd);
    bool write(const char* data, std::size_t size) override;
    std::size_t write_limit() const override { return write_limit_; }
    int last_error() const override { return error_; }

private:
    int fd_;
    std::size_t write_limit_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

// Standard input, output or error closed when the program starts is held by /dev/null,
// opened the other way round, so that reading or writing it still fails as a closed
// descriptor does (EBADF) while no input file can be given its number: a file opened on
// a worker thread as descriptor 1 would otherwise share a number with the output.
void hold_closed_standard_descriptors();

}  // namespace nestcheck
