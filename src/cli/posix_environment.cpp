// The real system's inputs and output: files and standard input read with read(2) and,
// for checking in segments, pread(2); output written with write(2).
#include "cli/posix_environment.h"

#include "setup/project_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <limits.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "bytes/read_block.h"
#include "cli/stop_signals.h"

extern char** environ;

namespace nestcheck {

namespace {

// Block size: large enough to amortise read(2), small enough to stay in the L2 cache.
constexpr std::size_t READ_BLOCK = 128 * 1024;

class FdSource : public Source {
public:
    // The buffer is taken at the first read in order, which inputs read at offsets never make.
    FdSource(int fd, bool owned, PosixEnvironment& env) : fd_(fd), owned_(owned), env_(env) {}
    ~FdSource() override {
        if (owned_) {
            ::close(fd_);
            env_.input_closed();
        }
        if (buffer_) env_.give_back(buffer_);
    }
    int next_block(const unsigned char*& data, std::size_t& size) override {
        if (!buffer_) buffer_ = env_.take_buffer();
        unsigned char* const place = read_place(buffer_, read_);
        for (;;) {
            ssize_t n = ::read(fd_, place, READ_BLOCK);
            if (n > 0) {
                data = place;
                size = static_cast<std::size_t>(n);
                read_ += size;
                return 1;
            }
            if (n == 0) return 0;
            if (errno != EINTR) return failed(errno);
            if (env_.stop_signal()) return 0;  // the run drops this input's report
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
            if (errno != EINTR) return failed(errno);
        }
    }
    bool size_now(std::uint64_t& size) override {
        struct stat st;
        if (!owned_ || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        size = static_cast<std::uint64_t>(st.st_size);
        return true;
    }
    int last_error() const override { return error_.load(std::memory_order_relaxed); }

private:
    // Workers checking segments read at offsets too: any of their errors will do.
    int failed(int error) {
        error_.store(error, std::memory_order_relaxed);
        return -1;
    }

    int fd_;
    bool owned_;
    PosixEnvironment& env_;
    unsigned char* buffer_ = nullptr;  // a read block (bytes/read_block.h)
    std::uint64_t read_ = 0;  // bytes read in order: the offset of the next read, for a named file
    std::atomic<int> error_{0};
};

// Waits until fd takes more bytes; false when it cannot be waited on, or a stop signal
// came.
bool wait_writable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    for (;;) {
        // A hang-up or an error wakes it too; the next write then fails and says so.
        if (::poll(&p, 1, -1) > 0) return true;
        if ((errno != EINTR && errno != EAGAIN) || stop_signal_caught()) return false;
    }
}

}  // namespace

std::unique_ptr<Source> PosixEnvironment::open_file(const std::string& name) {
    for (;;) {
        const std::uint64_t closed = closed_.load();
        int fd;
        do fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR && !stop_signal());  // a FIFO without a writer waits
        if (fd >= 0) {
            open_.fetch_add(1);
            // A directory opens but fails its first read (EISDIR), which the driver reports as
            // a name it cannot access; no stat is needed, which keeps a file to three system calls.
            return std::make_unique<FdSource>(fd, true, *this);
        }
        if ((errno != EMFILE && errno != ENFILE) || !wait_for_a_descriptor(closed)) return nullptr;
    }
}

// False when no other input is open, so that none will close: the name fails then.
bool PosixEnvironment::wait_for_a_descriptor(std::uint64_t closed_before) {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_.fetch_add(1);
    bool retry = true;
    // A close between the failed open and here counts too: the count has moved on.
    while (closed_.load() == closed_before) {
        if (open_.load() == 0) {
            retry = false;
            break;
        }
        closed_cv_.wait(lock);
    }
    waiting_.fetch_sub(1);
    return retry;
}

void PosixEnvironment::input_closed() {
    open_.fetch_sub(1);
    closed_.fetch_add(1);
    // Seen after the count moved: a waiter either sees the new count or is woken.
    if (waiting_.load() > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_cv_.notify_all();
    }
}

int PosixEnvironment::stop_signal() const { return stop_signal_caught(); }

void PosixEnvironment::end_by_signal(int signal) { nestcheck::end_by_signal(signal); }

void hold_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int held = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (held >= 0 && held != fd) ::close(held);  // a lower one was free: not ours to fill
    }
}

