// The one maker of read buffers (see read_block.h).
#include "bytes/read_block.h"

#include <new>

namespace nestcheck {

void FreeReadBlock::operator()(unsigned char* block) const noexcept {
    ::operator delete[](block, std::align_val_t{READ_ALIGNMENT});
}

ReadBlock make_read_block(std::size_t capacity) {
    void* bytes = ::operator new[](capacity + READ_ALIGNMENT, std::align_val_t{READ_ALIGNMENT});
    return ReadBlock(static_cast<unsigned char*>(bytes));
}

}  // namespace nestcheck
