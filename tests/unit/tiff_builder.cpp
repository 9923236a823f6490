/*
 * Builds TIFF files in a growing byte string and turns a directory into text by which two files
 * can be compared. A build works backwards: Data and Directory return where their bytes landed,
 * that offset goes into a later value or `next`, and SetFirst links the header to the first
 * directory. Describing goes the other way, from a directory down through its pointers, putting
 * the contents found there in place of file positions. A failed read anywhere in that walk empties
 * the whole description.
 */
#include "tests/unit/tiff_builder.h"

#include "tests/unit/tiff_reader.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace tiffbuild {

namespace {

using tiffread::UnitsPerValue;

// Units of the types that the builder writes (BigTIFF's 8-byte ones too).
int UnitWidth(uint16_t type) {
    return tiffread::UnitWidth(type, true);
}

// The reader, and whether every read of a description stayed in the file.
struct Reader {
    tiffread::File file;
    bool ok = true;
};

std::string Hex(const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// Maps BigTIFF's 8-byte types to their 4-byte counterparts, so a LONG8 (16) in one file and a LONG
// (4) in another give the same text.
uint16_t Normal(uint16_t type) {
    return type == 16 ? 4 : type == 17 ? 9 : type == 18 ? 13 : type;
}

std::string DescribeAt(Reader& r, uint64_t offset, int depth, std::set<uint64_t>& seen) {
    // `seen` spans the whole walk, so a directory reached a second time gives "<loop>" even when
    // the pointers form no cycle.
    if (depth > 64 || !seen.insert(offset).second) return "<loop>";
    uint64_t n = 0;
    tiffread::Directory d;
    if (!r.file.Number(offset, r.file.Big() ? 8 : 2, n)) r.ok = false;
    // An entry count of 0 or above 4096 leaves `ok` alone, so this marker stays in the final text,
    // while a failed read clears `ok` and loses the text.
    if (!r.ok || n == 0 || n > 4096) return "<bad directory>";
    if (!r.file.ReadDirectory(offset, d)) {
        r.ok = false;
        return "<bad directory>";
    }
    // The map puts tags in ascending order whatever the file's order. Of entries that repeat a
    // tag, the first with a known type wins; unknown types drop out.
    std::map<uint16_t, tiffread::Entry> fields;
    for (const tiffread::Entry& e : d.entries)
        if (e.known) fields.emplace(e.tag, e);
    auto numbers = [&](const tiffread::Entry& f) {
        std::vector<uint64_t> v;
        // Numbers stops at 1,048,576 units without reporting failure, so units beyond that do not
        // reach the text.
        if (!r.file.Numbers(f, v, 1u << 20)) r.ok = false;
        return v;
    };
    const std::string& b = r.file.Bytes();
    auto slice = [&](uint64_t at, uint64_t length) {
        if (!r.file.InFile(at, length)) {
            r.ok = false;
            return std::string("<past the end>");
        }
        return b.substr(size_t(at), size_t(length));
    };
    std::string out = "{";
    for (const auto& [tag, f] : fields) {
        out += std::to_string(tag) + ":";
        std::vector<uint64_t> v = numbers(f);
        if (tag == 273 || tag == 324) {
            auto c = fields.find(uint16_t(tag == 273 ? 279 : 325));
            if (c == fields.end()) {
                out += "<no counts>";
                continue;
            }
            std::vector<uint64_t> counts = numbers(c->second);
            // Each strip or tile offset is replaced by the bytes it points at: offset 8 with count
            // 2 over bytes AB 01 gives "ab01|".
            for (size_t k = 0; k < v.size(); ++k) out += Hex(slice(v[k], k < counts.size() ? counts[k] : 0)) + "|";
        } else if (tag == 279 || tag == 325 || tag == 514) {
            // Byte counts are written without their type, so SHORT and LONG counts of the same
            // sizes compare equal.
            for (uint64_t x : v) out += std::to_string(x) + ",";
        } else if (tag == 513) {
            auto c = fields.find(514);
            out += Hex(slice(v.at(0), c == fields.end() ? 0 : numbers(c->second).at(0)));
        } else if (tag == 519 || tag == 520 || tag == 521) {
            for (uint64_t at : v) {
                uint64_t length = 64;
                if (tag != 519) {
                    // These tables start with 16 count bytes whose sum is the number of bytes that
                    // follow: counts adding up to 12 make a table of 28.
                    length = 16;
                    for (int k = 0; k < 16; ++k) {
                        uint64_t n = 0;
                        if (!r.file.Number(at + k, 1, n)) r.ok = false;
                        length += n;
                    }
                }
                out += Hex(slice(at, length)) + "|";
            }
        } else if (tag == 330 || tag == 34665 || tag == 34853 || tag == 40965 || Normal(f.type) == 13) {
            for (uint64_t at : v) out += at ? DescribeAt(r, at, depth + 1, seen) : "0";
        } else {
            out += std::to_string(Normal(f.type)) + "=";
            // One-byte types are dumped as hex straight from the file; wider ones are decoded to
            // decimals, which removes the byte order. A SHORT 258 holding 8 becomes "258:3=8,;".
            if (UnitWidth(f.type) == 1) out += Hex(slice(f.at, f.count));
            else
                for (uint64_t x : v) out += std::to_string(x) + ",";
        }
        out += ";";
    }
    return out + "}";
}

}  // namespace

// The first-directory offset stays 0 until SetFirst fills it. The header takes 8 bytes, or 16 in
// BigTIFF.
Builder::Builder(bool little, bool big) : little_(little), big_(big) {
    bytes_ = little ? "II" : "MM";
    Put(big ? 43 : 42, 2);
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
        // For 0x0102 in two bytes, little-endian shifts by 0 then 8 and stores 02 01; big-endian
        // shifts by 8 then 0 and stores 01 02.
        int shift = little_ ? 8 * i : 8 * (width - 1 - i);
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
    if (bytes_.size() % 2) bytes_ += '\0';
    uint64_t at = bytes_.size();
    bytes_ += bytes;
    return at;
}

uint64_t Builder::Directory(std::vector<Value> values, uint64_t next) {
    // The sort is stable, so values that repeat a tag keep the caller's order.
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
        if (e.size() > size_t(inlineWidth)) where[i] = Data(e);
    }
    // The directory's offset can be taken only now, since each Data call above may have lengthened
    // the file.
    if (bytes_.size() % 2) bytes_ += '\0';
    uint64_t at = bytes_.size();
    Put(values.size(), big_ ? 8 : 2);
    for (size_t i = 0; i < values.size(); ++i) {
        const Value& v = values[i];
        Put(v.tag, 2);
        Put(v.type, 2);
        int w = UnitWidth(v.type);
        // A RATIONAL {200, 1} is two numbers but a count of 1. Its 8 bytes go outside the
        // directory in classic TIFF and fit the field in BigTIFF.
        uint64_t count = v.numbers.empty() ? v.bytes.size() : v.numbers.size() / UnitsPerValue(v.type);
        if (w == 0) count = v.bytes.size();
        Put(count, big_ ? 8 : 4);
        // Zero can mean "inline" because the header fills the start of the file, so Data does not
        // return 0.
        if (where[i]) {
            Put(where[i], inlineWidth);
        } else {
            std::string field = encoded[i];
            // Short values sit at the start of the field in both byte orders: a big-endian SHORT 1
            // becomes 00 01 00 00.
            field.resize(size_t(inlineWidth), '\0');
            bytes_ += field;
        }
    }
    Put(next, big_ ? 8 : 4);
    return at;
}

