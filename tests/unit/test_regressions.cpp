// Inputs that the fuzz targets found to break a documented behaviour, each kept
// as the smallest case that shows it. Some only fail under the sanitizers
// (native-asan preset), where undefined behaviour stops the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "component/multitiff.h"
#include "component/tiff_walk.h"
#include "tests/unit/le_bytes.h"

namespace {


struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

// A little-endian TIFF: 4 bytes of image data at offset 8, then one directory.
std::string OnePage(const std::vector<Entry>& entries) {
    std::string s("II*\0", 4);
    Put32(s, 12);
    s += std::string("\xF0\x0F\xAA\x55", 4);
    Put16(s, uint32_t(entries.size()));
    for (const Entry& e : entries) {
        Put16(s, e.tag);
        Put16(s, e.type);
        Put32(s, e.count);
        Put32(s, e.value);
    }
    Put32(s, 0);
    return s;
}

// Entries of a 16 by 2 bilevel page whose one strip is the 4 bytes at offset 8.
std::vector<Entry> PageEntries() {
    return {{256, 3, 1, 16}, {257, 3, 1, 2}, {258, 3, 1, 1}, {259, 3, 1, 1}, {262, 3, 1, 0},
            {273, 4, 1, 8},  {277, 3, 1, 1}, {278, 3, 1, 2}, {279, 4, 1, 4}};
}

struct TempFolder {
    std::string path;
    TempFolder() {
        char pattern[] = "/tmp/salvenor-regress-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() {
        std::string command = "rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    std::string Write(const char* name, const std::string& bytes) const {
        std::string file = path + "/" + name;
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return file;
    }
};

// A page whose directory lacks ImageWidth and ImageLength holds no image: the
// document would get a page that TIFF readers refuse.
TEST(Regressions, ComponentRefusesAPageWithoutItsDimensions) {
    TempFolder folder;
    std::vector<Entry> entries = PageEntries();
    entries.erase(entries.begin(), entries.begin() + 2);  // 256 and 257
    std::string page = folder.Write("page.tif", OnePage(entries));
    std::string document = folder.path + "/doc.tif";
    EXPECT_LT(StartMultiTiff(document.c_str(), page.c_str()), 0);
    std::string good = folder.Write("good.tif", OnePage(PageEntries()));
    ASSERT_GE(StartMultiTiff(document.c_str(), good.c_str()), 0);
    EXPECT_LT(AppendMultiTiff(document.c_str(), page.c_str()), 0);
    EXPECT_EQ(CountTiffPages(document.c_str()), 1);
}

// An empty strip may name any offset; copying its nothing must not form a
// pointer beyond the page file (undefined behaviour, seen under UBSan).
TEST(Regressions, ComponentCopiesAnEmptyStripThatPointsPastTheFile) {
    TempFolder folder;
    std::vector<Entry> entries = PageEntries();
    // Two strips, the second empty and far past the end; their offsets and
    // counts follow the directory.
    const uint32_t offsetsAt = uint32_t(12 + 2 + 12 * entries.size() + 4);
    entries[5] = {273, 4, 2, offsetsAt};
    entries[8] = {279, 4, 2, offsetsAt + 8};
    std::string bytes = OnePage(entries);
    Put32(bytes, 8);
    Put32(bytes, 0x70000000);
    Put32(bytes, 4);
    Put32(bytes, 0);
    std::string page = folder.Write("page.tif", bytes);
    std::string document = folder.path + "/doc.tif";
    if (StartMultiTiff(document.c_str(), page.c_str()) >= 0) {
        EXPECT_EQ(CountTiffPages(document.c_str()), 1);
    }
}

// An entry with no values has nothing to copy into its value field; copying
// from an empty buffer's null data pointer is undefined (clang's UBSan in the
// fuzz build reports it; gcc's does not).
TEST(Regressions, ComponentCopiesAnEntryWithoutValues) {
    TempFolder folder;
    std::vector<Entry> entries = PageEntries();
    entries.push_back({305, 2, 0, 0});  // Software, ASCII, no characters
    std::string page = folder.Write("page.tif", OnePage(entries));
    std::string document = folder.path + "/doc.tif";
    ASSERT_GE(StartMultiTiff(document.c_str(), page.c_str()), 0);
    EXPECT_EQ(CountTiffPages(document.c_str()), 1);
}

// A document not made by the component, with the component's note magic at
// offset 8 but a directory of its chain lying over the note's bytes: the
// append walks the chain, links the page, and then rewrites the note over that
// directory, so the document that it reports as extended no longer walks.
TEST(Regressions, ComponentNeverWritesItsNoteOverADirectory) {
    TempFolder folder;
    std::string good = folder.Write("good.tif", OnePage(PageEntries()));
    // The smallest such document found by the fuzzer, verbatim: a chain of
    // 26 -> 94 -> 16, with "MTIFLAST" at 8 and a note that does not match the size.
    const unsigned char found[] = {
        0x49, 0x49, 0x2a, 0x00, 0x1a, 0x00, 0x00, 0x00, 0x4d, 0x54, 0x49, 0x46, 0x4c, 0x41, 0x53, 0x54, 0x01, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x81, 0x7e, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x08, 0x00, 0x00, 0x00, 0x01, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x01,
        0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03,
        0x00, 0x01, 0x00, 0x00, 0x81, 0x7e, 0x09, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00,
        0x00, 0x00, 0x01, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x01, 0x03, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x01,
        0x04, 0x00, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x5e, 0x00, 0x00, 0x00};
    std::string document = folder.Write("doc.tif", std::string(reinterpret_cast<const char*>(found), sizeof found));
    if (AppendMultiTiff(document.c_str(), good.c_str()) >= 0) {
        // Every directory of the chain is still whole, and the chain ends in the new page.
        FILE* f = std::fopen(document.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string after;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) after.append(chunk, n);
        std::fclose(f);
        auto u16 = [&](size_t at) { return uint32_t(uint8_t(after[at]) | uint8_t(after[at + 1]) << 8); };
        auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        uint32_t offset = u32(4), last = 0;
        for (int hops = 0; offset != 0 && hops < 10; ++hops) {
            ASSERT_LE(uint64_t(offset) + 2, after.size());
            uint32_t count = u16(offset);
            ASSERT_LE(uint64_t(offset) + 2 + 12ull * count + 4, after.size()) << "directory at " << offset;
            last = offset;
            offset = u32(offset + 2 + 12 * count);
        }
        EXPECT_EQ(offset, 0u);
        EXPECT_GT(last, sizeof found);  // the new page's directory lies past the old end
    }
}

// A document made elsewhere whose one strip (offset 8, 115 bytes) runs over its own
// directory's link: rewriting the link would change the page's image data, so the
// append must refuse and leave the document as it was.
TEST(Regressions, ComponentNeverRewritesALinkThatImageDataCovers) {
    TempFolder folder;
    std::string good = folder.Write("good.tif", OnePage(PageEntries()));
    std::vector<Entry> entries = PageEntries();
    for (Entry& e : entries)
        if (e.tag == 279) e.value = 115;
    std::string bytes = OnePage(entries);
    ASSERT_EQ(bytes.size(), 126u);  // the link is bytes 122 to 125, inside the strip
    std::string document = folder.Write("doc.tif", bytes);
    EXPECT_LT(AppendMultiTiff(document.c_str(), good.c_str()), 0);
    FILE* f = std::fopen(document.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string after(200, '\0');
    after.resize(std::fread(&after[0], 1, after.size(), f));
    std::fclose(f);
    EXPECT_EQ(after, bytes);

    // A strip that ends right before the link is fine.
    for (Entry& e : entries)
        if (e.tag == 279) e.value = 114;
    document = folder.Write("doc2.tif", OnePage(entries));
    EXPECT_GE(AppendMultiTiff(document.c_str(), good.c_str()), 0);
    EXPECT_EQ(CountTiffPages(document.c_str()), 2);
}

}  // namespace
