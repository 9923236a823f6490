// Hand-made TIFF files for the page-appender tests, in either byte order and as classic
// TIFF or BigTIFF, and a description of a directory by content, read through the test
// tree's reader (tiff_reader.h): every tag's decoded values, and for each pointer the bytes
// or the directory it points at, so that two files compare equal whatever their layout and
// byte order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tiffbuild {

struct Value {
    uint16_t tag = 0;
    uint16_t type = 0;
    std::vector<uint64_t> numbers;  // one per value (a RATIONAL takes two numbers)
    std::string bytes;              // for BYTE, ASCII and UNDEFINED, when numbers is empty
};

class Builder {
public:
    Builder(bool little, bool big = false);
    // Adds raw bytes at an even offset; returns where.
    uint64_t Data(const std::string& bytes);
    // Adds a directory of `values` (sorted by the builder) and returns its offset.
    uint64_t Directory(std::vector<Value> values, uint64_t next = 0);
    void SetFirst(uint64_t offset);
    // Rewrites the 4 or 8-byte number at `at`.
    void Patch(uint64_t at, uint64_t value, int width);
    const std::string& Bytes() const { return bytes_; }
    // Where the value field of `tag` in the directory at `directory` lies.
    uint64_t FieldOf(uint64_t directory, uint16_t tag) const;

private:
    void Put(uint64_t value, int width);
    void PutAt(uint64_t at, uint64_t value, int width);
    bool little_, big_;
    std::string bytes_;
};

Value Short(uint16_t tag, std::vector<uint64_t> v);
Value Long(uint16_t tag, std::vector<uint64_t> v);
Value Typed(uint16_t tag, uint16_t type, std::vector<uint64_t> v);
Value Bytes(uint16_t tag, uint16_t type, const std::string& bytes);

// The common tags of a `width` x `length` uncompressed gray page of `bits` per sample with
// its one strip at `strip` of `count` bytes.
std::vector<Value> GrayPage(uint32_t width, uint32_t length, uint32_t bits, uint64_t strip, uint64_t count);

// A canonical text of the directory at `offset` of the TIFF `file` and of all it points at.
// Empty when the file cannot be read that far.
std::string Describe(const std::string& file, uint64_t offset);
// The offsets of the directories of the file's main chain.
std::vector<uint64_t> Chain(const std::string& file);

}  // namespace tiffbuild
