// Buffers of the component's large blocks, one set per thread, kept from call to call so
// that a block is not mapped afresh (and faulted in page by page) on every call.
#pragma once

#include <cstddef>
#include <cstdint>

enum ScratchSlot : unsigned {
    kScratchWindow = 0,  // the first block of the page being read
    kScratchBlock = 1,   // the writer's blocks and gathered small writes
};

// At least `size` bytes for this thread; the contents are not kept when it grows.
uint8_t* ScratchBuffer(ScratchSlot slot, size_t size);
