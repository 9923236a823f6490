/*
 * Writes small TIFF images, classic or BigTIFF and in either byte order, and turns a directory
 * back into text that depends on content rather than on where things lie. Builder appends to one
 * byte string: a header with a zero first offset, then data and directories at even positions,
 * whose returned offsets are linked in afterwards through SetFirst or Patch. Describe and Chain
 * read such bytes through Reader, whose `ok` flag goes false on a read past the end and stays so.
 * Describe tests that flag last and gives an empty string if it fell.
 */
#include "tests/unit/tiff_builder.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace tiffbuild {

namespace {

// Bytes of one unit that changes with the byte order, and units per value.
int UnitWidth(uint16_t type) {
    // Zero marks a type not handled here: DescribeAt leaves such an entry out, and Directory takes
    // the byte length as its count.
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;
    case 3:
    case 8: return 2;
    case 4:
    case 9:
    case 11:
    case 13:
    case 5:
    case 10: return 4;
    case 12:
    case 16:
    case 17:
    case 18: return 8;
    default: return 0;
    }
}
int UnitsPerValue(uint16_t type) {
    // A rational is two 4-byte numbers, each swapped by itself; treating it as one 8-byte unit
    // would exchange numerator and denominator between byte orders.
    return (type == 5 || type == 10) ? 2 : 1;
}

// Holds a reference, so the string must outlive the reader. `little` and `big` must be right
// before anything past the header is read.
struct Reader {
    const std::string& b;
    bool little = true, big = false;
    bool ok = true;

    uint64_t Num(uint64_t at, int width) {
        if (at + width > b.size()) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        // Takes the most significant byte first. For 2A 00 in little-endian order, i = 0 picks the
        // byte at index 1 and i = 1 the one at index 0, giving 42.
        for (int i = 0; i < width; ++i) v = v << 8 | uint8_t(b[size_t(at + (little ? width - 1 - i : i))]);
        return v;
    }
};

struct Field {
    uint16_t type;
    uint64_t count;
    uint64_t at;  // where the value bytes are
};

std::string Hex(const std::string& bytes) {
    std::string out;
    char two[3];
    // The unsigned type keeps a byte such as 0x80 from being sign-extended and printed as more
    // than two digits.
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

uint16_t Normal(uint16_t type) {
    // Maps the 8-byte types to their 4-byte counterparts, so the same value reads alike from a
    // BigTIFF and a classic file.
    return type == 16 ? 4 : type == 17 ? 9 : type == 18 ? 13 : type;
}

std::string DescribeAt(Reader& r, uint64_t offset, int depth, std::set<uint64_t>& seen) {
    // `seen` is shared by the whole recursion, so a directory reached a second time by any route
    // gives "<loop>", even where there is no true cycle.
    if (depth > 64 || !seen.insert(offset).second) return "<loop>";
    const int countWidth = r.big ? 8 : 2, entryWidth = r.big ? 20 : 12, inlineWidth = r.big ? 8 : 4;
    uint64_t n = r.Num(offset, countWidth);
    if (!r.ok || n == 0 || n > 4096) return "<bad directory>";
    std::map<uint16_t, Field> fields;
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t e = offset + countWidth + entryWidth * i;
        uint16_t tag = uint16_t(r.Num(e, 2));
        Field f{uint16_t(r.Num(e + 2, 2)), r.Num(e + 4, r.big ? 8 : 4), 0};
        int w = UnitWidth(f.type);
        if (w == 0) continue;
        uint64_t bytes = f.count * w * UnitsPerValue(f.type);
        // A value that fits stays in the entry, otherwise the field is its offset. In a classic
        // file two SHORTs (4 bytes) are read at e + 8, while three (6 bytes) are found through the
        // offset stored there.
        f.at = bytes <= uint64_t(inlineWidth) ? e + 4 + (r.big ? 8 : 4) : r.Num(e + 4 + (r.big ? 8 : 4), inlineWidth);
        // The map orders the output by tag, and emplace keeps the first of two entries with the
        // same tag.
        fields.emplace(tag, f);
    }
    auto numbers = [&](const Field& f) {
        std::vector<uint64_t> v;
        int w = UnitWidth(f.type);
        // The limit of 1,048,576 numbers keeps a damaged count from running the loop almost
        // without end.
        for (uint64_t k = 0; k < f.count * UnitsPerValue(f.type) && k < 1u << 20; ++k)
            v.push_back(r.Num(f.at + k * w, w));
        return v;
    };
    auto slice = [&](uint64_t at, uint64_t length) {
        if (at + length > r.b.size()) {
            r.ok = false;
            return std::string("<past the end>");
        }
        return r.b.substr(size_t(at), size_t(length));
    };
    std::string out = "{";
    for (const auto& [tag, f] : fields) {
        out += std::to_string(tag) + ":";
        std::vector<uint64_t> v = numbers(f);
        // Strip and tile offsets are replaced by the bytes they point to, with lengths from the
        // matching count tag, so moved image data still gives the same text.
        if (tag == 273 || tag == 324) {
            auto c = fields.find(uint16_t(tag == 273 ? 279 : 325));
            if (c == fields.end()) {
                out += "<no counts>";
                continue;
            }
            std::vector<uint64_t> counts = numbers(c->second);
            for (size_t k = 0; k < v.size(); ++k) out += Hex(slice(v[k], k < counts.size() ? counts[k] : 0)) + "|";
        } else if (tag == 279 || tag == 325 || tag == 514) {
            // Printed without the type, so counts stored as SHORT and as LONG compare equal.
            for (uint64_t x : v) out += std::to_string(x) + ",";
        } else if (tag == 513) {
            auto c = fields.find(514);
            out += Hex(slice(v.at(0), c == fields.end() ? 0 : numbers(c->second).at(0)));
        } else if (tag == 519 || tag == 520 || tag == 521) {
            for (uint64_t at : v) {
                uint64_t length = 64;
                // A quantization table is 64 bytes. A Huffman table is 16 count bytes plus as many
                // symbols as they add up to: a sum of 12 makes 28 bytes.
                if (tag != 519) {
                    length = 16;
                    for (int k = 0; k < 16; ++k) length += r.Num(at + k, 1);
                }
                out += Hex(slice(at, length)) + "|";
            }
        } else if (tag == 330 || tag == 34665 || tag == 34853 || tag == 40965 || Normal(f.type) == 13) {
            // An offset of 0 means no directory and is printed as such, not followed into the
            // header.
            for (uint64_t at : v) out += at ? DescribeAt(r, at, depth + 1, seen) : "0";
        } else {
            out += std::to_string(Normal(f.type)) + "=";
            if (UnitWidth(f.type) == 1) out += Hex(slice(f.at, f.count));
            else
                for (uint64_t x : v) out += std::to_string(x) + ",";
        }
        out += ";";
    }
    return out + "}";
}

