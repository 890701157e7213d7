#include "files/walk.h"

#include <algorithm>

namespace nestcheck {

namespace {

// The name with a '/' after it, unless it ends with one.
std::string as_prefix(const std::string& directory) {
    return !directory.empty() && directory.back() == '/' ? directory : directory + "/";
}

// Whether a path relative to the walked directory has a hidden part.
bool hidden(const std::string& relative) {
    for (std::size_t from = 0; from < relative.size();) {
        if (relative[from] == '.') return true;
        const std::size_t slash = relative.find('/', from);
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return false;
}

// The entries in the order of the paths they lead to: a directory sorts as its name with
// a '/', so that everything under it comes where `sort` puts it.
void sort_entries(std::vector<Environment::DirectoryEntry>& entries) {
    using Entry = Environment::DirectoryEntry;
    const auto key = [](const Entry& e) { return e.kind == Entry::DIRECTORY ? e.name + "/" : e.name; };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
}

}  // namespace

NameFeed::NameFeed(Environment& env, const std::vector<std::string>& names, bool recursive,
                   const std::vector<std::string>& extensions)
    : env_(env), given_(names), recursive_(recursive), extensions_(extensions) {}

const std::string* NameFeed::at(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (found_.size() <= index)
        if (!find_next()) return nullptr;
    return &found_[index];
}

bool NameFeed::wanted(const std::string& name) const {
    for (const std::string& e : extensions_)
        if (name.size() > e.size() + 1 && name.compare(name.size() - e.size(), e.size(), e) == 0 &&
            name[name.size() - e.size() - 1] == '.')
            return true;
    return false;
}

// A directory named: git's names where git knows them, else the walk of its entries.
void NameFeed::start_directory(const std::string& name) {
    const std::string prefix = as_prefix(name);
    std::vector<std::string> names;
    if (env_.git_files(name, names)) {
        listed_.clear();
        for (const std::string& n : names)
            if (!hidden(n) && wanted(n)) listed_.push_back(n);
        std::sort(listed_.begin(), listed_.end());
        listed_next_ = 0;
        listed_prefix_ = prefix;
        return;
    }
    Level top{prefix, {}, 0};
    if (env_.list_directory(name, top.entries)) {
        sort_entries(top.entries);
        levels_.push_back(std::move(top));
    }
}

// Adds the next name; false when there is none.
bool NameFeed::find_next() {
    for (;;) {
        if (listed_next_ < listed_.size()) {
            found_.push_back(listed_prefix_ + listed_[listed_next_++]);
            return true;
        }
        if (!levels_.empty()) {
            Level& level = levels_.back();
            if (level.next == level.entries.size()) {
                levels_.pop_back();
                continue;
            }
            const Environment::DirectoryEntry e = level.entries[level.next++];
            if (e.name.empty() || e.name[0] == '.') continue;
            const std::string path = level.path + e.name;
            if (e.kind == Environment::DirectoryEntry::DIRECTORY) {
                Level inner{path + "/", {}, 0};
                if (env_.list_directory(path, inner.entries)) {
                    sort_entries(inner.entries);
                    levels_.push_back(std::move(inner));
                }
            } else if (e.kind == Environment::DirectoryEntry::FILE && wanted(e.name)) {
                found_.push_back(path);
                return true;
            }
            continue;
        }
        if (given_next_ == given_.size()) return false;
        const std::string& name = given_[given_next_++];
        // A directory named is walked; anything else is checked as named.
        if (recursive_ && env_.is_directory(name)) {
            start_directory(name);
            continue;
        }
        found_.push_back(name);
        return true;
    }
}

}  // namespace nestcheck
