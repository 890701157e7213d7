// Sources that read an input with random access at offsets, a block at a time, into a
// buffer of their own that stays in the reading thread's cache: the run's reading, whose
// blocks each end at the next segment's start, and a worker's reading of one segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bytes/read_block.h"
#include "nestcheck/nestcheck.h"

namespace nestcheck {

// The run's reading. The first read says which kind of input this is: one without random
// access is read in order, as it comes. Only an input whose first block is full is worth
// segments, so only then is the planner asked, which keeps a small file to one call.
class RunReading : public Source {
public:
    // Where the run's segments end; the reading asks as it goes.
    class Planner {
    public:
        virtual ~Planner() = default;
        // The first block is full: where the first of the run's segments ends (NO_START
        // for the end of the input).
        virtual std::uint64_t first_stop(Source& inner) = 0;
        // The reading has reached stop and goes on into the next segment: where that ends.
        virtual std::uint64_t next_stop() = 0;
    };

    RunReading(Planner& planner, std::size_t first_block_bytes);
    // Starts reading a new input from its first byte.
    void start(Source& inner);
    int next_block(const unsigned char*& data, std::size_t& size) override;

    // At the end of the run's segment: whether the reading stands there.
    bool at_stop() const { return offset_ == stop_; }
    std::uint64_t offset() const { return offset_; }
    // The run took over the input up to `to`; its next segment ends at `stop`.
    void jump(std::uint64_t to, std::uint64_t stop);

private:
    int deliver(long got, const unsigned char* place, const unsigned char*& data, std::size_t& size);

    enum class Mode { FIRST_BLOCK, IN_ORDER, AT_OFFSETS };
    Planner& planner_;
    const std::size_t first_block_bytes_;
    Mode mode_ = Mode::IN_ORDER;
    Source* inner_ = nullptr;
    std::uint64_t offset_ = 0;  // of the next block
    std::uint64_t stop_ = 0;    // where the run's segment ends
    ReadBlock block_;
};

// A worker's reading of one segment [from, to). Asking for more than the segment means
// the check read on past its end, so that its result cannot be used.
class SegmentReading : public Source {
public:
    SegmentReading();
    void start(Source& in, std::uint64_t from, std::uint64_t to);
    int next_block(const unsigned char*& data, std::size_t& size) override;
    bool at_end() const { return offset_ == end_; }
    bool crossed() const { return crossed_; }

private:
    Source* in_ = nullptr;
    std::uint64_t offset_ = 0;
    std::uint64_t end_ = 0;
    bool crossed_ = false;
    ReadBlock block_;
};

}  // namespace nestcheck
