// Inputs and outputs of a run: memory for tests and the fuzzer, POSIX for the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "nestcheck/nestcheck.h"

namespace nestcheck {

namespace {

class MemorySource : public Source {
public:
    MemorySource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    int next_block(const unsigned char*& data, std::size_t& size) override {
        if (done_ || size_ == 0) return 0;
        done_ = true;
        data = data_;
        size = size_;
        return 1;
    }
    bool size_now(std::uint64_t& size) override {
        size = size_;
        return true;
    }
    long read_at(std::uint64_t offset, unsigned char* buffer, std::size_t capacity) override {
        if (offset >= size_) return 0;
        const std::size_t n = std::min<std::size_t>(capacity, size_ - static_cast<std::size_t>(offset));
        std::memcpy(buffer, data_ + offset, n);
        return static_cast<long>(n);
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    bool done_ = false;
};

// Block size: large enough to amortise read(2), small enough to stay in the L2 cache.
constexpr std::size_t READ_BLOCK = 128 * 1024;

class FdSource : public Source {
public:
    // The buffer is the environment's, shared by its inputs (one is read at a time) and
    // made at the first read in order, which inputs read at offsets never make.
    FdSource(int fd, bool owned, std::vector<unsigned char>& buffer) : fd_(fd), owned_(owned), buffer_(buffer) {}
    ~FdSource() override {
        if (owned_) ::close(fd_);
    }
    int next_block(const unsigned char*& data, std::size_t& size) override {
        if (buffer_.empty()) buffer_.resize(READ_BLOCK);
        for (;;) {
            ssize_t n = ::read(fd_, buffer_.data(), READ_BLOCK);
            if (n > 0) {
                data = buffer_.data();
                size = static_cast<std::size_t>(n);
                return 1;
            }
            if (n == 0) return 0;
            if (errno != EINTR) return -1;
        }
    }
    // Named files only: standard input may be shared with other programs, which expect
    // it read from where it stood, and left at its end.
    long read_at(std::uint64_t offset, unsigned char* buffer, std::size_t capacity) override {
        if (!owned_) return CANNOT_READ_AT;
        for (;;) {
            ssize_t n = ::pread(fd_, buffer, capacity, static_cast<off_t>(offset));
            if (n >= 0) return static_cast<long>(n);
            if (errno == ESPIPE) return CANNOT_READ_AT;  // a pipe, a socket
            if (errno != EINTR) return -1;
        }
    }
    bool size_now(std::uint64_t& size) override {
        struct stat st;
        if (!owned_ || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        size = static_cast<std::uint64_t>(st.st_size);
        return true;
    }

private:
    int fd_;
    bool owned_;
    std::vector<unsigned char>& buffer_;
};

}  // namespace

std::unique_ptr<Source> memory_source(const unsigned char* data, std::size_t size) {
    return std::make_unique<MemorySource>(data, size);
}

std::unique_ptr<Source> MemoryEnvironment::open_file(const std::string& name) {
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    return memory_source(reinterpret_cast<const unsigned char*>(it->second.data()), it->second.size());
}

std::unique_ptr<Source> MemoryEnvironment::open_stdin() {
    return memory_source(reinterpret_cast<const unsigned char*>(stdin_data.data()), stdin_data.size());
}

std::unique_ptr<Source> PosixEnvironment::open_file(const std::string& name) {
    int fd;
    do fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    // A directory opens but fails its first read (EISDIR), which the driver reports as a
    // name it cannot access; no stat is needed, which keeps a file to three system calls.
    return std::make_unique<FdSource>(fd, true, buffer_);
}

std::unique_ptr<Source> PosixEnvironment::open_stdin() {
    return std::make_unique<FdSource>(0, false, buffer_);
}

bool FdSink::write(const char* data, std::size_t size) {
    while (!failed_ && size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            failed_ = true;  // full device, closed descriptor, broken pipe: stop at once
        }
    }
    return !failed_;
}

RunResult run_in_memory(const std::vector<std::string>& args, const MemoryEnvironment& env,
                        const RunHooks& hooks) {
    MemoryEnvironment copy = env;
    StringSink sink;
    int status = run(args, copy, sink, hooks);
    return RunResult{sink.text, status};
}

}  // namespace nestcheck
