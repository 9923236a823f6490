// Page kinds that the appender keeps whole (directories that the page points at, both byte
// orders, BigTIFF, pages without byte counts, pages past 256 MB) and the ones it refuses,
// checked against a reader of the tests' own that compares pages by content.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "component/multitiff.h"
#include "component/tiff_page.h"
#include "component/tiff_plan.h"
#include "component/tiff_walk.h"
#include "tests/unit/test_files.h"
#include "tests/unit/tiff_builder.h"

namespace fs = std::filesystem;
using namespace tiffbuild;

namespace {

const fs::path kFixtures = fs::path(SALVENOR_SOURCE_DIR) / "tests" / "fixtures";

using testfiles::ReadBytes;
using testfiles::WriteBytes;

std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + seed * 13 + (i >> 3)) & 0xFF);
    return s;
}

// Bytes as the test's reader shows them.
std::string HexOf(const std::string& bytes) {
    std::string hex;
    char two[3];
    for (unsigned char ch : bytes) std::snprintf(two, sizeof two, "%02x", ch), hex += two;
    return hex;
}

// A Huffman table: 16 counts that add up to `values`, then the values.
std::string HuffmanTable(int values, int seed) {
    std::string t(16, '\0');
    t[1] = char(values / 2);
    t[2] = char(values - values / 2);
    return t + Pattern(size_t(values), seed);
}

// A page with a strip, a JPEG interchange stream, old-style JPEG tables, a SubIFD with a
// strip of its own, an EXIF directory holding an interoperability directory, and a GPS one.
std::string PageWithPointers(bool little, bool big) {
    Builder b(little, big);
    const uint16_t longType = big ? 16 : 4, ifdType = big ? 18 : 13;
    uint64_t strip = b.Data(Pattern(64, 1));
    uint64_t subStrip = b.Data(Pattern(16, 2));
    uint64_t stream = b.Data(Pattern(100, 3));
    uint64_t q = b.Data(Pattern(64, 4));
    uint64_t dc = b.Data(HuffmanTable(12, 5));
    uint64_t ac = b.Data(HuffmanTable(162, 6));
    uint64_t interop = b.Directory({Bytes(1, 2, std::string("R98\0", 4)), Bytes(2, 7, "0100")});
    uint64_t exif = b.Directory({Bytes(36864, 7, "0230"), Typed(33434, 5, {1, 250}), Typed(40965, longType, {interop}),
                                 Bytes(37510, 7, "a user comment that is out of line")});
    uint64_t gps = b.Directory({Bytes(0, 1, std::string("\2\3\0\0", 4)), Typed(2, 5, {50, 1, 30, 1, 1234, 100})});
    std::vector<Value> sub = GrayPage(4, 4, 8, subStrip, 16);
    sub[5] = Typed(273, longType, {subStrip});
    uint64_t subIfd = b.Directory(sub);
    std::vector<Value> page = GrayPage(8, 8, 8, strip, 64);
    page[5] = Typed(273, longType, {strip});
    page.push_back(Typed(330, ifdType, {subIfd}));
    page.push_back(Long(34665, {exif}));
    page.push_back(Long(34853, {gps}));
    page.push_back(Long(513, {stream}));
    page.push_back(Long(514, {100}));
    page.push_back(Long(519, {q}));
    page.push_back(Long(520, {dc}));
    page.push_back(Long(521, {ac}));
    page.push_back(Bytes(305, 2, std::string("hand made\0", 10)));
    page.push_back(Bytes(270, 2, std::string("page\0", 5)));  // odd: what follows it must be moved on a byte
    b.SetFirst(b.Directory(page));
    return b.Bytes();
}

// Where the directories of `file` and their out-of-line values start, with the tag for
// each value (0 for a directory itself), the main chain and every directory it points at.
std::vector<std::pair<uint16_t, uint64_t>> Placements(const std::string& file) {
    std::vector<std::pair<uint16_t, uint64_t>> out;
    const bool little = file[0] == 'I';
    auto num = [&](uint64_t at, int width) {
        uint64_t v = 0;
        for (int i = 0; i < width; ++i) v = v << 8 | uint8_t(file.at(size_t(at + (little ? width - 1 - i : i))));
        return v;
    };
    const int unit[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    std::vector<uint64_t> todo = Chain(file);
    for (size_t k = 0; k < todo.size() && k < 1000; ++k) {
        const uint64_t at = todo[k];
        out.push_back({0, at});
        const uint64_t n = num(at, 2);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t e = at + 2 + 12 * i;
            const uint16_t tag = uint16_t(num(e, 2)), type = uint16_t(num(e + 2, 2));
            const uint64_t count = num(e + 4, 4);
            if (type == 0 || type > 13) continue;
            const bool pointer = tag == 330 || tag == 34665 || tag == 34853 || tag == 40965 || type == 13;
            if (count * unit[type] > 4) out.push_back({tag, num(e + 8, 4)});
            for (uint64_t v = 0; pointer && v < count; ++v) {
                const uint64_t to = count * unit[type] > 4 ? num(num(e + 8, 4) + 4 * v, 4) : num(e + 8, 4);
                if (to) todo.push_back(to);
            }
        }
    }
    return out;
}

class PageKinds : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testfiles::FreshTestFolder("page_kinds");
        doc_ = (dir_ / "00000001.TIF").string();
        page_ = (dir_ / "page.tif").string();
        good_ = (kFixtures / "good_le.tif").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The page's first directory, described, as the document's `index`-th page holds it.
    std::string DocumentPage(size_t index) {
        std::string doc = ReadBytes(doc_);
        std::vector<uint64_t> chain = Chain(doc);
        return index < chain.size() ? Describe(doc, chain[index]) : "<no such page>";
    }
    fs::path dir_;
    std::string doc_, page_, good_;
};

TEST_F(PageKinds, EverythingAPagePointsAtGoesWithIt) {
    struct Case {
        const char* what;
        bool little, big;
    };
    const Case cases[] = {
        {"little-endian", true, false},
        {"big-endian", false, false},
        {"BigTIFF, little-endian", true, true},
        {"BigTIFF, big-endian", false, true},
    };
    // Every directory and out-of-line value at an even offset, as the format asks.
    auto expectEven = [&](const char* what) {
        for (const auto& [tag, at] : Placements(ReadBytes(doc_)))
            EXPECT_EQ(at % 2, 0u) << what << ": " << (tag ? "the value of tag " : "a directory ") << tag << " at "
                                  << at;
    };
    for (const Case& c : cases) {
        const std::string source = PageWithPointers(c.little, c.big);
        WriteBytes(page_, source);
        const std::string expected = Describe(source, Chain(source).at(0));
        ASSERT_NE(expected.find("523938"), std::string::npos) << c.what << ": the test's reader sees R98";
        // As the first page, then after a page of the other kind, then once more.
        ASSERT_GE(StartMultiTiff(doc_.c_str(), page_.c_str()), 0) << c.what;
        EXPECT_EQ(ReadBytes(doc_).substr(0, 2), c.little ? "II" : "MM") << c.what;
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), good_.c_str()), 0) << c.what;
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), page_.c_str()), 0) << c.what;
        EXPECT_EQ(DocumentPage(0), expected) << c.what << ": as the first page";
        EXPECT_EQ(DocumentPage(2), expected) << c.what << ": as a later page";
        EXPECT_EQ(CountTiffPages(doc_.c_str()), 3) << c.what;
        expectEven(c.what);
        // And appended to a document of the other byte order.
        ASSERT_GE(
            StartMultiTiff(doc_.c_str(), (kFixtures / (c.little ? "big_endian.tif" : "good_le.tif")).string().c_str()),
            0);
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), page_.c_str()), 0) << c.what;
        EXPECT_EQ(DocumentPage(1), expected) << c.what << ": in the other byte order";
        expectEven(c.what);
    }
}

