// The command line and the run over its files.
#pragma once

#include <string>
#include <vector>

#include "context/checker.h"
#include "context/instrumentation.h"

namespace nestcheck {

// run() with instrumentation; run(args, env, out) is this with no hooks.
int run(const std::vector<std::string>& args, Environment& env, Sink& out, const RunHooks& hooks);
RunResult run_in_memory(const std::vector<std::string>& args, const MemoryEnvironment& env,
                        const RunHooks& hooks);

// A run that renders its records with the given renderer, whatever --format says.
int run(const std::vector<std::string>& args, Environment& env, Sink& out, const RunHooks& hooks,
        Renderer& renderer);

}  // namespace nestcheck
