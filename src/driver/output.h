// The one buffered writer of a run: every byte the checker prints goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "nestcheck/nestcheck.h"

namespace nestcheck {

class Output {
public:
    explicit Output(Sink& sink) : sink_(sink) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void put(const char* data, std::size_t size) {
        if (size > CAPACITY - len_) {
            flush();
            if (size > CAPACITY) {
                write_through(data, size);
                return;
            }
        }
        std::memcpy(buf_ + len_, data, size);
        len_ += size;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put_char(char c) {
        if (len_ == CAPACITY) flush();
        buf_[len_++] = c;
    }
    // A signed decimal, as "%d" prints it.
    void put_num(std::int64_t value);

    // Texts and numbers in order: a message reads like its format string.
    template <typename... Pieces>
    void print(const Pieces&... pieces) {
        (put_piece(pieces), ...);
    }

    void flush();
    bool failed() const { return failed_; }
    // Bytes produced so far, written or still buffered (and counted after a failure too).
    std::uint64_t offset() const { return written_ + len_; }

private:
    static constexpr std::size_t CAPACITY = 64 * 1024;
    void put_piece(const char* text) { put(text); }
    void put_piece(const std::string& text) { put(text.data(), text.size()); }
    void put_piece(std::int64_t value) { put_num(value); }
    void put_piece(int value) { put_num(value); }
    void write_through(const char* data, std::size_t size);

    Sink& sink_;
    std::size_t len_ = 0;
    std::uint64_t written_ = 0;
    bool failed_ = false;
    char buf_[CAPACITY];
};

}  // namespace nestcheck
