// The run's buffered writer.
#include "records/output.h"

namespace nestcheck {

namespace {

// The bytes up to and including the last line end among the first size; 0 if none.
std::size_t through_last_line_end(const char* data, std::size_t size) {
    while (size != 0 && data[size - 1] != '\n') --size;
    return size;
}

}  // namespace

Output::Output(Sink& sink) : sink_(sink) {
    const std::size_t limit = sink.write_limit();
    piece_ = limit != 0 && limit < CAPACITY ? limit : CAPACITY;
    limit_ = piece_;
}

void Output::put_num(std::int64_t value) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    // Work on the magnitude as unsigned so that the most negative value does not overflow.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--p = '-';
    put(p, static_cast<std::size_t>(end - p));
}

void Output::put_slow(const char* data, std::size_t size) {
    while (size > limit_ - len_) {
        if (spill()) continue;
        // The buffer holds part of one line longer than a piece: it may take the whole buffer.
        if (limit_ < CAPACITY) {
            limit_ = CAPACITY;
            continue;
        }
        // A line longer than the buffer: filled up to the line's end where that is within
        // reach, and written as it is where it is not.
        std::size_t n = CAPACITY - len_;
        if (const void* line_end = std::memchr(data, '\n', n))
            n = static_cast<std::size_t>(static_cast<const char*>(line_end) - data) + 1;
        std::memcpy(buf_ + len_, data, n);
        len_ += n;
        data += n;
        size -= n;
        if (!spill()) flush();
    }
    std::memcpy(buf_ + len_, data, size);
    len_ += size;
}

// Writes what may go out before the buffer fills: its whole reports where it holds any,
// else its whole lines. False when it holds no line end.
bool Output::spill() {
    return write_first(reports_ != 0 ? reports_ : through_last_line_end(buf_, len_));
}

// Writes the buffer's first bytes and keeps the rest; false when there are none to write.
bool Output::write_first(std::size_t size) {
    if (size == 0) return false;
    send(buf_, size);
    len_ -= size;
    std::memmove(buf_, buf_ + size, len_);
    reports_ = 0;
    limit_ = len_ > piece_ ? CAPACITY : piece_;
    return true;
}

void Output::end_report() {
    reports_ = len_;
    report_end_ = offset();
    // Only after a line longer than a piece can the buffer hold more than one write: the
    // reports go now, so that those after it are whole again.
    if (len_ > piece_) spill();
}

void Output::drop_unfinished_report() {
    // Where part of it was written already, the output ends where that part ended.
    len_ = written_ < report_end_ ? static_cast<std::size_t>(report_end_ - written_) : 0;
    reports_ = len_;
    limit_ = len_ > piece_ ? CAPACITY : piece_;
}

void Output::write_waiting() {
    write_first(through_last_line_end(buf_, len_));
    waited_ = 0;
}

// In writes of at most a piece, each ending at a line end; a line longer than a piece
// goes in a write of its own.
void Output::send(const char* data, std::size_t size) {
    waited_ = 0;
    while (size > piece_) {
        std::size_t n = through_last_line_end(data, piece_);
        if (n == 0) {
            const void* line_end = std::memchr(data + piece_, '\n', size - piece_);
            n = line_end ? static_cast<std::size_t>(static_cast<const char*>(line_end) - data) + 1 : size;
        }
        write_through(data, n);
        data += n;
        size -= n;
    }
    if (size != 0) write_through(data, size);
}

void Output::write_through(const char* data, std::size_t size) {
    written_ += size;
    if (!failed_ && !sink_.write(data, size)) failed_ = true;
}

void Output::flush() {
    send(buf_, len_);
    len_ = 0;
    reports_ = 0;
    limit_ = piece_;
}

}  // namespace nestcheck