uint64_t Builder::FieldOf(uint64_t directory, uint16_t tag) const {
    tiffread::Directory d;
    // The result is the position of the field itself, ready for Patch, even when the field holds
    // an offset. Zero means an unreadable directory or an absent tag.
    if (!tiffread::File(bytes_).ReadDirectory(directory, d)) return 0;
    for (const tiffread::Entry& e : d.entries)
        if (e.tag == tag) return e.field;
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
Value Bytes(uint16_t tag, uint16_t type, const std::string& bytes) {
    Value x;
    x.tag = tag;
    x.type = type;
    x.bytes = bytes;
    return x;
}

std::vector<Value> GrayPage(uint32_t width, uint32_t length, uint32_t bits, uint64_t strip, uint64_t count) {
    // Rows per strip (278) equals the length, which makes the page a single strip. SHORT keeps 16
    // bits, so dimensions must stay within 65535.
    return {Short(256, {width}), Short(257, {length}),    Short(258, {bits}),      Short(259, {1}),
            Short(262, {1}),     Long(273, {strip}),      Short(277, {1}),         Short(278, {length}),
            Long(279, {count}),  Typed(282, 5, {200, 1}), Typed(283, 5, {200, 1}), Short(296, {2})};
}

std::string Describe(const std::string& file, uint64_t offset) {
    Reader r{tiffread::File(file)};
    if (!r.file.HasHeader()) return "";
    std::set<uint64_t> seen;
    std::string text = DescribeAt(r, offset, 0, seen);
    return r.ok ? text : "";
}

std::vector<uint64_t> Chain(const std::string& file) {
    const tiffread::File f(file);
    std::vector<uint64_t> chain;
    if (!f.HasHeader()) return chain;
    uint64_t at = f.First();
    tiffread::Directory d;
    while (at != 0 && chain.size() < 1000) {
        // The offset is recorded before its directory is read, so an unreadable directory still
        // ends the list. The limit of 1000 stops a chain that loops.
        chain.push_back(at);
        if (!f.ReadDirectory(at, d) || !d.hasLink) break;
        at = d.next;
    }
    return chain;
}

}  // namespace tiffbuild
