// When the run stops launching segments, and when it tries them again. Where '}' lines
// alone are more than a segment apart, or absent, no segment is ever taken over, and the
// searches and the workers' checks only cost the run time. After a few failures in a row
// the run checks on in one piece for a while, and the while doubles each time the next
// try fails too, so that such text costs a bounded share of searching; one segment taken
// over makes the next pause short again, since the text is worth segments there.
#pragma once

#include <cstdint>

namespace nestcheck {

class SegmentPolicy {
public:
    // Failures in a row (segments without a start, or reached and not taken over) that
    // pause launching.
    static constexpr int FAILURES_TO_PAUSE = 4;
    // The first pause, in segments; each pause that ends in failure again doubles it.
    static constexpr std::uint64_t FIRST_PAUSE = 8;

    // A new input: nothing failed yet.
    void start() {
        failures_ = 0;
        pause_ = FIRST_PAUSE;
    }
    void taken_over() { start(); }
    // Segment `segment` failed. True when launching pauses; resume_at() then says the
    // segment where the run tries again.
    bool failed(std::uint64_t segment) {
        if (++failures_ < FAILURES_TO_PAUSE) return false;
        failures_ = 0;
        resume_at_ = segment + pause_;
        if (pause_ < (std::uint64_t{1} << 40)) pause_ *= 2;
        return true;
    }
    std::uint64_t resume_at() const { return resume_at_; }

private:
    int failures_ = 0;
    std::uint64_t pause_ = FIRST_PAUSE;
    std::uint64_t resume_at_ = 0;
};

}  // namespace nestcheck