bool ReadHeader(Reader& r, uint64_t& first) {
    if (r.b.size() < 8 || (r.b.compare(0, 2, "II") != 0 && r.b.compare(0, 2, "MM") != 0)) return false;
    // The byte order has to be set before the version is read, and the version decides where the
    // first offset lies and how wide it is.
    r.little = r.b[0] == 'I';
    uint64_t version = r.Num(2, 2);
    r.big = version == 43;
    first = r.big ? r.Num(8, 8) : r.Num(4, 4);
    return r.ok && (version == 42 || version == 43);
}

}  // namespace

Builder::Builder(bool little, bool big) : little_(little), big_(big) {
    bytes_ = little ? "II" : "MM";
    Put(big ? 43 : 42, 2);
    // The BigTIFF header is 16 bytes: the offset size 8 and a zero word come before the 8-byte
    // first offset. The classic one is 8 bytes.
    if (big) {
        Put(8, 2);
        Put(0, 2);
        Put(0, 8);
    } else {
        Put(0, 4);
    }
}

void Builder::PutAt(uint64_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        int shift = little_ ? 8 * i : 8 * (width - 1 - i);
        // Only overwrites, so the bytes must exist already. 0x0102 in two bytes becomes 02 01 in
        // little-endian order and 01 02 in big-endian.
        bytes_[size_t(at + i)] = char(value >> shift & 0xFF);
    }
}

void Builder::Put(uint64_t value, int width) {
    bytes_.append(size_t(width), '\0');
    PutAt(bytes_.size() - width, value, width);
}

void Builder::Patch(uint64_t at, uint64_t value, int width) {
    PutAt(at, value, width);
}

void Builder::SetFirst(uint64_t offset) {
    PutAt(big_ ? 8 : 4, offset, big_ ? 8 : 4);
}

uint64_t Builder::Data(const std::string& bytes) {
    // Pads to an even offset first, so the returned position can differ from the old end: 9
    // becomes 10.
    if (bytes_.size() % 2) bytes_ += '\0';
    uint64_t at = bytes_.size();
    bytes_ += bytes;
    return at;
}

