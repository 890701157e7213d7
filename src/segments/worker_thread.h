// The threads a run starts to check for it. Signals are left to the run's own thread: a
// worker starts with every signal blocked, so that a signal asking the program to stop
// interrupts the run's thread wherever it waits, and no worker's.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace nestcheck {

template <typename Work>
std::thread start_worker_thread(Work&& work) {
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    // The new thread takes the mask it is started with; this one gets its own back,
    // also where no thread could be started.
    struct Restore {
        const sigset_t& saved;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
    } restore{saved};
    return std::thread(std::forward<Work>(work));
}

}  // namespace nestcheck
