// The test tree's one reader of TIFF files, written for the tests and sharing no code with
// the component: the header, a directory's entries with where their values lie, and the
// numbers of a value. Classic TIFF and BigTIFF, in either byte order; every read is checked
// against the end of the file. The tests' describer (tiff_builder.h), the page reader of
// test_multitiff.cpp and the fuzz build's strict walk all read through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tiffread {

// Bytes of one unit whose order changes with the file (a RATIONAL is two units of 4), and
// units per value; 0 for a type that the file's format does not define (the 8-byte types
// are BigTIFF's only).
int UnitWidth(uint16_t type, bool big);
int UnitsPerValue(uint16_t type);

struct Entry {
    uint16_t tag = 0, type = 0;
    uint64_t count = 0;
    uint64_t field = 0;  // where the entry's value field lies
    uint64_t at = 0;     // where the value lies: in the field when it fits, else where the field points
    uint64_t bytes = 0;  // the value's size; 0 for a type the format does not define
    bool known = false;  // a type of the format
};

struct Directory {
    uint64_t offset = 0;
    std::vector<Entry> entries;  // in the order of the file
    bool hasLink = false;        // the link to a next directory lies in the file
    uint64_t next = 0;
};

class File {
public:
    explicit File(const std::string& bytes);
    // A classic or BigTIFF header, in either byte order.
    bool HasHeader() const { return header_; }
    bool Little() const { return little_; }
    bool Big() const { return big_; }
    uint64_t First() const { return first_; }
    const std::string& Bytes() const { return bytes_; }

    bool InFile(uint64_t at, uint64_t length) const;
    // The unsigned number of `width` bytes at `at` in the file's order; false past the end.
    bool Number(uint64_t at, int width, uint64_t& value) const;
    // The directory at `offset`: false when its count or its entries do not lie in the file.
    bool ReadDirectory(uint64_t offset, Directory& directory) const;
    // The first `most` units of the entry's value; false when one lies past the end.
    bool Numbers(const Entry& entry, std::vector<uint64_t>& units, uint64_t most = ~uint64_t(0)) const;

private:
    const std::string& bytes_;
    bool header_ = false, little_ = true, big_ = false;
    uint64_t first_ = 0;
};

}  // namespace tiffread