TEST_F(PageKinds, BrokenPointersAreRefusedOrLeftOut) {
    // Each case edits the page made by PageWithPointers (little-endian, classic).
    struct Case {
        const char* what;
        std::function<void(std::string&)> edit;
        bool taken;
        std::string present;  // when taken: in the page's description, and what is not
        std::string absent;
        std::string once = {}, never = {};  // when not empty: bytes the document holds once, and not at all
        bool otherOrder = false;            // appended to a big-endian document, so the page is turned
    };
    const std::string base = PageWithPointers(true, false);
    const uint64_t page = Chain(base).at(0);
    Builder finder(true);
    auto fieldOf = [&](const std::string& file, uint64_t directory, uint16_t tag) -> uint64_t {
        // The same walk as the builder's, over the finished bytes.
        uint16_t n = uint16_t(uint8_t(file[directory]) | uint8_t(file[directory + 1]) << 8);
        for (uint16_t i = 0; i < n; ++i) {
            size_t e = directory + 2 + 12 * i;
            if ((uint8_t(file[e]) | uint8_t(file[e + 1]) << 8) == tag) return e + 8;
        }
        return 0;
    };
    auto get32 = [](const std::string& f, uint64_t at) {
        return uint32_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8 | uint8_t(f[at + 2]) << 16 |
                        uint32_t(uint8_t(f[at + 3])) << 24);
    };
    auto set32 = [](std::string& f, uint64_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = char(v >> (8 * i));
    };
    const uint64_t exif = get32(base, fieldOf(base, page, 34665));
    const uint64_t sub = get32(base, fieldOf(base, page, 330));
    const uint64_t interop = get32(base, fieldOf(base, exif, 40965));
    // The page's SubIFDs entry made to hold `subs`, its array at the end of the file.
    auto subIfds = [&](std::string& f, std::vector<uint32_t> subs) {
        if (f.size() % 2) f += '\0';
        const uint64_t field = fieldOf(f, page, 330);
        set32(f, field - 4, uint32_t(subs.size()));
        set32(f, field, uint32_t(f.size()));
        for (uint32_t at : subs) f += std::string(4, '\0'), set32(f, f.size() - 4, at);
    };
    const Case cases[] = {
        {"the EXIF directory's interoperability pointer names the page",
         [&](std::string& f) { set32(f, fieldOf(f, exif, 40965), uint32_t(page)); }, false, "", ""},
        {"the interoperability pointer names its own EXIF directory",
         [&](std::string& f) { set32(f, fieldOf(f, exif, 40965), uint32_t(exif)); }, false, "", ""},
        {"the GPS pointer names the EXIF directory",
         [&](std::string& f) { set32(f, fieldOf(f, page, 34853), uint32_t(exif)); }, false, "", ""},
        {"the EXIF pointer names the SubIFD", [&](std::string& f) { set32(f, fieldOf(f, page, 34665), uint32_t(sub)); },
         false, "", ""},
        {"the GPS directory starts inside the EXIF directory's entries",
         [&](std::string& f) {
             // The inline value of the EXIF's second entry (36864) made to read as a count
             // of 1, so the GPS pointer names a readable directory of one entry.
             f[exif + 2 + 12 + 8 + 2] = 1;
             f[exif + 2 + 12 + 8 + 3] = 0;
             set32(f, fieldOf(f, page, 34853), uint32_t(exif + 2 + 12 + 8 + 2));
         },
         false, "", ""},
        {"a JPEG table past the end of the file",
         [&](std::string& f) { set32(f, fieldOf(f, page, 520), uint32_t(f.size() - 8)); }, false, "", ""},
        {"the SubIFD's strip past the end of the file",
         [&](std::string& f) { set32(f, fieldOf(f, sub, 273), uint32_t(f.size())); }, true, "34665:{", "330:"},
        {"the interoperability pointer past the end of the file",
         [&](std::string& f) { set32(f, fieldOf(f, exif, 40965), uint32_t(f.size() + 100)); }, true, "34665:{",
         "40965:"},
        {"an EXIF pointer of 0", [&](std::string& f) { set32(f, fieldOf(f, page, 34665), 0); }, true, "34665:0;",
         "34665:{"},
        {"the page's strip count reaches one byte past the end of the file",
         [&](std::string& f) {
             set32(f, fieldOf(f, page, 279), uint32_t(f.size() + 1 - get32(f, fieldOf(f, page, 273))));
         },
         false, "", ""},
        {"the JPEG interchange stream ends exactly at the end of the file",
         [&](std::string& f) {
             set32(f, fieldOf(f, page, 513), uint32_t(f.size()));
             f += Pattern(100, 3);
         },
         true, "513:" + HexOf(Pattern(100, 3)) + ";", "<past the end>"},
        {"a SubIFDs entry of a good directory and a pointer past the end of the file",
         [&](std::string& f) {
             subIfds(f, {uint32_t(sub), uint32_t(f.size() + 1000)});
         },
         true, "330:" + Describe(base, sub) + ";", "<past the end>", Pattern(16, 2)},
        {"a SubIFDs entry of a good directory and one whose second strip lies past the end",
         [&](std::string& f) {
             if (f.size() % 2) f += '\0';
             const uint32_t strip = uint32_t(f.size());
             f += Pattern(8, 9);
             const uint32_t offsets = uint32_t(f.size()), counts = offsets + 8;
             f += std::string(16, '\0');
             set32(f, offsets, strip);
             set32(f, offsets + 4, uint32_t(f.size() + 5000));
             set32(f, counts, 8);
             set32(f, counts + 4, 8);
             const uint32_t bad = uint32_t(f.size());
             const uint32_t entries[][4] = {{256, 3, 1, 4}, {257, 3, 1, 4}, {258, 3, 1, 8},
                                            {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 2, offsets},
                                            {277, 3, 1, 1}, {278, 3, 1, 2}, {279, 4, 2, counts}};
             f += std::string(2 + 12 * 9 + 4, '\0');
             f[bad] = 9;
             for (int i = 0; i < 9; ++i) {
                 const size_t e = bad + 2 + 12 * i;
                 f[e] = char(entries[i][0]), f[e + 1] = char(entries[i][0] >> 8), f[e + 2] = char(entries[i][1]);
                 set32(f, e + 4, entries[i][2]);
                 set32(f, e + 8, entries[i][3]);
             }
             subIfds(f, {uint32_t(sub), bad});
         },
         true, "330:" + Describe(base, sub) + ";", "<past the end>", Pattern(16, 2), Pattern(8, 9)},
        {"the SubIFD's strip compressed, without byte counts",
         [&](std::string& f) {
             set32(f, fieldOf(f, sub, 259), 5);
             const uint64_t counts = fieldOf(f, sub, 279) - 8;
             f[counts] = char(0xE8), f[counts + 1] = char(0xFD);  // the tag made 65000
         },
         true, "34665:{", "330:"},
        {"an interoperability directory of entries of unknown types only: left out, not written empty",
         [&](std::string& f) {
             for (uint16_t tag : {1, 2}) {
                 const uint64_t type = fieldOf(f, interop, tag) - 6;
                 f[type] = 99, f[type + 1] = 0;
             }
         },
         true, "36864:7=30323330", "40965:"},
        {"a quantisation table (519) past the end of the file",
         [&](std::string& f) { set32(f, fieldOf(f, page, 519), uint32_t(f.size() - 8)); }, false, "", ""},
        {"the quantisation tables' offsets (519) past the end of the file",
         [&](std::string& f) {
             set32(f, fieldOf(f, page, 519) - 4, 2);
             set32(f, fieldOf(f, page, 519), uint32_t(f.size() - 4));
         },
         false, "", ""},
        {"a JPEG table of the SubIFD past the end of the file: the SubIFD is left out",
         [&](std::string& f) {
             // The SubIFD's last entry (296, ResolutionUnit) made a DC table pointer.
             const uint64_t entry = fieldOf(f, sub, 296) - 8;
             f[entry] = char(520 & 0xFF), f[entry + 1] = char(520 >> 8), f[entry + 2] = 4;
             set32(f, entry + 8, uint32_t(f.size() + 100));
         },
         true,
         "34665:{",
         "330:",
         {},
         Pattern(16, 2)},
        {"the EXIF pointer names the page's own link field",
         [&](std::string& f) {
             const uint32_t entries = uint8_t(f[page]) | uint8_t(f[page + 1]) << 8;
             set32(f, fieldOf(f, page, 34665), uint32_t(page + 2 + 12 * entries));
         },
         false, "", ""},
        {"an interoperability pointer of count 0 is kept as it stands",
         [&](std::string& f) { set32(f, fieldOf(f, exif, 40965) - 4, 0); }, true, "40965:;}", "523938"},
        {"a SubIFDs entry of count 0 is kept as it stands",
         [&](std::string& f) { set32(f, fieldOf(f, page, 330) - 4, 0); },
         true,
         "330:;",
         "330:{",
         {},
         Pattern(16, 2)},
        {"an EXIF entry of count 0 is kept as it stands",
         [&](std::string& f) { set32(f, fieldOf(f, page, 34665) - 4, 0); }, true, "34665:;", "36864:"},
        {"a SubIFD of 16-bit LZW samples whose strip lies past the end, in a document of the other byte order",
         [&](std::string& f) {
             f[fieldOf(f, sub, 258)] = 16;
             f[fieldOf(f, sub, 259)] = 5;
             set32(f, fieldOf(f, sub, 273), uint32_t(f.size()));
         },
         true,
         "34665:{",
         "330:",
         {},
         Pattern(16, 2),
         true},
        {"an EXIF value past the end of the file: that entry alone is left out",
         [&](std::string& f) { set32(f, fieldOf(f, exif, 37510) - 4, uint32_t(f.size())); }, true, "36864:7=30323330",
         "37510:"},
    };
    for (const Case& c : cases) {
        std::string edited = base;
        c.edit(edited);
        WriteBytes(page_, edited);
        const std::string first = c.otherOrder ? (kFixtures / "big_endian.tif").string() : good_;
        ASSERT_GE(StartMultiTiff(doc_.c_str(), first.c_str()), 0);
        const std::string before = ReadBytes(doc_);
        const int32_t appended = AppendMultiTiff(doc_.c_str(), page_.c_str());
        if (!c.taken) {
            EXPECT_EQ(appended, kTiffPageInvalid) << c.what;
            EXPECT_TRUE(ReadBytes(doc_) == before) << c.what;
            EXPECT_EQ(StartMultiTiff(doc_.c_str(), page_.c_str()), kTiffPageInvalid) << c.what;
            EXPECT_TRUE(ReadBytes(doc_) == before) << c.what;
            continue;
        }
        // A pointer to what cannot be read is left out with what it points at; the
        // rest of the page is kept.
        ASSERT_GE(appended, 0) << c.what;
        std::string kept = DocumentPage(1);
        EXPECT_NE(kept.find(c.present), std::string::npos) << c.what << ": " << kept;
        EXPECT_EQ(kept.find(c.absent), std::string::npos) << c.what << ": " << kept;
        EXPECT_NE(kept.find("305:2=68616e64206d61646500"), std::string::npos) << c.what;
        EXPECT_EQ(CountTiffPages(doc_.c_str()), 2) << c.what;
        const std::string doc = ReadBytes(doc_);
        auto times = [&](const std::string& bytes) {
            size_t n = 0;
            for (size_t at = doc.find(bytes); at != std::string::npos; at = doc.find(bytes, at + 1)) ++n;
            return n;
        };
        if (!c.once.empty()) {
            EXPECT_EQ(times(c.once), 1u) << c.what;
        }
        if (!c.never.empty()) {
            EXPECT_EQ(times(c.never), 0u) << c.what;
        }
    }
}