int PosixEnvironment::open_inputs_limit() const {
    // With thousands of descriptors there are more than workers; only a small limit is counted.
    constexpr rlim_t COUNTED = 4096;
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= COUNTED)
        return 0;
    int free = 0;
    for (int fd = 0; fd < static_cast<int>(limit.rlim_cur); ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ++free;
    // Two are left for what else the process may open (a pipe, as the sanitizers' checks
    // of memory do); 1: one input at a time, which is all a run needs.
    return std::max(free - 2, 1);
}

std::unique_ptr<Source> PosixEnvironment::open_stdin() {
    return std::make_unique<FdSource>(0, false, *this);
}

PosixEnvironment::~PosixEnvironment() {
    for (auto& kept : free_) FreeReadBlock()(kept.load());
}

unsigned char* PosixEnvironment::take_buffer() {
    for (auto& kept : free_) {
        if (kept.load(std::memory_order_relaxed) == nullptr) continue;
        if (unsigned char* buffer = kept.exchange(nullptr, std::memory_order_acquire)) return buffer;
    }
    return make_read_block(READ_BLOCK).release();
}

void PosixEnvironment::give_back(unsigned char* buffer) {
    for (auto& kept : free_) {
        unsigned char* none = nullptr;
        if (kept.load(std::memory_order_relaxed) == nullptr &&
            kept.compare_exchange_strong(none, buffer, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
    FreeReadBlock()(buffer);
}

bool PosixEnvironment::list_directory(const std::string& path, std::vector<DirectoryEntry>& entries) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    entries.clear();
    const std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        DirectoryEntry::Kind kind = DirectoryEntry::OTHER;
        unsigned char type = e->d_type;
        struct stat st;
        if (type == DT_UNKNOWN && ::lstat((prefix + name).c_str(), &st) == 0)
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        if (type == DT_DIR) kind = DirectoryEntry::DIRECTORY;
        else if (type == DT_REG) kind = DirectoryEntry::FILE;
        // A link to a file is a file; a link to a directory is not followed.
        else if (type == DT_LNK && ::stat((prefix + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            kind = DirectoryEntry::FILE;
        entries.push_back(DirectoryEntry{name, kind});
    }
    ::closedir(dir);
    return true;
}

bool PosixEnvironment::is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Runs git with the arguments in directory; its standard output in text. False when git
// cannot be started or does not end with status 0.
bool run_git(const std::string& directory, const std::vector<const char*>& arguments, std::string& text) {
    int out[2];
    if (::pipe(out) != 0) return false;
    // Neither end is left to other children; the child's standard output is a copy.
    ::fcntl(out[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(out[1], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string dir = directory.empty() ? "." : directory;
    std::vector<const char*> argv{"git", "-C", dir.c_str()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, "git", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return false;
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool PosixEnvironment::git_files(const std::string& directory, std::vector<std::string>& names) {
    std::string text;
    if (!run_git(directory, {"ls-files", "-z", "--cached", "--others", "--exclude-standard"}, text)) return false;
    // A directory that git ignores itself has nothing in its listing: named, it is walked whole.
    std::string ignored;
    if (text.empty() && run_git(directory, {"check-ignore", "-q", "."}, ignored)) return false;
    names.clear();
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find('\0', from);
        names.push_back(text.substr(from, (end == std::string::npos ? text.size() : end) - from));
        from = end == std::string::npos ? text.size() : end + 1;
    }
    return true;
}

Environment::ProjectFile PosixEnvironment::find_project_file(std::string& name, std::string& text) {
    return find_project_file_from("", name, text);
}

void PosixEnvironment::complain(const std::string& line) {
    // In one write, so that it is not cut by another process's, and with nothing to
    // allocate, since running out of memory is one of the complaints.
    char prefix[] = "nestcheck: ";
    char end[] = "\n";
    iovec parts[3] = {{prefix, sizeof prefix - 1},
                      {const_cast<char*>(line.data()), line.size()},
                      {end, 1}};
    // Best effort: standard error is the channel of last resort.
    while (::writev(2, parts, 3) < 0 && errno == EINTR) {
    }
}

FdSink::FdSink(int fd) : fd_(fd) {
    // Writes to a pipe or a socket larger than PIPE_BUF may be mixed with other writers'.
    struct stat st;
    if (::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) write_limit_ = PIPE_BUF;
}

bool FdSink::write(const char* data, std::size_t size) {
    while (!failed_ && size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR && !stop_signal_caught()) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable(fd_)) {
            continue;  // a non-blocking descriptor whose reader is slow
        } else {
            failed_ = true;  // full device, closed descriptor, broken pipe, size limit: stop at once
            error_ = n < 0 ? errno : 0;
        }
    }
    return !failed_;
}

}  // namespace nestcheck
