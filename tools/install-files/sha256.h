// SHA-256 of a byte stream, for the installer's list of the files it installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
public:
    Sha256();
    void Add(const void* bytes, size_t length);
    // The digest as 64 lower-case hex digits; the object is spent after it.
    std::string Hex();

private:
    void Block(const uint8_t* block);
    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pendingLength_ = 0;
    uint64_t totalLength_ = 0;
};
