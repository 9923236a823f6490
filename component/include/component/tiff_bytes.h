// Byte-order helpers and field-type sizes of classic TIFF.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ByteOrder { Little, Big };

inline uint16_t Get16(const uint8_t* p, ByteOrder order) {
    return order == ByteOrder::Little ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

inline uint32_t Get32(const uint8_t* p, ByteOrder order) {
    if (order == ByteOrder::Little)
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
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
        int shift = order == ByteOrder::Little ? 8 * i : 8 * (3 - i);
        p[i] = uint8_t(v >> shift);
    }
}

// Bytes of one value of a field type; 0 for a type that classic TIFF does not define.
inline uint32_t TypeSize(uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;  // BYTE ASCII SBYTE UNDEFINED
    case 3:
    case 8: return 2;  // SHORT SSHORT
    case 4:
    case 9:
    case 11:
    case 13: return 4;  // LONG SLONG FLOAT IFD
    case 5:
    case 10:
    case 12: return 8;  // RATIONAL SRATIONAL DOUBLE
    default: return 0;
    }
}

// The unit that changes order when the file's byte order changes: a rational is two longs.
inline uint32_t SwapUnit(uint16_t type) {
    return (type == 5 || type == 10) ? 4 : TypeSize(type);
}

// True when [offset, offset + length) lies inside a file of `size` bytes; cannot overflow.
inline bool InFile(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}
