// Inputs and outputs of a run in memory, for the tests, the benchmarks and the fuzzer.
#include <algorithm>
#include <cstring>

#include "cli/run.h"

namespace nestcheck {

namespace {

// Hands the whole buffer over as a single block. It keeps only the pointer, so the bytes must
// outlive the source and stay where they are.
class MemorySource : public Source {
public:
    MemorySource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    // Returns 1 with the full buffer the first time and 0 from then on. An empty buffer gives 0 at
    // once and leaves data and size as they were.
    int next_block(const unsigned char*& data, std::size_t& size) override {
        if (done_ || size_ == 0) return 0;
        done_ = true;
        data = data_;
        size = size_;
        return 1;
    }
    bool size_now(std::uint64_t& size) override {
        size = size_;
        return true;
    }
    // Works by offset alone, whether or not next_block has already given the data out. With 10
    // bytes, offset 8 and capacity 4 it copies 2. The test against size_ must come first, since
    // the subtraction below it is unsigned and would wrap.
    long read_at(std::uint64_t offset, unsigned char* buffer, std::size_t capacity) override {
        if (offset >= size_) return 0;
        const std::size_t n = std::min<std::size_t>(capacity, size_ - static_cast<std::size_t>(offset));
        std::memcpy(buffer, data_ + offset, n);
        return static_cast<long>(n);
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    bool done_ = false;
};

}  // namespace

std::unique_ptr<Source> memory_source(const unsigned char* data, std::size_t size) {
    return std::make_unique<MemorySource>(data, size);
}

// The source points into the map's own string, so that entry must not be changed or erased while
// the source is in use. An unknown name gives null.
std::unique_ptr<Source> MemoryEnvironment::open_file(const std::string& name) {
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    return memory_source(reinterpret_cast<const unsigned char*>(it->second.data()), it->second.size());
}

std::unique_ptr<Source> MemoryEnvironment::open_stdin() {
    return memory_source(reinterpret_cast<const unsigned char*>(stdin_data.data()), stdin_data.size());
}

namespace {

// A directory's name as the map's keys would begin with it: "" for the top, else "d/".
std::string key_prefix(std::string path) {
    while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
    while (!path.empty() && path.back() == '/') path.pop_back();
    // "./src//" becomes "src/", while ".", "./" and "" all become the empty prefix. The closing
    // slash keeps "src" from matching keys under "src2/".
    return path.empty() || path == "." ? std::string() : path + "/";
}

// The keys are sorted, so if one begins with the prefix, the first key not below the prefix does.
// The empty prefix holds even for an empty map: the top directory always exists.
bool holds_files(const std::map<std::string, std::string>& files, const std::string& prefix) {
    auto it = files.lower_bound(prefix);
    return prefix.empty() || (it != files.end() && it->first.compare(0, prefix.size(), prefix) == 0);
}

}  // namespace

bool MemoryEnvironment::list_directory(const std::string& path, std::vector<DirectoryEntry>& entries) {
    const std::string prefix = key_prefix(path);
    if (!holds_files(files, prefix)) return false;
    entries.clear();
    // Keys sharing a prefix are neighbours, so comparing with the last entry is enough to list a
    // subdirectory once: "a/b.c", "a/d/x.c" and "a/d/y.c" under "a" give the file b.c and one
    // directory d.
    for (auto it = files.lower_bound(prefix); it != files.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        const std::string rest = it->first.substr(prefix.size());
        const std::size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        const DirectoryEntry::Kind kind = slash == std::string::npos ? DirectoryEntry::FILE : DirectoryEntry::DIRECTORY;
        if (entries.empty() || entries.back().name != name) entries.push_back(DirectoryEntry{name, kind});
    }
    return true;
}

bool MemoryEnvironment::is_directory(const std::string& path) { return holds_files(files, key_prefix(path)); }

// True when the directory is a listed work tree or lies below one, even if no file is found there.
// The names are relative to the directory asked for, not to the top of the tree.
bool MemoryEnvironment::git_files(const std::string& directory, std::vector<std::string>& names) {
    const std::string prefix = key_prefix(directory);
    bool inside = false;
    for (const std::string& tree : git_work_trees) {
        const std::string top = key_prefix(tree);
        inside = inside || prefix.compare(0, top.size(), top) == 0;
    }
    if (!inside) return false;
    names.clear();
    for (auto it = files.lower_bound(prefix); it != files.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        names.push_back(it->first.substr(prefix.size()));
    return true;
}

RunResult run_in_memory(const std::vector<std::string>& args, const MemoryEnvironment& env) {
    return run_in_memory(args, env, RunHooks());
}

RunResult run_in_memory(const std::vector<std::string>& args, const MemoryEnvironment& env,
                        const RunHooks& hooks) {
    MemoryEnvironment copy = env;
    StringSink sink;
    int status = run(args, copy, sink, hooks);
    return RunResult{sink.text, status};
}

}  // namespace nestcheck