// A SubIFDs entry may name the first of a chain of children, linked as pages are: the chain
// goes with it. A link that cannot be followed ends the copy's chain there.
TEST_F(PageKinds, AChainOfSubIfdsGoesWithThePage) {
    enum Next { Readable, ListedToo, PastTheEnd, ThePage };
    struct Case {
        const char* what;
        Next next;
        int32_t result;
    };
    const Case cases[] = {
        {"a second child linked to the first", Readable, kTiffOk},
        {"a second child linked to the first and named by the entry too", ListedToo, kTiffOk},
        {"a link past the end of the file", PastTheEnd, kTiffOk},
        {"a link back to the page", ThePage, kTiffPageInvalid},
    };
    for (const Case& c : cases) {
        Builder b(true);
        const std::string secondData = Pattern(24, 55);
        const uint64_t strip = b.Data(Pattern(64, 1)), firstStrip = b.Data(Pattern(16, 44));
        const uint64_t secondStrip = b.Data(secondData);
        const uint64_t second = b.Directory(GrayPage(4, 6, 8, secondStrip, 24));
        const bool linked = c.next == Readable || c.next == ListedToo;
        const uint64_t first = b.Directory(GrayPage(4, 4, 8, firstStrip, 16), linked ? second : 1u << 30);
        std::vector<Value> v = GrayPage(8, 8, 8, strip, 64);
        v.push_back(
            Typed(330, 13, c.next == ListedToo ? std::vector<uint64_t>{first, second} : std::vector<uint64_t>{first}));
        const uint64_t ifd = b.Directory(v);
        b.SetFirst(ifd);
        if (c.next == ThePage) b.Patch(first + 2 + 12 * 12, ifd, 4);
        WriteBytes(page_, b.Bytes());
        ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
        const std::string before = ReadBytes(doc_);
        const TiffOutcome appended = AppendMultiTiffWithReason(doc_.c_str(), page_.c_str());
        ASSERT_EQ(appended.result, c.result) << c.what << ": " << TiffCheckName(appended.check);
        if (c.result != kTiffOk) {
            EXPECT_EQ(appended.check, TiffCheck::Loop) << c.what;
            EXPECT_TRUE(ReadBytes(doc_) == before) << c.what;
            continue;
        }
        const std::string doc = ReadBytes(doc_);
        auto u16 = [&](size_t i) { return uint32_t(uint8_t(doc[i]) | uint8_t(doc[i + 1]) << 8); };
        auto u32 = [&](size_t i) { return u16(i) | u16(i + 2) << 16; };
        const uint64_t page = Chain(doc).at(1);
        uint32_t copy = 0, listed = 0;
        for (uint32_t i = 0; i < u16(page); ++i) {
            const size_t e = page + 2 + 12 * i;
            if (u16(e) != 330) continue;
            copy = u32(e + 4) == 1 ? u32(e + 8) : u32(u32(e + 8));
            listed = u32(e + 4) == 1 ? 0 : u32(u32(e + 8) + 4);
        }
        ASSERT_NE(copy, 0u) << c.what;
        EXPECT_EQ(Describe(doc, copy), Describe(b.Bytes(), first)) << c.what;
        const uint32_t link = u32(copy + 2 + 12 * u16(copy));
        if (c.next == PastTheEnd) {
            EXPECT_EQ(link, 0u) << c.what;
            continue;
        }
        ASSERT_NE(link, 0u) << c.what;
        EXPECT_EQ(Describe(doc, link), Describe(b.Bytes(), second)) << c.what;
        // The second child's strip is in the document once, however the child is reached.
        const size_t at = doc.find(secondData);
        EXPECT_NE(at, std::string::npos) << c.what;
        EXPECT_EQ(doc.find(secondData, at + 1), std::string::npos) << c.what;
        if (c.next == ListedToo) {
            EXPECT_EQ(listed, link) << c.what;
        }
    }
}

