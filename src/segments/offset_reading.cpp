// Reading an input at offsets: the run's reading and a worker's.
#include "segments/offset_reading.h"

#include <algorithm>

#include "segments/segment_start.h"

namespace nestcheck {

namespace {

constexpr std::size_t RUN_BLOCK_BYTES = 128 * 1024;
constexpr std::size_t SEGMENT_BLOCK_BYTES = 64 * 1024;

}  // namespace

// The first block is capped because block_ holds just RUN_BLOCK_BYTES; a larger request would
// write past its end.
RunReading::RunReading(Planner& planner, std::size_t first_block_bytes)
    : planner_(planner), first_block_bytes_(std::min(RUN_BLOCK_BYTES, first_block_bytes)) {}

void RunReading::start(Source& inner) {
    inner_ = &inner;
    mode_ = Mode::FIRST_BLOCK;
    offset_ = 0;
    stop_ = NO_START;
}

int RunReading::next_block(const unsigned char*& data, std::size_t& size) {
    if (mode_ == Mode::IN_ORDER) return inner_->next_block(data, size);
    if (!block_) block_ = make_read_block(RUN_BLOCK_BYTES);
    if (mode_ == Mode::FIRST_BLOCK) {
        const long got = inner_->read_at(0, block_.get(), first_block_bytes_);
        // No random access: offset_ stays 0, the planner is never asked, and the reading keeps
        // this mode until the next start().
        if (got == Source::CANNOT_READ_AT) {
            mode_ = Mode::IN_ORDER;
            return inner_->next_block(data, size);
        }
        mode_ = Mode::AT_OFFSETS;
        if (got > 0 && static_cast<std::size_t>(got) == first_block_bytes_) stop_ = planner_.first_stop(*inner_);
        return deliver(got, block_.get(), data, size);
    }
    if (offset_ == stop_) stop_ = planner_.next_stop();  // the run goes on into the next segment itself
    // A block never crosses stop_: at offset 300000 with a stop at 400000, 100000 bytes are asked
    // for instead of 131072, so that at_stop() can hold between two blocks.
    const std::uint64_t want = std::min<std::uint64_t>(RUN_BLOCK_BYTES, stop_ - offset_);
    unsigned char* const place = read_place(block_, offset_);
    return deliver(inner_->read_at(offset_, place, static_cast<std::size_t>(want)), place, data, size);
}

int RunReading::deliver(long got, const unsigned char* place, const unsigned char*& data, std::size_t& size) {
    // Only a successful read moves offset_, and by the bytes received, so after a short read the
    // next call goes on at the first byte not yet delivered.
    if (got <= 0) return got < 0 ? -1 : 0;
    offset_ += static_cast<std::uint64_t>(got);
    data = place;
    size = static_cast<std::size_t>(got);
    return 1;
}

void RunReading::jump(std::uint64_t to, std::uint64_t stop) {
    offset_ = to;
    stop_ = stop;
}

SegmentReading::SegmentReading() : block_(make_read_block(SEGMENT_BLOCK_BYTES)) {}

void SegmentReading::start(Source& in, std::uint64_t from, std::uint64_t to) {
    in_ = &in;
    offset_ = from;
    end_ = to;
    crossed_ = false;
}

int SegmentReading::next_block(const unsigned char*& data, std::size_t& size) {
    // A segment starts at a line start, anywhere in a page.
    unsigned char* const place = read_place(block_, offset_);
    const long got =
        offset_ == end_ ? 0 : in_->read_at(offset_, place, std::min<std::uint64_t>(SEGMENT_BLOCK_BYTES, end_ - offset_));
    // Once offset_ equals end_, a further call gets 0 without reading and marks the segment as
    // crossed. A failed read, or an input that ends early, is treated alike: it returns 0, not -1,
    // and crossed_ alone tells that the result cannot be used.
    if (got <= 0) {
        crossed_ = true;
        return 0;
    }
    offset_ += static_cast<std::uint64_t>(got);
    data = place;
    size = static_cast<std::size_t>(got);
    return 1;
}

}  // namespace nestcheck
