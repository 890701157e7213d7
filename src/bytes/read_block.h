// The buffers that every reader reads blocks into from the system, made by one function.
// Where a read lands in its buffer matters to the kernel's copy: on some processors it is
// several times slower when (destination - source) mod 4096 lies between 1 and 31, which
// a buffer from the allocator (at a page's offset 16) gives every read, and a read at an
// arbitrary offset of a file gives any buffer now and then. So a block is 64-byte
// aligned, with 64 bytes of room more, and each read goes where the destination lies in
// its cache line as the source does in its own: the difference is a multiple of 64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nestcheck {

constexpr std::size_t READ_ALIGNMENT = 64;

struct FreeReadBlock {
    void operator()(unsigned char* block) const noexcept;
};
using ReadBlock = std::unique_ptr<unsigned char[], FreeReadBlock>;

// A block with room for one read of up to `capacity` bytes at any offset of an input.
ReadBlock make_read_block(std::size_t capacity);

// Where in the block a read at this offset of the input goes.
inline unsigned char* read_place(unsigned char* block, std::uint64_t offset) {
    return block + offset % READ_ALIGNMENT;
}
inline unsigned char* read_place(const ReadBlock& block, std::uint64_t offset) {
    return read_place(block.get(), offset);
}

}  // namespace nestcheck
