/*
 * Follows a TIFF's chain of directories from the header and records one page for each, with the
 * bytes of its strips or tiles joined in order. The unit tests' reader decodes the numbers; the
 * tag rules are applied here. Each directory passes through the link, its entry values, the
 * dimensions and the pairing of offsets with byte counts, as far as the chosen check asks. The
 * first failure sets the problem text and ends the walk, with the pages found so far left in the
 * output.
 */
#include "tests/fuzz/strict_walk.h"

#include <set>

#include "tests/unit/tiff_reader.h"

namespace fuzzwalk {
namespace {

using tiffread::Entry;

// The values of a SHORT or LONG entry.
bool Values(const tiffread::File& f, const Entry& e, std::vector<uint32_t>* out) {
    // The reader gives 64-bit numbers, but a SHORT or LONG fits 32 bits, so the copy loses
    // nothing. An entry that was never found has type 0 and fails here too.
    std::vector<uint64_t> units;
    if ((e.type != 3 && e.type != 4) || !f.Numbers(e, units)) return false;
    out->assign(units.begin(), units.end());
    return true;
}

}  // namespace

bool WalkTiffFile(const std::string& bytes, bool firstOnly, Check check, std::vector<WalkedPage>* pages,
                  std::string* problem) {
    pages->clear();
    if (bytes.size() < 8) return *problem = "shorter than a header", false;
    // The explicit length keeps the NUL in the four bytes compared; a BigTIFF header matches
    // neither order.
    const bool little = bytes.compare(0, 4, std::string("II*\0", 4)) == 0;
    if (!little && bytes.compare(0, 4, std::string("MM\0*", 4)) != 0) return *problem = "no TIFF header", false;
    const tiffread::File r(bytes);
    uint64_t ifd = r.First();
    std::set<uint64_t> seen;
    if (ifd == 0) return *problem = "no directory", false;
    tiffread::Directory d;
    while (ifd != 0) {
        if (!seen.insert(ifd).second) return *problem = "directory chain loops", false;
        if (seen.size() > 100000) return *problem = "too many directories", false;
        uint64_t count = 0;
        if (!r.Number(ifd, 2, count)) return *problem = "directory beyond the end", false;
        if (count == 0) return *problem = "empty directory", false;
        // Walking the first page alone never follows the link, so a missing one is accepted then.
        if (!r.ReadDirectory(ifd, d) || (!firstOnly && !d.hasLink))
            return *problem = "directory entries beyond the end", false;
        if (check == Check::Chain) {
            WalkedPage link;
            link.directory = uint32_t(ifd);
            pages->push_back(link);
            ifd = d.next;
            continue;
        }
        Entry width{}, length{}, strips{}, stripCounts{}, tiles{}, tileCounts{};
        for (const Entry& e : d.entries) {
            if (!e.known) continue;
            // A value of up to 4 bytes sits in the entry itself and cannot lie outside.
            if (e.bytes > 4 && !r.InFile(e.at, e.bytes)) {
                const bool imageData = e.tag == 273 || e.tag == 279 || e.tag == 324 || e.tag == 325;
                if (check == Check::AsReaders && !imageData) continue;
                return *problem = "entry value beyond the end", false;
            }
            if (e.tag == 256 && !width.type) width = e;
            if (e.tag == 257 && !length.type) length = e;
            if (e.tag == 273 && !strips.type) strips = e;
            if (e.tag == 279 && !stripCounts.type) stripCounts = e;
            if (e.tag == 324 && !tiles.type) tiles = e;
            if (e.tag == 325 && !tileCounts.type) tileCounts = e;
        }
        std::vector<uint32_t> w, l, o, c;
        bool dimensions = Values(r, width, &w) && w.size() == 1 && Values(r, length, &l) && l.size() == 1;
        if ((check == Check::Complete || check == Check::AsReaders) && !dimensions)
            return *problem = "no image width or length", false;
        // Tiles count only without strip offsets; with neither, the lookup below fails.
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
            // Added in 64 bits: offset 0xFFFFFFFF plus count 2 would wrap to 1 in 32 bits and
            // pass.
            if (uint64_t(o[i]) + c[i] > r.Bytes().size()) return *problem = "image data beyond the end", false;
            page.imageData.append(bytes, o[i], c[i]);
        }
        pages->push_back(page);
        if (firstOnly) break;
        ifd = d.next;
    }
    return true;
}

}  // namespace fuzzwalk
