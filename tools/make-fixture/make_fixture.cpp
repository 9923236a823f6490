// make-fixture: adds or replaces one tag (such as the capture host's private tag 33535)
// in the first directory of a classic TIFF, so integrators can make test pages.
//
//   make-fixture set FILE TAG (--text TEXT | --file PATH) [--type N]
//   make-fixture get FILE TAG            (raw value bytes to stdout)
//
// `set` appends a rewritten copy of the first directory (old entries and the new one,
// sorted by tag, same next pointer) at the end of the file and points the header at it;
// image data and the other pages are not moved. Type 7 (UNDEFINED) unless --type is given;
// with type 2 (ASCII) a NUL is added when missing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "component/tiff_format.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool ReadAll(const char* path, Bytes& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteAll(const char* path, const Bytes& data) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return (std::fclose(f) == 0) && ok;
}

int Fail(const char* what, const char* detail = "") {
    std::fprintf(stderr, "make-fixture: %s%s\n", what, detail);
    return 1;
}

// Parses the header and the first directory; false when they do not lie in the file.
bool FirstDirectory(const Bytes& b, ByteOrder& order, uint32_t& ifd, uint16_t& count) {
    if (b.size() < 8) return false;
    if (b[0] == 'I' && b[1] == 'I') order = ByteOrder::Little;
    else if (b[0] == 'M' && b[1] == 'M')
        order = ByteOrder::Big;
    else
        return false;
    if (Get16(&b[2], order) != 42) return false;
    ifd = Get32(&b[4], order);
    if (!InFile(ifd, 2, b.size())) return false;
    count = Get16(&b[ifd], order);
    return InFile(ifd + 2u, uint64_t(count) * 12 + 4, b.size());
}

int Usage() {
    std::fprintf(stderr,
                 "usage: make-fixture set FILE TAG (--text TEXT | --file PATH) [--type N]\n"
                 "       make-fixture get FILE TAG\n");
    return 2;
}

// The file and its first directory.
struct Tiff {
    Bytes file;
    ByteOrder order;
    uint32_t ifd;
    uint16_t count;
    const uint8_t* Entry(uint16_t i) const { return &file[ifd + 2 + 12 * i]; }
};

// Writes the tag's value bytes to standard output.
int GetTag(const Tiff& tiff, uint16_t tag) {
    for (uint16_t i = 0; i < tiff.count; ++i) {
        const uint8_t* e = tiff.Entry(i);
        if (Get16(e, tiff.order) != tag) continue;
        uint64_t bytes = uint64_t(Get32(e + 4, tiff.order)) * std::max<uint32_t>(1, TypeSize(Get16(e + 2, tiff.order)));
        if (bytes <= 4) {
            std::fwrite(e + 8, 1, size_t(bytes), stdout);
            return 0;
        }
        uint32_t at = Get32(e + 8, tiff.order);
        if (!InFile(at, bytes, tiff.file.size())) return Fail("value lies outside the file");
        std::fwrite(&tiff.file[at], 1, size_t(bytes), stdout);
        return 0;
    }
    return Fail("tag not in the first directory");
}

// --text, --file and --type of the set command: 0, or the exit status.
int ReadValue(int argc, char** argv, Bytes* value, uint16_t* type) {
    for (int i = 4; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        if (opt == "--text") value->assign(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1]));
        else if (opt == "--file") {
            if (!ReadAll(argv[i + 1], *value)) return Fail("cannot read ", argv[i + 1]);
        } else if (opt == "--type")
            *type = uint16_t(std::atoi(argv[i + 1]));
        else
            return Usage();
    }
    return 0;
}

// The new entry; a value of more than four bytes goes to the end of the file.
Bytes NewEntry(Tiff& tiff, uint16_t tag, uint16_t type, uint32_t unit, const Bytes& value) {
    Bytes entry(12, 0);
    Put16(&entry[0], tag, tiff.order);
    Put16(&entry[2], type, tiff.order);
    Put32(&entry[4], uint32_t(value.size() / unit), tiff.order);
    if (value.size() <= 4) {
        std::copy(value.begin(), value.end(), entry.begin() + 8);
    } else {
        Put32(&entry[8], uint32_t(tiff.file.size()), tiff.order);
        tiff.file.insert(tiff.file.end(), value.begin(), value.end());
        if (tiff.file.size() % 2) tiff.file.push_back(0);
    }
    return entry;
}

// A new first directory at the end of the file: the old entries but `tag`'s,
// and the new one, in tag order.
int SetTag(Tiff& tiff, const char* path, uint16_t tag, uint16_t type, Bytes value) {
    uint32_t unit = TypeSize(type);
    if (unit == 0) return Fail("unknown field type");
    if (type == 2 && (value.empty() || value.back() != 0)) value.push_back(0);
    if (value.size() % unit) return Fail("value length is not a multiple of the type's size");
    if (tiff.file.size() + value.size() + 12u * (tiff.count + 1u) + 16 > 0x7FFFFFFFu) return Fail("file too large");

    std::vector<Bytes> entries;
    for (uint16_t i = 0; i < tiff.count; ++i)
        if (Get16(tiff.Entry(i), tiff.order) != tag) entries.emplace_back(tiff.Entry(i), tiff.Entry(i) + 12);
    uint32_t next = Get32(tiff.Entry(tiff.count), tiff.order);
    if (tiff.file.size() % 2) tiff.file.push_back(0);
    entries.push_back(NewEntry(tiff, tag, type, unit, value));
    const ByteOrder order = tiff.order;
    std::stable_sort(entries.begin(), entries.end(), [order](const Bytes& a, const Bytes& b) {
        return Get16(a.data(), order) < Get16(b.data(), order);
    });
    if (entries.size() > 0xFFFF) return Fail("too many entries");
    Bytes& file = tiff.file;
    uint32_t newIfd = uint32_t(file.size());
    uint8_t word[4];
    Put16(word, uint16_t(entries.size()), order);
    file.insert(file.end(), word, word + 2);
    for (const Bytes& e : entries) file.insert(file.end(), e.begin(), e.end());
    Put32(word, next, order);
    file.insert(file.end(), word, word + 4);
    Put32(&file[4], newIfd, order);
    if (!WriteAll(path, file)) return Fail("cannot write ", path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    std::string op = argv[1];
    const char* path = argv[2];
    char* end = nullptr;
    unsigned long tagValue = std::strtoul(argv[3], &end, 0);
    if (*end != '\0' || tagValue > 0xFFFF) return Fail("bad tag number: ", argv[3]);
    uint16_t tag = uint16_t(tagValue);

    Tiff tiff;
    if (!ReadAll(path, tiff.file)) return Fail("cannot read ", path);
    if (!FirstDirectory(tiff.file, tiff.order, tiff.ifd, tiff.count)) return Fail("not a classic TIFF: ", path);
    if (op == "get") return GetTag(tiff, tag);
    if (op != "set" || argc < 6) return Usage();
    Bytes value;
    uint16_t type = 7;
    if (int status = ReadValue(argc, argv, &value, &type)) return status;
    return SetTag(tiff, path, tag, type, value);
}
