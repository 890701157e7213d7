#include "segments/processors.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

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

namespace {

constexpr std::uint64_t MIB = 1 << 20;

// The address space the process takes now (Linux: /proc/self/statm); a small program's
// where that cannot be read.
std::uint64_t address_space_in_use() {
    std::uint64_t pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%" SCNu64, &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    return pages != 0 && page > 0 ? pages * static_cast<std::uint64_t>(page) : 16 * MIB;
}

}  // namespace

int threads_in_address_space() {
    rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT_MAX;
    // Each processor lent may keep two threads' stacks (one that is done but not yet
    // joined, and the one that took its processor) and one malloc arena, for which the C
    // library reserves 64 MiB of address space per thread (glibc on 64-bit systems), and
    // a little for buffers.
    rlimit stack;
    std::uint64_t stack_bytes = 8 * MIB;
    if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) stack_bytes = stack.rlim_cur;
    const std::uint64_t per_processor = 64 * MIB + 2 * stack_bytes + 2 * MIB;
    // And the run's own thread keeps room for its buffers and the reports waiting to be written.
    const std::uint64_t kept = address_space_in_use() + 32 * MIB;
    const std::uint64_t room = limit.rlim_cur > kept ? limit.rlim_cur - kept : 0;
    return static_cast<int>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(room / per_processor, INT_MAX)));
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