// A directory that names both strips and tiles keeps both with what they point at: readers
// differ in which they take.
TEST_F(PageKinds, StripsAndTilesBothGoWithThePage) {
    for (const bool tileDimensions : {true, false}) {
        Builder b(true);
        const uint64_t strip = b.Data(Pattern(256, 1)), tile = b.Data(Pattern(256, 2));
        std::vector<Value> v = GrayPage(16, 16, 8, strip, 256);
        if (tileDimensions) {
            v.push_back(Short(322, {16}));
            v.push_back(Short(323, {16}));
        }
        v.push_back(Long(324, {tile}));
        v.push_back(Long(325, {256}));
        b.SetFirst(b.Directory(v));
        const std::string source = b.Bytes();
        WriteBytes(page_, source);
        ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
        ASSERT_EQ(AppendMultiTiff(doc_.c_str(), page_.c_str()), kTiffOk) << tileDimensions;
        EXPECT_EQ(DocumentPage(1), Describe(source, Chain(source).at(0))) << tileDimensions;
    }
}

// A tag that names a directory by its number but holds no offset is data like any other.
TEST_F(PageKinds, ADirectoryTagWithoutOffsetsIsCopiedAsData) {
    Builder b(true);
    const uint64_t strip = b.Data(Pattern(64, 1));
    std::vector<Value> v = GrayPage(8, 8, 8, strip, 64);
    v.push_back(Bytes(34853, 2, std::string("no GPS\0", 7)));
    b.SetFirst(b.Directory(v));
    WriteBytes(page_, b.Bytes());
    ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
    ASSERT_EQ(AppendMultiTiff(doc_.c_str(), page_.c_str()), kTiffOk);
    const std::string doc = ReadBytes(doc_);
    auto u16 = [&](size_t i) { return uint32_t(uint8_t(doc[i]) | uint8_t(doc[i + 1]) << 8); };
    auto u32 = [&](size_t i) { return u16(i) | u16(i + 2) << 16; };
    const uint64_t ifd = Chain(doc).at(1);
    std::string value;
    for (uint32_t i = 0; i < u16(ifd); ++i) {
        const size_t e = ifd + 2 + 12 * i;
        if (u16(e) == 34853 && u16(e + 2) == 2 && u32(e + 4) == 7) value = doc.substr(u32(e + 8), 7);
    }
    EXPECT_EQ(value, std::string("no GPS\0", 7));
}

// The planner's bounds: a page within them is kept whole, one past them is refused.
TEST_F(PageKinds, BoundsKeepThePageWholeOrRefuseIt) {
    struct Case {
        const char* what;
        int depth;                       // levels of SubIFDs below the page, each inside the one before
        uint32_t across;                 // directories of the page's own SubIFDs entry
        TiffCheck refused;               // None: kept whole
        bool unreadable = false;         // the entry's directories lie past the end of the file
        bool deepestUnreadable = false;  // the deepest pointer lies past the end of the file
    };
    const Case cases[] = {
        {"nested to the depth bound", kMaxDirectoryDepth, 1, TiffCheck::None},
        {"nested one deeper", kMaxDirectoryDepth + 1, 1, TiffCheck::Depth},
        {"as many directories as the bound", 1, kMaxPageDirectories - 1, TiffCheck::None},
        {"one directory more", 1, kMaxPageDirectories, TiffCheck::DirectoryCount},
        {"as many tried as the bound, none readable", 1, kMaxPageDirectories - 1, TiffCheck::None, true},
        {"one tried more, none readable", 1, kMaxPageDirectories, TiffCheck::DirectoryCount, true},
        // A pointer that names nothing holds no directory, however deep.
        {"nested one deeper, the deepest past the end", kMaxDirectoryDepth + 1, 1, TiffCheck::None, false, true},
    };
    for (const Case& c : cases) {
        Builder b(true);
        const uint64_t strip = b.Data(Pattern(16, 2));
        uint64_t inner = 0;
        for (int level = c.depth; level >= 2; --level) {
            if (c.deepestUnreadable && level == c.depth) {
                inner = uint64_t(1) << 30;
                continue;
            }
            std::vector<Value> v = GrayPage(4, 4, 8, strip, 16);
            if (inner) v.push_back(Typed(330, 13, {inner}));
            inner = b.Directory(v);
        }
        std::vector<uint64_t> across;
        for (uint32_t i = 0; i < c.across; ++i) {
            std::vector<Value> v = {Short(256, {i % 60000 + 1})};
            if (inner && i == 0) v.push_back(Typed(330, 13, {inner}));
            across.push_back(c.unreadable ? (uint64_t(1) << 30) + 2 * i : b.Directory(v));
        }
        std::vector<Value> page = GrayPage(4, 4, 8, strip, 16);
        page.push_back(Typed(330, 13, across));
        b.SetFirst(b.Directory(page));
        const std::string source = b.Bytes();
        WriteBytes(page_, source);
        ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
        const std::string before = ReadBytes(doc_);
        const TiffOutcome appended = AppendMultiTiffWithReason(doc_.c_str(), page_.c_str());
        if (c.refused != TiffCheck::None) {
            EXPECT_EQ(appended.result, kTiffPageUnsupported) << c.what;
            EXPECT_EQ(appended.check, c.refused) << c.what << ": " << TiffCheckName(appended.check);
            EXPECT_EQ(appended.tag, 330) << c.what;
            EXPECT_TRUE(ReadBytes(doc_) == before) << c.what;
            EXPECT_EQ(StartMultiTiffWithReason(doc_.c_str(), page_.c_str()).check, c.refused) << c.what;
            EXPECT_TRUE(ReadBytes(doc_) == before) << c.what;
            continue;
        }
        ASSERT_EQ(appended.result, kTiffOk) << c.what << ": " << TiffCheckName(appended.check);
        if (c.unreadable) {
            // Each pointer left out, and with them the entry.
            EXPECT_EQ(DocumentPage(1).find("330:"), std::string::npos) << c.what;
            continue;
        }
        if (c.deepestUnreadable) {
            // Every level but the pointer past the end.
            const std::string kept = DocumentPage(1);
            size_t levels = 0;
            for (size_t at = kept.find("330:{"); at != std::string::npos; at = kept.find("330:{", at + 1)) ++levels;
            EXPECT_EQ(levels, size_t(c.depth - 1)) << c.what << ": " << kept;
            continue;
        }
        const std::string expected = Describe(source, Chain(source).at(0));
        ASSERT_FALSE(expected.empty()) << c.what;
        EXPECT_EQ(expected.find("<loop>"), std::string::npos) << c.what << ": the test's reader sees every level";
        EXPECT_TRUE(DocumentPage(1) == expected) << c.what;
        ASSERT_EQ(StartMultiTiff(doc_.c_str(), page_.c_str()), kTiffOk) << c.what;
        EXPECT_TRUE(DocumentPage(0) == expected) << c.what;
    }
}