uint64_t Builder::Directory(std::vector<Value> values, uint64_t next) {
    // TIFF wants entries in ascending tag order. The stable sort keeps entries with the same tag
    // in the order given.
    std::stable_sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return a.tag < b.tag; });
    const int inlineWidth = big_ ? 8 : 4;
    // Values that do not fit go first, so the directory can point at them.
    std::vector<uint64_t> where(values.size(), 0);
    std::vector<std::string> encoded(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const Value& v = values[i];
        std::string& e = encoded[i];
        if (v.numbers.empty()) {
            e = v.bytes;
        } else {
            int w = UnitWidth(v.type);
            for (uint64_t x : v.numbers)
                for (int k = 0; k < w; ++k) e += char(x >> (little_ ? 8 * k : 8 * (w - 1 - k)) & 0xFF);
        }
        // A zero in `where` means that the value is stored in the entry. It cannot be a real
        // position, because the header occupies offset 0.
        if (e.size() > size_t(inlineWidth)) where[i] = Data(e);
    }
    if (bytes_.size() % 2) bytes_ += '\0';
    uint64_t at = bytes_.size();
    Put(values.size(), big_ ? 8 : 2);
    for (size_t i = 0; i < values.size(); ++i) {
        const Value& v = values[i];
        Put(v.tag, 2);
        Put(v.type, 2);
        int w = UnitWidth(v.type);
        // Numbers are units, not values: {200, 1} of type 5 is one rational, 2 / 2 = 1.
        uint64_t count = v.numbers.empty() ? v.bytes.size() : v.numbers.size() / UnitsPerValue(v.type);
        if (w == 0) count = v.bytes.size();
        Put(count, big_ ? 8 : 4);
        if (where[i]) {
            Put(where[i], inlineWidth);
        } else {
            std::string field = encoded[i];
            // The padding goes behind the value in both byte orders, as TIFF keeps short values at
            // the left of the field.
            field.resize(size_t(inlineWidth), '\0');
            bytes_ += field;
        }
    }
    Put(next, big_ ? 8 : 4);
    return at;
}

// Gives the position of the entry's value field, not of the value, or 0 if the tag is absent. For
// a classic directory at 8 the first entry starts at 10 and its field at 18.
uint64_t Builder::FieldOf(uint64_t directory, uint16_t tag) const {
    Reader r{bytes_, little_, big_};
    const int countWidth = big_ ? 8 : 2, entryWidth = big_ ? 20 : 12;
    uint64_t n = r.Num(directory, countWidth);
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t e = directory + countWidth + entryWidth * i;
        if (r.Num(e, 2) == tag) return e + 4 + (big_ ? 8 : 4);
    }
    return 0;
}

Value Short(uint16_t tag, std::vector<uint64_t> v) {
    return Typed(tag, 3, std::move(v));
}
Value Long(uint16_t tag, std::vector<uint64_t> v) {
    return Typed(tag, 4, std::move(v));
}
Value Typed(uint16_t tag, uint16_t type, std::vector<uint64_t> v) {
    Value x;
    x.tag = tag;
    x.type = type;
    x.numbers = std::move(v);
    return x;
}
// Leaves `numbers` empty, so Directory copies the bytes unswapped and writes their length as the
// count, whatever the type.
Value Bytes(uint16_t tag, uint16_t type, const std::string& bytes) {
    Value x;
    x.tag = tag;
    x.type = type;
    x.bytes = bytes;
    return x;
}

std::vector<Value> GrayPage(uint32_t width, uint32_t length, uint32_t bits, uint64_t strip, uint64_t count) {
    // One uncompressed strip holds the whole page, since rows per strip equals the length. Width
    // and length go out as SHORT, so they must not exceed 65,535.
    return {Short(256, {width}), Short(257, {length}),    Short(258, {bits}),      Short(259, {1}),
            Short(262, {1}),     Long(273, {strip}),      Short(277, {1}),         Short(278, {length}),
            Long(279, {count}),  Typed(282, 5, {200, 1}), Typed(283, 5, {200, 1}), Short(296, {2})};
}

std::string Describe(const std::string& file, uint64_t offset) {
    Reader r{file};
    uint64_t first;
    if (!ReadHeader(r, first)) return "";
    std::set<uint64_t> seen;
    std::string text = DescribeAt(r, offset, 0, seen);
    return r.ok ? text : "";
}

std::vector<uint64_t> Chain(const std::string& file) {
    Reader r{file};
    uint64_t at;
    std::vector<uint64_t> chain;
    if (!ReadHeader(r, at)) return chain;
    // The limit of 1000 ends a chain that points back to itself. A read past the end yields 0 and
    // also stops the loop, but offsets already collected are kept.
    while (at != 0 && r.ok && chain.size() < 1000) {
        chain.push_back(at);
        uint64_t n = r.Num(at, r.big ? 8 : 2);
        // The next offset follows the last entry: a classic directory at 8 with one entry has it
        // at 8 + 2 + 12 = 22.
        at = r.Num(at + (r.big ? 8 : 2) + n * (r.big ? 20 : 12), r.big ? 8 : 4);
    }
    return chain;
}

}  // namespace tiffbuild
