// The run's buffered writer.
#include "driver/output.h"

namespace nestcheck {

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

void Output::write_through(const char* data, std::size_t size) {
    written_ += size;
    if (!failed_ && !sink_.write(data, size)) failed_ = true;
}

void Output::flush() {
    if (len_ == 0) return;
    std::size_t size = len_;
    len_ = 0;
    write_through(buf_, size);
}

}  // namespace nestcheck
