/*
 * Checks a TIFF file held in memory against the rules for one level of strictness and collects
 * what each directory describes, stopping at the first broken rule. WalkTiffFile reads the header,
 * follows the links from directory to directory, keeps the entries that it needs, turns them into
 * numbers with Values and joins the strips or tiles of a page. Reader does no range checks, which
 * leaves them to the walk. Pages gathered before a failure stay in the output.
 */
#include "tests/fuzz/strict_walk.h"

#include <set>

namespace fuzzwalk {
namespace {

// Reads numbers in the file's byte order. It holds a reference, so the string must outlive it, and
// the caller must know that the bytes lie inside the file.
struct Reader {
    const std::string& bytes;
    bool little;
    uint64_t size() const { return bytes.size(); }
    uint32_t u16(uint64_t at) const {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        return little ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] << 8 | p[1]);
    }
    uint32_t u32(uint64_t at) const {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        // Each byte is widened before its shift, because p[3] << 24 as an int would overflow from
        // 0x80 up.
        return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                      : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
};

uint32_t TypeSize(uint32_t type) {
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

// Type 0 in a zeroed Entry means that the tag was not seen; a kept entry can't have it, as
// TypeSize gives 0 for it and the walk skips it.
struct Entry {
    uint32_t type, count;
    uint64_t valueAt;  // where the value bytes lie (inside the entry when they fit)
};

// Takes types 3 and 4 only, so an entry that was not seen fails here too. A count of zero succeeds
// with an empty list.
bool Values(const Reader& r, const Entry& e, std::vector<uint32_t>* out) {
    if (e.type != 3 && e.type != 4) return false;
    out->clear();
    for (uint32_t i = 0; i < e.count; ++i)
        out->push_back(e.type == 3 ? r.u16(e.valueAt + 2ull * i) : r.u32(e.valueAt + 4ull * i));
    return true;
}

}  // namespace

bool WalkTiffFile(const std::string& bytes, bool firstOnly, Check check, std::vector<WalkedPage>* pages,
                  std::string* problem) {
    pages->clear();
    if (bytes.size() < 8) return *problem = "shorter than a header", false;
    // The length is given because a plain literal would end at its NUL.
    bool little = bytes.compare(0, 4, std::string("II*\0", 4)) == 0;
    if (!little && bytes.compare(0, 4, std::string("MM\0*", 4)) != 0) return *problem = "no TIFF header", false;
    Reader r{bytes, little};
    // Held in 64 bits so that adding the size of the entries can't wrap.
    uint64_t ifd = r.u32(4);
    std::set<uint64_t> seen;
    if (ifd == 0) return *problem = "no directory", false;
    while (ifd != 0) {
        // An offset met twice means a loop, which would otherwise never end.
        if (!seen.insert(ifd).second) return *problem = "directory chain loops", false;
        if (seen.size() > 100000) return *problem = "too many directories", false;
        if (ifd + 2 > r.size()) return *problem = "directory beyond the end", false;
        uint32_t count = r.u16(ifd);
        if (count == 0) return *problem = "empty directory", false;
        if (ifd + 2 + 12ull * count + (firstOnly ? 0 : 4) > r.size())
            return *problem = "directory entries beyond the end", false;
        if (check == Check::Chain) {
            WalkedPage link;
            link.directory = uint32_t(ifd);
            pages->push_back(link);
            ifd = r.u32(ifd + 2 + 12ull * count);
            continue;
        }
        Entry width{}, length{}, strips{}, stripCounts{}, tiles{}, tileCounts{};
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t at = ifd + 2 + 12ull * i;
            uint32_t tag = r.u16(at);
            Entry e{r.u16(at + 2), r.u32(at + 4), at + 8};
            if (TypeSize(e.type) == 0) continue;
            // In 32 bits, type 12 with a count of 0x20000000 would wrap to 0 and pass for a value
            // inside the entry.
            uint64_t valueSize = uint64_t(TypeSize(e.type)) * e.count;
            if (valueSize > 4) {
                e.valueAt = r.u32(at + 8);
                if (e.valueAt + valueSize > r.size()) {
                    // These are the tags of the strip and tile lists below; without them a page
                    // has no image data, so AsReaders fails on them too.
                    const bool imageData = tag == 273 || tag == 279 || tag == 324 || tag == 325;
                    if (check == Check::AsReaders && !imageData) continue;
                    return *problem = "entry value beyond the end", false;
                }
            }
            // An entry skipped above leaves its slot free for a later repeat of the tag.
            if (tag == 256 && !width.type) width = e;
            if (tag == 257 && !length.type) length = e;
            if (tag == 273 && !strips.type) strips = e;
            if (tag == 279 && !stripCounts.type) stripCounts = e;
            if (tag == 324 && !tiles.type) tiles = e;
            if (tag == 325 && !tileCounts.type) tileCounts = e;
        }
        std::vector<uint32_t> w, l, o, c;
        bool dimensions = Values(r, width, &w) && w.size() == 1 && Values(r, length, &l) && l.size() == 1;
        if ((check == Check::Complete || check == Check::AsReaders) && !dimensions)
            return *problem = "no image width or length", false;
        // Strips win when both are present. With neither, the empty tile entry fails in Values
        // below.
        const bool tiled = !strips.type;
        const Entry& offsets = tiled ? tiles : strips;
        const Entry& counts = tiled ? tileCounts : stripCounts;
        if (offsets.type && !counts.type) return *problem = "no byte counts", false;
        if (!Values(r, offsets, &o) || !Values(r, counts, &c) || o.empty() || o.size() != c.size())
            return *problem = tiled ? "tile offsets and counts disagree" : "strip offsets and counts disagree", false;
        WalkedPage page;
        page.directory = uint32_t(ifd);
        page.width = dimensions ? w[0] : 0;
        page.length = dimensions ? l[0] : 0;
        for (size_t i = 0; i < o.size(); ++i) {
            if (c[i] == 0) continue;  // an empty block may point anywhere
            if (uint64_t(o[i]) + c[i] > r.size()) return *problem = "image data beyond the end", false;
            page.imageData.append(bytes, o[i], c[i]);
        }
        pages->push_back(page);
        // Leaves before the link is read, as its four bytes were not in the range check above.
        if (firstOnly) break;
        ifd = r.u32(ifd + 2 + 12ull * count);
    }
    return true;
}

}  // namespace fuzzwalk
