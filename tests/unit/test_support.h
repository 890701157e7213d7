// Shared pieces of the unit tests: a checker set up on a memory buffer the way a file
// start sets it up, and a source that hands its bytes out in small blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bytes/input.h"
#include "cli/run.h"
#include "context/checker.h"
#include "context/instrumentation.h"
#include "context/nest_stack.h"
#include "formats/classic.h"
#include "loop/check_file.h"
#include "reader/reader.h"

namespace nestcheck_test {

using namespace nestcheck;

// Hands out its bytes in blocks whose sizes cycle through a pattern (one byte per
// block by default), so that every block boundary a reader can meet is met. With
// one_buffer, every block is copied to the same place, as read(2) into one buffer does,
// so that a reader keeping anything of an old block sees the new block's bytes.
class ChunkedSource : public Source {
public:
    explicit ChunkedSource(std::string data, std::vector<std::size_t> pattern = {1}, bool one_buffer = false)
        : data_(std::move(data)), pattern_(std::move(pattern)), one_buffer_(one_buffer) {}
    int next_block(const unsigned char*& data, std::size_t& size) override {
        if (pos_ >= data_.size()) return 0;
        std::size_t n = pattern_[turn_++ % pattern_.size()];
        if (n > data_.size() - pos_) n = data_.size() - pos_;
        data = reinterpret_cast<const unsigned char*>(data_.data()) + pos_;
        if (one_buffer_) {
            buffer_.assign(data, data + n);
            buffer_.resize(*std::max_element(pattern_.begin(), pattern_.end()));
            data = buffer_.data();
        }
        size = n;
        pos_ += n;
        return 1;
    }

private:
    std::string data_;
    std::vector<std::size_t> pattern_;
    bool one_buffer_;
    std::vector<unsigned char> buffer_;
    std::size_t pos_ = 0;
    std::size_t turn_ = 0;
};

// Every file and standard input of a memory environment, handed out by ChunkedSource.
class ChunkedEnvironment : public Environment {
public:
    ChunkedEnvironment(const MemoryEnvironment& files, std::vector<std::size_t> pattern, bool one_buffer = false)
        : files_(files), pattern_(std::move(pattern)), one_buffer_(one_buffer) {}
    std::unique_ptr<Source> open_file(const std::string& name) override {
        auto it = files_.files.find(name);
        if (it == files_.files.end()) return nullptr;
        return std::make_unique<ChunkedSource>(it->second, pattern_, one_buffer_);
    }
    std::unique_ptr<Source> open_stdin() override {
        return std::make_unique<ChunkedSource>(files_.stdin_data, pattern_, one_buffer_);
    }
    void complain(const std::string& line) override { complaints += line + "\n"; }
    std::string complaints;

private:
    const MemoryEnvironment& files_;
    std::vector<std::size_t> pattern_;
    bool one_buffer_;
};

// A source that plays back a fixed script of next_block answers: a string is a
// block, and the status after the last block is given separately.
class ScriptedSource : public Source {
public:
    ScriptedSource(std::vector<std::string> blocks, int final_status)
        : blocks_(std::move(blocks)), final_status_(final_status) {}
    int next_block(const unsigned char*& data, std::size_t& size) override {
        if (next_ < blocks_.size()) {
            const std::string& b = blocks_[next_++];
            data = reinterpret_cast<const unsigned char*>(b.data());
            size = b.size();
            return 1;
        }
        if (!final_given_) {
            final_given_ = true;
            return final_status_;
        }
        // Anything asked after the end is answered with more bytes: a reader that
        // asks again would see them.
        static const unsigned char late[] = {'L', 'A', 'T', 'E'};
        data = late;
        size = sizeof late;
        return 1;
    }

private:
    std::vector<std::string> blocks_;
    int final_status_;
    std::size_t next_ = 0;
    bool final_given_ = false;
};

// One checker on one memory input, reset as a file start resets it, with the default
// output.
struct Harness {
    StringSink sink;
    std::string argv0 = "nestcheck";
    RunHooks hooks;
    ClassicRenderer classic;
    std::unique_ptr<Checker> k = std::make_unique<Checker>(sink, argv0, hooks);
    std::string data;
    std::string name;
    std::unique_ptr<Source> source;

    Harness() {
        k->renderer = &classic;
        reset_file();
    }

    // Resets the per-file record and the stack as a file start does; no input yet.
    void reset_file() {
        reset_file_state(*k);
        attach_input(k->rd, nullptr);
    }

    // Starts reading bytes, in one block or through the given source.
    void start(const std::string& bytes, bool one_byte_blocks = false) {
        reset_file();
        data = bytes;
        if (one_byte_blocks)
            source = std::make_unique<ChunkedSource>(data);
        else
            source = memory_source(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        attach_input(k->rd, source.get());
    }
    void start_with(std::unique_ptr<Source> s) {
        reset_file();
        source = std::move(s);
        attach_input(k->rd, source.get());
    }

    // Diagnostics carry this name in their prefix from now on.
    void set_file_name(const std::string& n) {
        name = n;
        k->fs.file_name = &name;
        k->file.name = &name;
    }

    std::string output() {
        k->out.flush();
        return sink.text;
    }
    FileState& fs() { return k->fs; }
    NestStack& nest() { return k->nest; }
};

// A printable form of a character value for failure messages.
inline std::string show_char(int c) {
    if (c == -1) return "EOF";
    if (c == '\n') return "'\\n'";
    if (c == ' ') return "' '";
    if (c >= 33 && c < 127) return std::string("'") + static_cast<char>(c) + "'";
    return std::to_string(c);
}

// A printable form of a byte string for test names and failure messages.
inline std::string show_bytes(const std::string& s) {
    std::string r;
    for (unsigned char c : s) {
        if (c == '\n') r += "\\n";
        else if (c == '\t') r += "\\t";
        else if (c == '\r') r += "\\r";
        else if (c < 32 || c >= 127) r += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else r += static_cast<char>(c);
    }
    return r;
}

}  // namespace nestcheck_test
