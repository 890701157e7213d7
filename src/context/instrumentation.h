// Instrumentation of a run for the tests, the benchmarks and the fuzzer: what the gate
// printed, which path read the input, how deep the stack went. The program uses none of it.
#pragma once

#include <cstdint>
#include <vector>

#include "nestcheck/nestcheck.h"

namespace nestcheck {

// One decision of the gate that printed something: a message line (after its
// prefix) or a suppression notice. offset is the output position where that line starts.
struct GateEvent {
    Severity severity;
    bool notice;             // true: the suppression notice of that severity's class
    std::uint64_t offset;
};

// Instrumentation for tests, benchmarks and the fuzzer; the program leaves it empty.
struct RunHooks {
    std::vector<GateEvent>* gate_log = nullptr;  // every printed line of the gate
    bool plain_path = false;                     // true: no fast paths, byte by byte
    bool sse2_only = false;                      // true: the SSE2 classifier where AVX2 exists
    std::uint64_t* reread_count = nullptr;       // adds pushed-back characters re-read
    std::uint64_t* max_depth = nullptr;          // highest nesting depth reached
    // Large inputs with random access are checked in segments on other threads as well:
    // workers, -1 for one per spare processor (up to a limit), 0 for none; segment_bytes,
    // 0 for the default.
    int workers = -1;
    std::size_t segment_bytes = 0;
    std::uint64_t* segments_taken_over = nullptr;  // adds segments whose check was taken over
    std::uint64_t* segment_pauses = nullptr;       // adds the times launching segments paused
    // Several names are checked on worker threads: file_workers, -1 for the run to decide
    // (one per processor, once the list has taken long enough to pay for the threads),
    // 0 for none (one after the other on the run's thread), N for N from the first name.
    int file_workers = -1;
    // The processors the run may use; 0 for those of its affinity mask.
    int processors = 0;
    // A worker's report this large streams, and so does any while the waiting ones hold
    // eight times as much; 0 for the default (1 MiB).
    std::size_t report_stream_bytes = 0;
};

}  // namespace nestcheck
