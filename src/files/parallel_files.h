// Several files checked at once on worker threads, each into a report of its own, and
// the reports written by the run's thread whole and in the order the names were given:
// byte for byte what checking them one after the other writes.
//
// Each worker has a checking context of its own, whose output goes into the report of
// the file it checks. At most a window of reports is open at a time (claimed, not yet
// written), so a slow file holds back the workers by no more than the window. A report
// that grows past a fixed size waits for its file to come to the head of the line and is
// then handed to the run's thread piece by piece as it grows: memory stays bounded
// whatever the files print.
//
// The run stops where the sequential run stops: after the report that ends in a stack
// overflow (the reports after it are never written, even when ready), and at the first
// failed write. Files whose reports will not be written stop being read at their next block.
#pragma once

#include <cstddef>
#include <string>

#include "context/checker.h"
#include "files/walk.h"
#include "segments/processors.h"

namespace nestcheck {

// Checks the names from index first on (the walk goes on as they are claimed) on worker
// threads and writes their reports through k.out.
// Returns the worst status of the reports written, and sets started to the number of
// workers that ran: 0 when none could start, and nothing was checked. Throws
// StackOverflowStop after writing the report that ends in an overflow.
int check_files_in_parallel(Checker& k, Environment& env, NameFeed& names, std::size_t first,
                            int workers, ProcessorBudget& processors, int& started);

}  // namespace nestcheck
