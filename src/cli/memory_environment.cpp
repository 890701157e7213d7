// Inputs and outputs of a run in memory, for the tests, the benchmarks and the fuzzer.
#include <algorithm>
#include <cstring>

#include "cli/run.h"

namespace nestcheck {

namespace {

class MemorySource : public Source {
public:
    MemorySource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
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

std::unique_ptr<Source> MemoryEnvironment::open_file(const std::string& name) {
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    return memory_source(reinterpret_cast<const unsigned char*>(it->second.data()), it->second.size());
}

std::unique_ptr<Source> MemoryEnvironment::open_stdin() {
    return memory_source(reinterpret_cast<const unsigned char*>(stdin_data.data()), stdin_data.size());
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
