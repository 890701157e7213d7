#include "cli/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace nestcheck {

namespace {

// A handler reaches nothing but such a variable, which is why the program keeps one: the
// last signal caught. The thread is set before any handler is installed.
volatile std::sig_atomic_t caught = 0;
pthread_t run_thread;
bool installed = false;

extern "C" void record_stop_signal(int signal) { caught = signal; }

}  // namespace

void catch_stop_signals() {
    run_thread = pthread_self();
    installed = true;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old = {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = record_stop_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(signal, &action, nullptr);
    }
}

int stop_signal_caught() { return installed && pthread_equal(pthread_self(), run_thread) ? caught : 0; }

void end_by_signal(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);  // where the default action is to go on (not for these three)
}

}  // namespace nestcheck