// The bound on the bytes of directories and values read from one page holds inside a
// pointed-at directory too: up to it the page is kept whole, past it refused.
TEST_F(PageKinds, MetadataUpToItsBoundIsKeptAndPastItRefused) {
    struct Case {
        const char* what;
        uint64_t extra;       // bytes of the EXIF value past what the bound leaves it
        bool inlineAfter;     // the EXIF directory holds a value in its field after that one
        uint64_t leftOutSub;  // bytes of a value of a SubIFD that is left out (its strip past the end)
    };
    const Case cases[] = {
        {"up to the bound", 0, false, 0},
        {"one byte past it", 1, false, 0},
        {"up to the bound, then a value in its field, which costs nothing", 0, true, 0},
        {"up to the bound after a left-out SubIFD that read most of it", 0, false, 12u << 20},
    };
    for (const Case& c : cases) {
        // What the page takes of the bound besides the EXIF value: the page's 13 entries and
        // its two resolutions out of line, the EXIF directory's entries.
        const uint64_t others = 13 * 12 + 2 * 8 + 12 * (c.inlineAfter ? 2 : 1) + (c.leftOutSub ? 12 : 0);
        const uint64_t extra = c.extra;
        Builder b(true);
        const uint64_t strip = b.Data(Pattern(64, 1));
        std::vector<Value> exifValues = {Bytes(37510, 7, std::string(size_t(kMaxPageMetadata - others + extra), 'u'))};
        if (c.inlineAfter) exifValues.push_back(Bytes(41728, 7, "\3"));
        const uint64_t exif = b.Directory(exifValues);
        std::vector<Value> v = GrayPage(8, 8, 8, strip, 64);
        v.push_back(Long(34665, {exif}));
        if (c.leftOutSub) {
            std::vector<Value> sub = GrayPage(4, 4, 8, uint64_t(1) << 30, 16);
            sub.push_back(Bytes(37510, 7, std::string(size_t(c.leftOutSub), 's')));
            v.push_back(Typed(330, 13, {b.Directory(sub)}));
        }
        b.SetFirst(b.Directory(v));
        WriteBytes(page_, b.Bytes());
        ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
        const std::string before = ReadBytes(doc_);
        const TiffOutcome appended = AppendMultiTiffWithReason(doc_.c_str(), page_.c_str());
        if (extra) {
            EXPECT_EQ(appended.result, kTiffPageInvalid);
            EXPECT_EQ(appended.check, TiffCheck::Metadata) << c.what << ": " << TiffCheckName(appended.check);
            EXPECT_TRUE(ReadBytes(doc_) == before) << c.what;
            continue;
        }
        ASSERT_EQ(appended.result, kTiffOk) << c.what << ": " << TiffCheckName(appended.check);
        // The EXIF value went in with its directory.
        const std::string doc = ReadBytes(doc_);
        EXPECT_NE(doc.find(std::string(size_t(kMaxPageMetadata - others), 'u')), std::string::npos) << c.what;
        EXPECT_EQ(doc.find("sss"), std::string::npos) << c.what << ": the left-out SubIFD's value";
        if (c.inlineAfter) {
            EXPECT_NE(DocumentPage(1).find("41728:7=03;"), std::string::npos) << c.what;
        }
        EXPECT_EQ(CountTiffPages(doc_.c_str()), 2) << c.what;
    }
}

// A tag whose value lies past the end of the file is left out alone, as readers ignore it;
// one that the image data needs refuses the page.
TEST_F(PageKinds, AValuePastTheEndLeavesOutOnlyItsTag) {
    struct Case {
        const char* what;
        uint16_t tag;        // its count made to reach 40 bytes past the end
        bool inExif;         // the tag is the EXIF directory's
        int32_t result;      // of the append
        const char* kept;    // when taken: in the page's description
        uint64_t count = 0;  // when set, the count given instead, a value past the end by far
    };
    const Case cases[] = {
        {"an XMP packet of the page", 700, false, kTiffOk, "37510:7="},
        {"a value of the EXIF directory", 37510, true, kTiffOk, "36864:7=30323330"},
        {"the byte counts of the strips", 279, false, kTiffPageInvalid, ""},
        {"a DateTime whose count is past the metadata bound too", 306, false, kTiffOk, "700:1=", 4294967246u},
        {"strip offsets whose count is past the metadata bound too", 273, false, kTiffPageInvalid, "", 1u << 30},
    };
    for (const Case& c : cases) {
        Builder b(true);
        const std::string xmp(200, 'x');
        b.Data(xmp);
        const uint64_t strips[] = {b.Data(Pattern(32, 1)), b.Data(Pattern(32, 2))};
        const uint64_t exif = b.Directory(
            {Bytes(36864, 7, "0230"), Bytes(37510, 7, "a user comment that is out of line")});
        std::vector<Value> page = GrayPage(8, 8, 8, 0, 0);
        page[5] = Long(273, {strips[0], strips[1]});
        page[7] = Short(278, {4});
        page[8] = Long(279, {32, 32});
        page.push_back(Bytes(305, 2, std::string("hand made\0", 10)));
        page.push_back(Bytes(306, 2, std::string("2027:01:03 18:00:00\0", 20)));
        page.push_back(Bytes(700, 1, xmp));
        page.push_back(Long(34665, {exif}));
        const uint64_t ifd = b.Directory(page);
        b.SetFirst(ifd);
        // The value's offset stays; its count reaches 40 bytes past the end.
        const uint64_t field = b.FieldOf(c.inExif ? exif : ifd, c.tag);
        ASSERT_NE(field, 0u) << c.what;
        const std::string& bytes = b.Bytes();
        const uint64_t offset = uint8_t(bytes[field]) | uint8_t(bytes[field + 1]) << 8 |
                                uint8_t(bytes[field + 2]) << 16 | uint64_t(uint8_t(bytes[field + 3])) << 24;
        const uint64_t unit = c.tag == 279 || c.tag == 273 ? 4 : 1;
        b.Patch(field - 4, c.count ? c.count : (bytes.size() - offset + 40) / unit, 4);
        WriteBytes(page_, b.Bytes());
        ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
        const std::string before = ReadBytes(doc_);
        const TiffOutcome appended = AppendMultiTiffWithReason(doc_.c_str(), page_.c_str());
        if (c.result != kTiffOk) {
            EXPECT_EQ(appended.result, c.result) << c.what;
            EXPECT_EQ(appended.check, TiffCheck::ValueOutside) << c.what << ": " << TiffCheckName(appended.check);
            EXPECT_EQ(appended.tag, c.tag) << c.what;
            EXPECT_TRUE(ReadBytes(doc_) == before) << c.what;
            continue;
        }
        ASSERT_EQ(appended.result, kTiffOk) << c.what << ": " << TiffCheckName(appended.check);
        const std::string kept = DocumentPage(1);
        EXPECT_EQ(kept.find(std::to_string(c.tag) + ":"), std::string::npos) << c.what << ": " << kept;
        EXPECT_NE(kept.find(c.kept), std::string::npos) << c.what << ": " << kept;
        EXPECT_NE(kept.find("305:2=68616e64206d61646500"), std::string::npos) << c.what << ": " << kept;
        EXPECT_EQ(CountTiffPages(doc_.c_str()), 2) << c.what;
    }
}

