#include "segments/processors.h"

#include <sched.h>

#include <algorithm>
#include <cstddef>

namespace nestcheck {

int processors_in_affinity_mask() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // More processors than the fixed set holds: a set as large as the system needs.
    for (int count = 2 * CPU_SETSIZE; count <= (1 << 20); count *= 2) {
        cpu_set_t* wide = CPU_ALLOC(count);
        if (!wide) return 1;
        const std::size_t size = CPU_ALLOC_SIZE(count);
        const bool got = sched_getaffinity(0, size, wide) == 0;
        const int n = got ? CPU_COUNT_S(size, wide) : 0;
        CPU_FREE(wide);
        if (got) return std::max(1, n);
    }
    return 1;
}

int ProcessorBudget::take(int wanted) {
    int free = free_.load(std::memory_order_acquire);
    for (;;) {
        const int granted = std::min(std::max(wanted, 0), std::max(free, 0));
        if (granted == 0) return 0;
        if (free_.compare_exchange_weak(free, free - granted, std::memory_order_acq_rel)) return granted;
    }
}

}  // namespace nestcheck
