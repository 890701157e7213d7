// The real system's inputs and output, for the program: files opened with open(2),
// standard input on descriptor 0, output to a descriptor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nestcheck/nestcheck.h"

namespace nestcheck {

// One read buffer serves all the inputs, since only one is open at a time.
class PosixEnvironment : public Environment {
public:
    std::unique_ptr<Source> open_file(const std::string& name) override;
    std::unique_ptr<Source> open_stdin() override;
    void complain(const std::string& line) override;  // to standard error

private:
    std::vector<unsigned char> buffer_;
};

// Writes to a file descriptor, waiting where it is non-blocking and full; stops at the
// first failure.
class FdSink : public Sink {
public:
    explicit FdSink(int fd);
    bool write(const char* data, std::size_t size) override;
    std::size_t write_limit() const override { return write_limit_; }

private:
    int fd_;
    std::size_t write_limit_ = 0;
    bool failed_ = false;
};

}  // namespace nestcheck
