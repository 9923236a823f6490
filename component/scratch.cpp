/*
 * Hands out two reusable buffers per thread, which grow but never shrink; growing one frees its
 * old block without copying the contents.
 */
#include "component/scratch.h"

#include <memory>

uint8_t* ScratchBuffer(ScratchSlot slot, size_t size) {
    struct Buffer {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
    };
    static thread_local Buffer buffers[2];
    Buffer& b = buffers[slot == kScratchBlock ? 1 : 0];
    if (size == 0) size = 1;
    if (b.size < size) {
        b.bytes.reset(new uint8_t[size]);
        b.size = size;
    }
    return b.bytes.get();
}
