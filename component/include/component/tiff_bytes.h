// Byte-order helpers of TIFF files.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads and writes 16- and 32-bit numbers byte by byte in the order given, so the machine's own
// order and the pointer's alignment don't matter; the caller vouches for the 2 or 4 bytes.
enum class ByteOrder { Little, Big };

inline uint16_t Get16(const uint8_t* p, ByteOrder order) {
    return order == ByteOrder::Little ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

inline uint32_t Get32(const uint8_t* p, ByteOrder order) {
    if (order == ByteOrder::Little)
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    // Widened before the shift: a promoted byte of 0x80 or more moved up 24 bits would not fit a
    // signed int.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void Put16(uint8_t* p, uint16_t v, ByteOrder order) {
    if (order == ByteOrder::Little) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    } else {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    }
}

inline void Put32(uint8_t* p, uint32_t v, ByteOrder order) {
    for (int i = 0; i < 4; ++i) {
        // Big-endian shifts run 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04.
        int shift = order == ByteOrder::Little ? 8 * i : 8 * (3 - i);
        p[i] = uint8_t(v >> shift);
    }
}

// True when [offset, offset + length) lies inside a file of `size` bytes; cannot overflow.
inline bool InFile(uint64_t offset, uint64_t length, uint64_t size) {
    // The first test keeps the subtraction from wrapping; an empty range at offset == size passes.
    return offset <= size && length <= size - offset;
}
