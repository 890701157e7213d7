// --recursive in memory: the walk gives the names in the order of their bytes, and the run
// over them is the run over that list, one file after another or on workers, with git's
// list or without.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/run.h"
#include "nestcheck/nestcheck.h"

namespace {

using nestcheck::MemoryEnvironment;
using nestcheck::RunHooks;
using nestcheck::StringSink;

MemoryEnvironment tree() {
    MemoryEnvironment env;
    const char* dirs[] = {"src", "src/a", "src/a-b", "src/a.b", "src/A", "lib/x/y", ".hidden", "src/.cache"};
    int n = 0;
    for (const char* d : dirs) {
        for (int i = 0; i < 40; ++i, ++n) {
            const std::string base = std::string(d) + "/f" + std::to_string(i * 7 % 40);
            // A report of each file's own, so that the order shows.
            env.files[base + ".c"] = std::string(static_cast<std::size_t>(n % 5 + 1), ')') + "\n";
            env.files[base + ".h"] = "{\n";
            env.files[base + ".txt"] = ")\n";
        }
    }
    return env;
}

std::string run_with(const std::vector<std::string>& args, const MemoryEnvironment& env, int workers) {
    MemoryEnvironment copy = env;
    RunHooks hooks;
    hooks.file_workers = workers;
    StringSink out;
    const int status = nestcheck::run(args, copy, out, hooks);
    return out.text + "status " + std::to_string(status) + "\n" + copy.complaints;
}

TEST(Walk, TheRunOverTheSortedListOnEveryPath) {
    MemoryEnvironment env = tree();
    std::vector<std::string> listed{"nc"};
    for (const auto& f : env.files) {
        const std::string& name = f.first;
        const bool hidden = name[0] == '.' || name.find("/.") != std::string::npos;
        if (!hidden && (name.compare(name.size() - 2, 2, ".c") == 0 || name.compare(name.size() - 2, 2, ".h") == 0))
            listed.push_back("./" + name);
    }
    std::sort(listed.begin() + 1, listed.end());
    const std::string want = run_with(listed, env, 0);
    for (bool git : {false, true}) {
        MemoryEnvironment e = env;
        if (git) e.git_work_trees = {"."};
        for (int workers : {0, 1, 4}) {
            SCOPED_TRACE(std::string(git ? "git's list, " : "the walk, ") + std::to_string(workers) + " workers");
            EXPECT_EQ(run_with({"nc", "--recursive", "."}, e, workers), want);
        }
    }
}

// A directory named without --recursive: its can't-access line, and one line beside the
// output that names --recursive, in order on workers too.
TEST(Walk, ADirectoryWithoutRecursiveSaysHowToCheckIt) {
    MemoryEnvironment env = tree();
    env.files["one.c"] = "int x;\n";
    for (int workers : {0, 3}) {
        MemoryEnvironment e = env;
        StringSink out;
        RunHooks hooks;
        hooks.file_workers = workers;
        EXPECT_EQ(nestcheck::run({"nc", "one.c", "src/a", "one.c", "lib"}, e, out, hooks), nestcheck::EXIT_ERRORS);
        EXPECT_EQ(out.text, "one.c:  OK\n\nnc: Can't access src/a\none.c:  OK\n\nnc: Can't access lib\n");
        EXPECT_EQ(e.complaints,
                  "src/a is a directory: --recursive checks the C files under it\n"
                  "lib is a directory: --recursive checks the C files under it\n");
    }
}

}  // namespace
