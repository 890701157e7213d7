// The names a run checks, in order: each name given, and under --recursive, in place of a
// directory, the C files under it. Inside a git work tree those git keeps or would add
// (so that .gitignore holds); elsewhere, or without git, every file. Hidden entries (a
// name beginning with '.') are left out and symbolic links to directories not followed.
// The order is that of the names' bytes, as `LC_ALL=C sort` has them. The walk goes on
// as the names are asked for, so that the first files are checked while it goes on.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "nestcheck/nestcheck.h"

namespace nestcheck {

class NameFeed {
public:
    // extensions: what a file's name must end with, after a '.' ("c", "h").
    NameFeed(Environment& env, const std::vector<std::string>& names, bool recursive,
             const std::vector<std::string>& extensions);
    NameFeed(const NameFeed&) = delete;
    NameFeed& operator=(const NameFeed&) = delete;

    // The name at index, walking on as far as it needs; null past the last. Any thread may
    // ask; a name stays where it is for the feed's life.
    const std::string* at(std::size_t index);

private:
    // A directory being walked: its entries, sorted, and the next one to look at.
    struct Level {
        std::string path;  // with its '/'
        std::vector<Environment::DirectoryEntry> entries;
        std::size_t next = 0;
    };
    bool find_next();
    void start_directory(const std::string& name);
    bool wanted(const std::string& name) const;

    Environment& env_;
    const std::vector<std::string>& given_;
    const bool recursive_;
    const std::vector<std::string> extensions_;
    std::mutex mutex_;
    std::deque<std::string> found_;
    std::size_t given_next_ = 0;
    std::vector<Level> levels_;        // the directories being walked, outermost first
    std::vector<std::string> listed_;  // git's names of the directory named, sorted
    std::size_t listed_next_ = 0;
    std::string listed_prefix_;
};

}  // namespace nestcheck
