// The one buffered writer of a run: every byte the checker prints goes through here.
//
// Every write ends at a line end, so that processes sharing one output never cut each
// other's lines, and reports are written whole where they fit: where the sink has a limit
// on whole writes (a pipe's PIPE_BUF), no write exceeds it and the buffer holds no more
// than that, so that when a report would not fit, the reports before it go out first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "nestcheck/nestcheck.h"

namespace nestcheck {

class Output {
public:
    explicit Output(Sink& sink);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void put(const char* data, std::size_t size) {
        if (size > limit_ - len_) {
            put_slow(data, size);
            return;
        }
        std::memcpy(buf_ + len_, data, size);
        len_ += size;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put_char(char c) {
        if (len_ == limit_) {
            put_slow(&c, 1);
            return;
        }
        buf_[len_++] = c;
    }
    // A signed decimal, as "%d" prints it.
    void put_num(std::int64_t value);

    // Texts and numbers in order: a message reads like its format string.
    template <typename... Pieces>
    void print(const Pieces&... pieces) {
        (put_piece(pieces), ...);
    }

    // A report (one input's output) ends here: it is not cut from what follows it.
    void end_report();
    // Called as each block of input is taken: false once output has failed, so that the
    // input ends there. Output that has waited for a long stretch of input is written
    // (its whole lines), so that a failure shows while the input lasts.
    bool input_block(std::size_t bytes) {
        if (len_ == 0 || failed_) return !failed_;
        waited_ += bytes;
        if (waited_ >= WAIT_LIMIT) write_waiting();
        return !failed_;
    }

    // Drops what was produced since the last report end, as far as it is not written yet:
    // a run stopped part way writes whole reports only.
    void drop_unfinished_report();

    void flush();
    bool failed() const { return failed_; }
    // Bytes produced so far, written or still buffered (and counted after a failure too).
    std::uint64_t offset() const { return written_ + len_; }

private:
    static constexpr std::size_t CAPACITY = 64 * 1024;
    // Input read while output waits before it is written anyway: more than nearly every
    // source file, so that reports stay whole, and little time on any input.
    static constexpr std::uint64_t WAIT_LIMIT = 4 * 1024 * 1024;
    void put_piece(const char* text) { put(text); }
    void put_piece(const std::string& text) { put(text.data(), text.size()); }
    void put_piece(std::int64_t value) { put_num(value); }
    void put_piece(int value) { put_num(value); }
    void put_slow(const char* data, std::size_t size);
    bool spill();
    bool write_first(std::size_t size);
    void write_waiting();
    void send(const char* data, std::size_t size);
    void write_through(const char* data, std::size_t size);

    Sink& sink_;
    std::size_t piece_;      // the largest write: the sink's limit, or the whole buffer
    std::size_t limit_;      // the buffer's fill before it is written: piece_, or more
                             // while it holds one line longer than a piece
    std::size_t len_ = 0;
    std::size_t reports_ = 0;  // the buffer's bytes of whole reports
    std::uint64_t written_ = 0;
    std::uint64_t report_end_ = 0;  // offset() at the last end_report
    std::uint64_t waited_ = 0;
    bool failed_ = false;
    char buf_[CAPACITY];
};

}  // namespace nestcheck