// The readable directories of a SubIFDs entry are kept, each copied once however often the
// entry names it; a pointer to what cannot be read is left out.
TEST_F(PageKinds, SubIfdsAreCopiedOncePerDirectory) {
    struct Case {
        const char* what;
        bool twice;     // the directory named twice; else once, then a pointer past the end
        uint32_t kept;  // pointers of the copy's entry
    };
    const Case cases[] = {
        {"the same directory named twice", true, 2},
        {"a good directory and a pointer past the end", false, 1},
    };
    for (const Case& c : cases) {
        Builder b(true);
        const std::string subData = Pattern(40, 77);
        const uint64_t strip = b.Data(Pattern(64, 1));
        const uint64_t subStrip = b.Data(subData);
        const uint64_t sub = b.Directory(GrayPage(4, 10, 8, subStrip, 40));
        std::vector<Value> page = GrayPage(8, 8, 8, strip, 64);
        page.push_back(Typed(330, 13, {sub, c.twice ? sub : uint64_t(1) << 30}));
        b.SetFirst(b.Directory(page));
        WriteBytes(page_, b.Bytes());
        ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
        const TiffOutcome appended = AppendMultiTiffWithReason(doc_.c_str(), page_.c_str());
        ASSERT_EQ(appended.result, kTiffOk) << c.what << ": " << TiffCheckName(appended.check);
        const std::string doc = ReadBytes(doc_);
        size_t copies = 0;
        for (size_t at = doc.find(subData); at != std::string::npos; at = doc.find(subData, at + 1)) ++copies;
        EXPECT_EQ(copies, 1u) << c.what << ": copies of the SubIFD's strip";
        // Every pointer of the entry names the one copy of the directory.
        auto u16 = [&](size_t i) { return uint32_t(uint8_t(doc[i]) | uint8_t(doc[i + 1]) << 8); };
        auto u32 = [&](size_t i) { return u16(i) | u16(i + 2) << 16; };
        const uint64_t ifd = Chain(doc).at(1);
        std::vector<uint32_t> named;
        for (uint32_t i = 0; i < u16(ifd); ++i) {
            const size_t e = ifd + 2 + 12 * i;
            if (u16(e) != 330) continue;
            const uint32_t count = u32(e + 4);
            for (uint32_t k = 0; k < count; ++k) named.push_back(count == 1 ? u32(e + 8) : u32(u32(e + 8) + 4 * k));
        }
        ASSERT_EQ(named.size(), c.kept) << c.what;
        for (uint32_t at : named) EXPECT_EQ(at, named[0]) << c.what;
        EXPECT_EQ(Describe(doc, named[0]), Describe(b.Bytes(), sub)) << c.what;
        EXPECT_EQ(CountTiffPages(doc_.c_str()), 2) << c.what;
    }
}

TEST_F(PageKinds, WideSamplesOfTheOtherByteOrderAreTurned) {
    struct Case {
        const char* what;
        uint32_t bits, format, compression;
        int turned;  // bytes reversed per sample; 0 unchanged; -1 refused
    };
    const Case cases[] = {
        {"16-bit", 16, 1, 1, 2},
        {"24-bit", 24, 1, 1, 3},
        {"32-bit float", 32, 3, 1, 4},
        {"64-bit float", 64, 3, 1, 8},
        {"64-bit complex integers", 64, 5, 1, 4},
        {"12-bit: a bit stream", 12, 1, 1, 0},
        {"8-bit", 8, 1, 1, 0},
        {"16-bit LZW", 16, 1, 5, -1},
        {"16-bit Deflate", 16, 1, 8, -1},
    };
    for (const Case& c : cases) {
        const std::string data = Pattern(48 * 3, int(c.bits));  // a whole number of every sample size
        Builder b(false);
        uint64_t strip = b.Data(data);
        std::vector<Value> v = GrayPage(4, 4, c.bits, strip, data.size());
        v[3] = Short(259, {c.compression});
        v.push_back(Short(339, {c.format}));
        b.SetFirst(b.Directory(v));
        WriteBytes(page_, b.Bytes());
        const std::string source = b.Bytes();

        // Begun with it, the document is big-endian and the page goes in unchanged.
        ASSERT_GE(StartMultiTiff(doc_.c_str(), page_.c_str()), 0) << c.what;
        EXPECT_EQ(DocumentPage(0), Describe(source, Chain(source).at(0))) << c.what;

        ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
        const std::string before = ReadBytes(doc_);
        const int32_t r = AppendMultiTiff(doc_.c_str(), page_.c_str());
        if (c.turned < 0) {
            EXPECT_EQ(r, kTiffPageUnsupported) << c.what;
            EXPECT_TRUE(ReadBytes(doc_) == before) << c.what;
            continue;
        }
        ASSERT_GE(r, 0) << c.what;
        std::string expected = data;
        if (c.turned > 0)
            for (size_t at = 0; at + c.turned <= expected.size(); at += c.turned)
                std::reverse(expected.begin() + at, expected.begin() + at + c.turned);
        const std::string doc = ReadBytes(doc_);
        const std::string page = Describe(doc, Chain(doc).at(1));
        EXPECT_EQ(page.find(Describe(source, Chain(source).at(0))) == std::string::npos, c.turned > 0) << c.what;
        // The strip as the test's reader shows it: hex between "273:" and "|".
        auto stripOf = [](const std::string& text) {
            size_t at = text.find("273:") + 4;
            return text.substr(at, text.find('|', at) - at);
        };
        std::string hex;
        char two[3];
        for (unsigned char ch : expected) std::snprintf(two, sizeof two, "%02x", ch), hex += two;
        EXPECT_EQ(stripOf(page), hex) << c.what;
    }
}

// Image data past the page's first block is copied inside the OS natively, its first
// bytes up to a 4 KiB page through memory: every byte must land where the directory says.
TEST_F(PageKinds, LargeImageDataIsCopiedWhole) {
    struct Case {
        const char* what;
        std::vector<size_t> strips;  // lengths; a gap of 6 bytes after every second one
        bool afterOddDocument;
    };
    const Case cases[] = {
        {"one strip of 300 KB", {300001}, false},
        {"one strip of exactly 256 KiB", {262144}, false},
        {"strips that follow each other and strips apart", {70000, 90001, 120000, 5, 200000}, true},
        {"small strips past a large one", {400000, 3, 1, 7000}, false},
    };
    for (const Case& c : cases) {
        Builder b(true);
        std::vector<uint64_t> offsets, counts;
        for (size_t i = 0; i < c.strips.size(); ++i) {
            offsets.push_back(b.Data(Pattern(c.strips[i], int(i) + 20)));
            counts.push_back(c.strips[i]);
            if (i % 2) b.Data("gap!!!");
        }
        std::vector<Value> v = GrayPage(1000, uint32_t(c.strips.size()), 8, 0, 0);
        v[5] = Long(273, offsets);
        v[7] = Short(278, {1});
        v[8] = Long(279, counts);
        b.SetFirst(b.Directory(v));
        const std::string source = b.Bytes();
        WriteBytes(page_, source);
        const std::string expected = Describe(source, Chain(source).at(0));
        ASSERT_FALSE(expected.empty());
        ASSERT_GE(StartMultiTiff(doc_.c_str(), c.afterOddDocument ? good_.c_str() : page_.c_str()), 0) << c.what;
        if (c.afterOddDocument) {
            // An odd end, so the page's data starts at an offset of its own.
            WriteBytes(doc_, ReadBytes(doc_) + "x");
        }
        const uint64_t end = ReadBytes(doc_).size();
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), page_.c_str()), 0) << c.what;
        if (!c.afterOddDocument) {
            EXPECT_EQ(DocumentPage(0), expected) << c.what << ": as the first page";
        }
        EXPECT_EQ(DocumentPage(1), expected) << c.what << ": as a later page";
        // The data keeps its offset within a 4 KiB page of the file, and starts less than
        // 4 KiB after the first even offset past what was there (the note, or the end).
        const std::string doc = ReadBytes(doc_);
        const uint64_t source0 = offsets[0], earliest[] = {24, end + (end & 1)};
        auto u32 = [&](uint64_t at) {
            return uint64_t(uint8_t(doc[at]) | uint8_t(doc[at + 1]) << 8 | uint8_t(doc[at + 2]) << 16 |
                            uint32_t(uint8_t(doc[at + 3])) << 24);
        };
        for (size_t k = c.afterOddDocument ? 1 : 0; k < 2; ++k) {
            const uint64_t entry = Chain(doc).at(k) + 2 + 12 * 5;  // 273, the sixth entry
            ASSERT_EQ(uint8_t(doc[entry]) | uint8_t(doc[entry + 1]) << 8, 273);
            const uint64_t first = c.strips.size() == 1 ? u32(entry + 8) : u32(u32(entry + 8));
            EXPECT_EQ(first % 4096, source0 % 4096) << c.what << ": page " << k + 1 << " at " << first;
            EXPECT_GE(first, earliest[k]) << c.what << ": page " << k + 1;
            EXPECT_LT(first - earliest[k], 4096u) << c.what << ": page " << k + 1 << " at " << first;
        }
    }
}

