// Little-endian writers for the byte images that the unit tests build (TIFF files).
#pragma once

#include <cstdint>
#include <string>

inline void Put16(std::string& bytes, uint32_t value) {
    bytes += char(value & 0xFF);
    bytes += char(value >> 8 & 0xFF);
}

inline void Put32(std::string& bytes, uint32_t value) {
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}
