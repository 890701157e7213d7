// The byte layer: loading a Source's blocks, and the end of an input.
#include "bytes/input.h"

namespace nestcheck {

namespace {

// Makes the next non-empty block current; false once the input has ended.
bool load_block(Reader& r) {
    while (!r.ended) {
        const unsigned char* data = nullptr;
        std::size_t size = 0;
        int status = r.source->next_block(data, size);
        if (status > 0 && size > 0) {
            r.pos = data;
            r.end = data + size;
            ++r.blocks;
            return true;
        }
        if (status <= 0) {
            r.ended = true;
            r.read_failed = status < 0;
        }
    }
    r.pos = r.end = nullptr;
    return false;
}

}  // namespace

void attach_input(Reader& r, Source* source) {
    r.source = source;
    r.pos = r.end = nullptr;
    r.ended = source == nullptr;
    r.read_failed = false;
    r.pending_count = 0;
}

bool prime_input(Reader& r) {
    load_block(r);
    return !r.read_failed;
}

int refill_and_read(Reader& r) {
    if (!load_block(r)) return END_OF_INPUT;
    return *r.pos++;
}

}  // namespace nestcheck
