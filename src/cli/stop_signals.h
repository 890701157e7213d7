// The signals that ask the program to stop: SIGINT, SIGTERM and SIGHUP. They are caught
// on the run's thread, the one that installs the handlers (every thread the run starts
// has its signals blocked). The handler only records the signal; the run's thread, at
// its next block of input, file or look while it waits, writes the reports it has
// finished and ends by the same signal, so that the parent sees what ended it.
#pragma once

namespace nestcheck {

// Installs the handlers, without SA_RESTART so that a call that waits (the open of a
// FIFO, a read, a write) returns to be looked at. A signal ignored when the program
// started (nohup, a background job) stays ignored.
void catch_stop_signals();
// The signal caught, as the thread that installed the handlers sees it; 0 before one
// comes, and on every other thread.
int stop_signal_caught();
// The signal's default action, then the signal itself.
[[noreturn]] void end_by_signal(int signal);

}  // namespace nestcheck
