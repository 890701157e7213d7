/*
 * Counts the processors the calling thread may use, and grants requests from a shared atomic count
 * without locking.
 */
#include "driver/processors.h"

#include <sched.h>

#include <algorithm>

namespace nestcheck {

int processors_in_affinity_mask() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

int ProcessorBudget::take(int wanted) {
    int free = free_.load(std::memory_order_acquire);
    for (;;) {
        // Wanting 5 with 3 free grants 3.
        const int granted = std::min(std::max(wanted, 0), std::max(free, 0));
        if (granted == 0) return 0;
        // A failed exchange reloads free, so the next turn recomputes the grant.
        if (free_.compare_exchange_weak(free, free - granted, std::memory_order_acq_rel)) return granted;
    }
}

}  // namespace nestcheck