// Past the blocks that pass through memory: every block boundary must fall between samples.
TEST_F(PageKinds, LargeTurnedPagesAreTurnedAcrossEveryBlock) {
    struct Case {
        const char* what;
        uint32_t bits;
        size_t bytes;
    };
    const Case cases[] = {
        {"16-bit, 2.5 MiB and a byte", 16, (5u << 19) + 1},
        {"24-bit, 3 MiB and 2 bytes", 24, (3u << 20) + 2},
    };
    for (const Case& c : cases) {
        const std::string data = Pattern(c.bytes, 9);
        Builder b(false);
        uint64_t strip = b.Data(data);
        b.SetFirst(b.Directory(GrayPage(1024, uint32_t(c.bytes / (1024 * c.bits / 8)), c.bits, strip, data.size())));
        WriteBytes(page_, b.Bytes());
        ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), page_.c_str()), 0) << c.what;
        std::string expected = data;
        const size_t unit = c.bits / 8;
        for (size_t at = 0; at + unit <= expected.size(); at += unit)
            std::reverse(expected.begin() + at, expected.begin() + at + unit);
        const std::string doc = ReadBytes(doc_);
        // The strip of the second page: its offset and count from the directory.
        const uint64_t ifd = Chain(doc).at(1);
        uint32_t at = 0, count = 0;
        auto u16 = [&](size_t i) { return uint32_t(uint8_t(doc[i]) | uint8_t(doc[i + 1]) << 8); };
        auto u32 = [&](size_t i) { return u16(i) | u16(i + 2) << 16; };
        for (uint32_t i = 0; i < u16(ifd); ++i) {
            size_t e = ifd + 2 + 12 * i;
            if (u16(e) == 273) at = u32(e + 8);
            if (u16(e) == 279) count = u32(e + 8);
        }
        ASSERT_EQ(count, c.bytes) << c.what;
        EXPECT_TRUE(doc.compare(at, count, expected) == 0) << c.what;
    }
}

TEST_F(PageKinds, UncompressedPagesWithoutByteCountsGetLibtiffsCounts) {
    struct Case {
        const char* what;
        uint32_t width, length, bits, samples, planar, rows;  // rows 0: no RowsPerStrip
        uint32_t tileWidth, tileLength;                       // 0: strips
        uint32_t compression;
        std::vector<uint32_t> counts;  // empty: refused
    };
    const Case cases[] = {
        {"rows that do not divide the length", 10, 10, 8, 1, 1, 3, 0, 0, 1, {20, 20, 20, 20}},
        {"one strip of bilevel rows", 9, 5, 1, 1, 1, 0, 0, 0, 1, {10}},
        {"planar RGB", 3, 4, 8, 3, 2, 2, 0, 0, 1, {6, 6, 6, 6, 6, 6}},
        {"contiguous RGB", 3, 4, 8, 3, 1, 4, 0, 0, 1, {36}},
        {"tiles", 20, 20, 8, 1, 1, 0, 16, 16, 1, {256, 256, 256, 256}},
        {"LZW", 10, 10, 8, 1, 1, 10, 0, 0, 5, {}},
        {"more offsets than strips", 10, 10, 8, 1, 1, 10, 0, 0, 1, {}},
    };
    for (const Case& c : cases) {
        const bool tiled = c.tileWidth != 0;
        size_t blocks = c.counts.empty() ? 2 : c.counts.size();
        Builder b(true);
        std::vector<uint64_t> offsets;
        for (size_t i = 0; i < blocks; ++i) offsets.push_back(b.Data(Pattern(300, int(i))));
        std::vector<Value> v = {Short(256, {c.width}),
                                Short(257, {c.length}),
                                Short(258, std::vector<uint64_t>(c.samples, c.bits)),
                                Short(259, {c.compression}),
                                Short(262, {c.samples == 3 ? 2u : 1u}),
                                Short(277, {c.samples}),
                                Short(284, {c.planar})};
        if (c.rows) v.push_back(Short(278, {c.rows}));
        if (tiled) {
            v.push_back(Short(322, {c.tileWidth}));
            v.push_back(Short(323, {c.tileLength}));
        }
        v.push_back(Long(tiled ? 324 : 273, offsets));
        b.SetFirst(b.Directory(v));
        WriteBytes(page_, b.Bytes());
        ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
        const std::string before = ReadBytes(doc_);
        const int32_t r = AppendMultiTiff(doc_.c_str(), page_.c_str());
        if (c.counts.empty()) {
            EXPECT_EQ(r, kTiffPageUnsupported) << c.what;
            EXPECT_TRUE(ReadBytes(doc_) == before) << c.what;
            continue;
        }
        ASSERT_GE(r, 0) << c.what;
        const std::string page = DocumentPage(1);
        std::string counts = std::to_string(tiled ? 325 : 279) + ":";
        for (uint32_t n : c.counts) counts += std::to_string(n) + ",";
        EXPECT_NE(page.find(counts + ";"), std::string::npos) << c.what << ": " << page;
        // Each block holds the first bytes of what the source had there.
        for (size_t i = 0; i < blocks; ++i) {
            std::string hex;
            char two[3];
            for (unsigned char ch : Pattern(300, int(i)).substr(0, c.counts[i]))
                std::snprintf(two, sizeof two, "%02x", ch), hex += two;
            EXPECT_NE(page.find(hex + "|"), std::string::npos) << c.what << ": block " << i;
        }
    }
}

