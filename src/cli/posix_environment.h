// The real system's inputs and output, for the program: files opened with open(2),
// standard input on descriptor 0, output to a descriptor.
#pragma once

#include <memory>
#include <atomic>
#include <string>
#include <vector>

#include "nestcheck/nestcheck.h"

namespace nestcheck {

// Read buffers are kept for the next input: each thread that reads files in order
// reuses one, instead of the allocator mapping and unmapping a block for every file.
// Threads that open files at once take them without a lock.
class PosixEnvironment : public Environment {
public:
    PosixEnvironment() = default;
    PosixEnvironment(const PosixEnvironment&) = delete;
    PosixEnvironment& operator=(const PosixEnvironment&) = delete;
    ~PosixEnvironment() override;

    std::unique_ptr<Source> open_file(const std::string& name) override;
    std::unique_ptr<Source> open_stdin() override;
    void complain(const std::string& line) override;  // to standard error
    bool opens_concurrently() const override { return true; }

    // A free read buffer, or a new one; its input gives it back when it goes.
    unsigned char* take_buffer();
    void give_back(unsigned char* buffer);

private:
    static constexpr int KEPT_BUFFERS = 64;  // more than threads that read at once
    std::atomic<unsigned char*> free_[KEPT_BUFFERS] = {};
};

// Writes to a file descriptor, waiting where it is non-blocking and full; stops at the
// first failure.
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

}  // namespace nestcheck
