#include "lsp/serve.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "lsp/server.h"
#include "protocol/message_reader.h"

namespace nestcheck::lsp {

namespace {

// Writes framed messages to the client; once a write fails (the client went away:
// EPIPE), that is said once on standard error, every later message is dropped and the
// loop ends.
class FdOutbox : public Outbox {
public:
    explicit FdOutbox(int fd) : fd_(fd) {}
    void send(const std::string& json_text) override {
        std::string header = "Content-Length: " + std::to_string(json_text.size()) + "\r\n\r\n";
        write_all(header.data(), header.size()) && write_all(json_text.data(), json_text.size());
    }
    void log(const std::string& line) override {
        std::string text = "nestcheck: " + line + "\n";
        ssize_t ignored = ::write(2, text.data(), text.size());
        (void)ignored;
    }
    bool failed() const { return failed_; }

private:
    bool write_all(const char* data, std::size_t size) {
        while (size > 0 && !failed_) {
            ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Output that another process made non-blocking: wait until the client reads.
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
            }
            if (n <= 0) {
                failed_ = true;
                log(std::string("standard output: write error: ") + std::strerror(n < 0 ? errno : EIO));
                break;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return !failed_;
    }
    int fd_;
    bool failed_ = false;
};

// Standard input, read only as far as it has bytes when a check is waiting.
class Input {
public:
    explicit Input(int fd) : fd_(fd), buffer_(1 << 20) {
#ifdef F_SETPIPE_SZ
        // A larger pipe takes a whole text of a megabyte in one read, not in sixteen.
        (void)::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
#endif
    }
    // Reads what has arrived and hands each message to the server as soon as it is whole,
    // so that a long burst holds only the latest texts; when block is set, waits for at
    // least one read first. False once the input has ended.
    bool take_in(MessageReader& reader, Server& server, bool block) {
        for (;;) {
            if (ended_) return false;
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, block ? -1 : 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return true;  // nothing more for now
            ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                ended_ = true;
                return false;
            }
            reader.feed(buffer_.data(), static_cast<std::size_t>(n));
            handle_frames(reader, server);
            if (server.exit_requested()) return true;
            block = false;
        }
    }

private:
    int fd_;
    std::vector<char> buffer_;
    bool ended_ = false;
};

}  // namespace

void handle_frames(MessageReader& reader, Server& server) {
    Frame frame;
    while (!server.exit_requested() && reader.next(frame)) {
        if (frame.kind == Frame::BAD_HEADER) server.handle_bad_header(frame.problem);
        else if (!server.handle(frame.body)) reader.resynchronise(frame.body);
        frame.body = std::string();  // what the server did not take over is freed now
    }
}

namespace {

std::vector<std::string> checker_options(const std::vector<std::string>& args) {
    std::vector<std::string> options;
    for (std::size_t i = 1; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i)
        options.push_back(args[i]);
    return options;
}

}  // namespace

int serve(const std::vector<std::string>& args, int in_fd, int out_fd) {
    // A client that closes its end is a failed write, not a death by signal.
    std::signal(SIGPIPE, SIG_IGN);
    FdOutbox out(out_fd);
    Server server(checker_options(args), out);
    MessageReader reader;
    Input input(in_fd);
    bool open = true;
    while (!server.exit_requested() && !out.failed()) {
        // Everything that has arrived is handled before a check, so that a burst of
        // changes costs one check of the latest text.
        if (open) open = input.take_in(reader, server, !server.has_waiting_checks());
        if (server.exit_requested() || out.failed()) break;
        std::optional<CheckResult> result = server.check_next();
        if (!result) {
            if (open) continue;
            if (reader.unfinished()) out.log("the input ended in the middle of a message");
            break;
        }
        // What came in during the check may have made it stale.
        if (open) open = input.take_in(reader, server, false);
        if (server.exit_requested()) break;
        server.publish(*result);
    }
    return server.exit_status();
}

}  // namespace nestcheck::lsp