TEST_F(PageKinds, BigTiffValuesThatDoNotFitAreRefusedAndTheirNeighboursTaken) {
    struct Case {
        const char* what;
        Value extra;
        const char* kept;            // nullptr: refused; else the value as the document's page holds it
        uint64_t count = 0;          // when set, the extra value's count, which puts it past the end: left out
        bool hugeDirectory = false;  // the extra value is a SubIFD whose count of entries runs past the end
    };
    const Case cases[] = {
        {"a LONG8 past 32 bits", Typed(65000, 16, {uint64_t(1) << 32}), nullptr},
        {"an SLONG8 below -2^31", Typed(65001, 17, {uint64_t(-(int64_t(1) << 31) - 1)}), nullptr},
        {"an IFD8 past 32 bits", Typed(65002, 18, {uint64_t(1) << 33}), nullptr},
        // Signed and unsigned are told apart: each of these is out of range of the other.
        {"an SLONG8 of -1", Typed(65003, 17, {~uint64_t(0)}), "65003:9=4294967295,;"},
        {"a LONG8 of 0xFFFFFFFF", Typed(65004, 16, {0xFFFFFFFFu}), "65004:4=4294967295,;"},
        {"an SLONG8 of -2^31", Typed(65005, 17, {uint64_t(-(int64_t(1) << 31))}), "65005:9=2147483648,;"},
        // Where a value lies is found before whether it fits.
        {"a count past 32 bits whose value lies past the end", Bytes(65006, 7, std::string(16, 'w')), "258:3=8,;",
         uint64_t(1) << 32},
        {"a directory of more entries than a classic one holds, past the end", Typed(330, 18, {0}), "258:3=8,;", 0,
         true},
    };
    for (const Case& c : cases) {
        Builder b(true, true);
        uint64_t strip = b.Data(Pattern(64, 1));
        std::vector<Value> v = GrayPage(8, 8, 8, strip, 64);
        Value extra = c.extra;
        if (c.hugeDirectory) {
            std::string count(8, '\0');
            count[0] = char(0x70), count[1] = char(0x11), count[2] = 1;  // 70,000 entries: 1.4 MB
            extra.numbers = {b.Data(count)};
        }
        v.push_back(extra);
        const uint64_t ifd = b.Directory(v);
        b.SetFirst(ifd);
        if (c.count) b.Patch(b.FieldOf(ifd, extra.tag) - 8, c.count, 8);
        WriteBytes(page_, b.Bytes());
        ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
        const std::string before = ReadBytes(doc_);
        if (c.kept) {
            ASSERT_GE(AppendMultiTiff(doc_.c_str(), page_.c_str()), 0) << c.what;
            EXPECT_NE(DocumentPage(1).find(c.kept), std::string::npos) << c.what << ": " << DocumentPage(1);
            if (c.count || c.hugeDirectory) {
                EXPECT_EQ(DocumentPage(1).find(std::to_string(extra.tag) + ":"), std::string::npos) << c.what;
            }
            ASSERT_GE(StartMultiTiff(doc_.c_str(), page_.c_str()), 0) << c.what;
            EXPECT_NE(DocumentPage(0).find(c.kept), std::string::npos) << c.what;
            continue;
        }
        EXPECT_EQ(AppendMultiTiff(doc_.c_str(), page_.c_str()), kTiffPageUnsupported) << c.what;
        EXPECT_LT(StartMultiTiff(doc_.c_str(), page_.c_str()), 0) << c.what;
        EXPECT_TRUE(ReadBytes(doc_) == before) << c.what;
    }
    // As many entries as a classic directory can hold, and one more.
    for (const uint32_t entries : {65535u, 65536u}) {
        Builder b(true, true);
        uint64_t strip = b.Data(Pattern(64, 1));
        std::vector<Value> v = GrayPage(8, 8, 8, strip, 64);
        // Every other tag (there are not enough to leave out the ones with a meaning), each
        // 0, which points nowhere.
        const size_t own = v.size();
        for (uint32_t tag = 0; tag <= 0xFFFF && v.size() < entries; ++tag)
            if (std::none_of(v.begin(), v.begin() + own, [&](const Value& x) { return x.tag == tag; }))
                v.push_back(Short(uint16_t(tag), {0}));
        ASSERT_EQ(v.size(), entries);
        b.SetFirst(b.Directory(v));
        WriteBytes(page_, b.Bytes());
        ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
        const std::string before = ReadBytes(doc_);
        const int32_t r = AppendMultiTiff(doc_.c_str(), page_.c_str());
        if (entries > 65535) {
            EXPECT_EQ(r, kTiffPageUnsupported) << entries << " entries";
            EXPECT_TRUE(ReadBytes(doc_) == before) << entries << " entries";
            continue;
        }
        ASSERT_GE(r, 0) << entries << " entries";
        const std::string doc = ReadBytes(doc_);
        const uint64_t page = Chain(doc).at(1);
        // All but the few that the component places itself (strip and stream pointers
        // that point nowhere, free-space lists).
        EXPECT_GE(uint8_t(doc[page]) | uint8_t(doc[page + 1]) << 8, 65535 - 8) << "the document's page's entries";
        EXPECT_EQ(CountTiffPages(doc_.c_str()), 2);
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// Memory that cannot be had (a process near its address-space limit) is a negative result,
// not an exception out of the component, and the document stays as it was.
TEST_F(PageKinds, NoMemoryIsAFailureNotACrash) {
    // A value of 8 MiB is read into memory, which the child's limit leaves no room for.
    Builder b(true);
    uint64_t strip = b.Data(Pattern(64, 4));
    std::vector<Value> v = GrayPage(8, 8, 8, strip, 64);
    v.push_back(Bytes(65000, 7, std::string(8u << 20, 'v')));
    b.SetFirst(b.Directory(v));
    WriteBytes(page_, b.Bytes());
    ASSERT_GE(StartMultiTiff(doc_.c_str(), good_.c_str()), 0);
    const std::string before = ReadBytes(doc_);
    struct Case {
        const char* what;
        bool start;
    };
    const Case cases[] = {{"append", false}, {"start", true}};
    for (const Case& c : cases) {
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The address space in use now, and 256 KiB more.
            long pages = 0;
            if (FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (256u << 10);
            if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
            int32_t r = c.start ? StartMultiTiff(doc_.c_str(), page_.c_str())
                                : AppendMultiTiff(doc_.c_str(), page_.c_str());
            _exit(r == kTiffOutOfMemory ? 0 : r < 0 ? 101 : 102);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.what << ": the child died";
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.what << " (100: no limit set, 101: another failure, 102: success)";
        EXPECT_TRUE(ReadBytes(doc_) == before) << c.what;
    }
    // Nothing of a spare file is left beside the document.
    size_t names = 0;
    for (const auto& e : fs::directory_iterator(dir_)) names += e.path().filename() != "page.tif";
    EXPECT_EQ(names, 1u);
}
#endif

// The page of 300 MB is sparse: only a few bytes of it are ever on the disk.
TEST_F(PageKinds, APageLargerThan256MBGoesInWithinAFewMiB) {
    const uint64_t strip = 4096, length = 300u << 20;
    Builder b(true);
    b.SetFirst(b.Directory(GrayPage(10240, 30720, 8, strip, length)));
    std::string head = b.Bytes();
    ASSERT_LT(head.size(), strip);
    WriteBytes(page_, head);
    ASSERT_EQ(truncate(page_.c_str(), off_t(strip + length)), 0);
    const uint64_t marks[] = {0, 1u << 20, length / 2 + 3, length - 5};
    {
        std::fstream f(page_, std::ios::in | std::ios::out | std::ios::binary);
        for (uint64_t m : marks) {
            f.seekp(std::streamoff(strip + m));
            f.write("MARK!", 5);
        }
    }
    // In a child, so that its peak memory is the append's own.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        int32_t r = StartMultiTiff(doc_.c_str(), page_.c_str());
        getrusage(RUSAGE_SELF, &after);
        long grown = after.ru_maxrss - before.ru_maxrss;  // KiB
        long report[2] = {long(r), grown};
        ssize_t put = write(pipeFds[1], report, sizeof report);
        _exit(put == sizeof report ? 0 : 1);
    }
    close(pipeFds[1]);
    long report[2] = {-100, -1};
    ASSERT_EQ(read(pipeFds[0], report, sizeof report), ssize_t(sizeof report));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_GE(report[0], 0) << "a 300 MB page was refused";
    std::printf("peak memory of a 300 MB page's start: %ld KiB more than before\n", report[1]);
    EXPECT_LT(report[1], 8 * 1024) << "KiB";

    // The strip is where the document's directory says, with the marks where they were.
    std::ifstream doc(doc_, std::ios::binary);
    char h[8];
    doc.read(h, 8);
    uint32_t ifd = uint8_t(h[4]) | uint8_t(h[5]) << 8 | uint8_t(h[6]) << 16 | uint32_t(uint8_t(h[7])) << 24;
    std::string dir(2 + 12 * 12, '\0');
    doc.seekg(ifd);
    doc.read(&dir[0], std::streamsize(dir.size()));
    uint32_t stripAt = 0, stripLength = 0;
    for (int i = 0; i < 12; ++i) {
        const char* e = &dir[2 + 12 * i];
        uint16_t tag = uint8_t(e[0]) | uint8_t(e[1]) << 8;
        uint32_t value = uint8_t(e[8]) | uint8_t(e[9]) << 8 | uint8_t(e[10]) << 16 | uint32_t(uint8_t(e[11])) << 24;
        if (tag == 273) stripAt = value;
        if (tag == 279) stripLength = value;
    }
    EXPECT_EQ(stripLength, length);
    for (uint64_t m : marks) {
        char got[6] = {};
        doc.seekg(std::streamoff(stripAt + m));
        doc.read(got, 5);
        EXPECT_STREQ(got, "MARK!") << "mark at " << m;
    }
    doc.close();
    fs::remove(doc_);
    fs::remove(page_);
}

}  // namespace
