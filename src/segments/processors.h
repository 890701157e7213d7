// The processors a run may keep busy: those of its affinity mask, shared by the threads
// that check files and the threads that check segments, so that together they never
// ask for more processors than the run was given.
#pragma once

#include <atomic>

namespace nestcheck {

// Processors in the calling thread's affinity mask (taskset, cgroups); 1 when unknown.
int processors_in_affinity_mask();
// Processors' worth of threads that an address-space limit (ulimit -v) leaves room for, the
// run's own included: a large number where there is no limit, 1 where there is room for
// no thread beside the run's.
int threads_in_address_space();

class ProcessorBudget {
public:
    explicit ProcessorBudget(int processors) : total_(processors < 1 ? 1 : processors), free_(total_ - 1) {}
    ProcessorBudget(const ProcessorBudget&) = delete;
    ProcessorBudget& operator=(const ProcessorBudget&) = delete;

    // All of them, the run's own thread included.
    int total() const { return total_; }
    // Up to wanted processors besides the run's own thread, as many as are free now;
    // never waits. Each one taken is given back when its thread goes idle.
    int take(int wanted);
    void give_back(int count) { free_.fetch_add(count, std::memory_order_acq_rel); }

private:
    const int total_;
    std::atomic<int> free_;
};

}  // namespace nestcheck
