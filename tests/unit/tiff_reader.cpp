/*
 * Decodes TIFF structure from a byte string held in memory. The constructor settles byte order and
 * offset width from the header, and the later reads depend on both. ReadDirectory locates each
 * entry's value, and Numbers then decodes it; both read through Number, which checks the range
 * with InFile. A File keeps only a reference to the string, which must outlive it.
 */
#include "tests/unit/tiff_reader.h"

namespace tiffread {

int UnitWidth(uint16_t type, bool big) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;
    case 3:
    case 8: return 2;
    case 4:
    case 5:
    case 9:
    case 10:
    case 11:
    case 13: return 4;
    case 12: return 8;
    case 16:
    case 17:
    case 18: return big ? 8 : 0;
    default: return 0;
    }
}

int UnitsPerValue(uint16_t type) {
    return (type == 5 || type == 10) ? 2 : 1;
}

File::File(const std::string& bytes) : bytes_(bytes) {
    if (bytes.size() < 8 || (bytes.compare(0, 2, "II") != 0 && bytes.compare(0, 2, "MM") != 0)) return;
    // Byte order must be set before the first Number call, and `big_` before the first-directory
    // offset is read.
    little_ = bytes[0] == 'I';
    uint64_t version = 0;
    Number(2, 2, version);
    big_ = version == 43;
    header_ = (version == 42 || version == 43) && Number(big_ ? 8 : 4, big_ ? 8 : 4, first_);
}

bool File::InFile(uint64_t at, uint64_t length) const {
    // Subtracting after the first test avoids `at + length`, which could wrap around for huge
    // values.
    return at <= bytes_.size() && length <= bytes_.size() - at;
}

bool File::Number(uint64_t at, int width, uint64_t& value) const {
    if (!InFile(at, uint64_t(width))) return false;
    value = 0;
    // Little-endian reads from the last byte down: 2A 00 gives 0x00, then 0x002A, which is 42.
    for (int i = 0; i < width; ++i) value = value << 8 | uint8_t(bytes_[size_t(at + (little_ ? width - 1 - i : i))]);
    return true;
}

bool File::ReadDirectory(uint64_t offset, Directory& d) const {
    const int countWidth = big_ ? 8 : 2, entryWidth = big_ ? 20 : 12, fieldWidth = big_ ? 8 : 4;
    d = Directory();
    d.offset = offset;
    uint64_t n;
    // Bounding `n` by the file size first keeps `n * entryWidth` from overflowing. Once the table
    // is known to fit, the entry reads below cannot fail.
    if (!Number(offset, countWidth, n) || n > bytes_.size() / uint64_t(entryWidth) ||
        !InFile(offset + countWidth, n * entryWidth))
        return false;
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t e = offset + countWidth + entryWidth * i;
        Entry x;
        uint64_t tag, type;
        Number(e, 2, tag);
        Number(e + 2, 2, type);
        Number(e + 4, fieldWidth, x.count);
        x.tag = uint16_t(tag);
        x.type = uint16_t(type);
        x.field = e + 4 + fieldWidth;
        const int w = UnitWidth(x.type, big_);
        x.known = w != 0;
        x.bytes = x.count * uint64_t(w) * uint64_t(UnitsPerValue(x.type));
        x.at = x.field;
        // In classic TIFF two SHORTs (4 bytes) stay in the field, while three (6 bytes) make it an
        // offset. That offset is not checked until the value is read.
        if (x.known && x.bytes > uint64_t(fieldWidth)) Number(x.field, fieldWidth, x.at);
        d.entries.push_back(x);
    }
    // A missing link does not fail the directory; `next` then stays 0.
    d.hasLink = Number(offset + countWidth + entryWidth * n, fieldWidth, d.next);
    return true;
}

bool File::Numbers(const Entry& e, std::vector<uint64_t>& units, uint64_t most) const {
    units.clear();
    const int w = UnitWidth(e.type, big_);
    if (w == 0) return false;
    const uint64_t n = e.count * uint64_t(UnitsPerValue(e.type));
    // Reaching `most` still counts as success. On a failed read, `units` keeps what was decoded
    // before it.
    for (uint64_t k = 0; k < n && k < most; ++k) {
        uint64_t v;
        if (!Number(e.at + k * w, w, v)) return false;
        units.push_back(v);
    }
    return true;
}

}  // namespace tiffread
