// The multi-page TIFF appender: pages are copied with every tag and their compressed data
// bit for bit, broken sources and documents are refused without touching the document.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "component/multitiff.h"
#include "component/tiff_walk.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = fs::path(__FILE__).parent_path().parent_path().parent_path();
const fs::path kFixtures = kRoot / "tests" / "fixtures";
const fs::path kSamples = kRoot / "samples";

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// An independent reader for the checks: every field decoded into its byte-order units.
struct Field {
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint64_t> units;
};
struct Page {
    std::map<uint16_t, Field> fields;
    std::string data;   // the strips or tiles, concatenated
};

uint64_t Unsigned(const std::string& b, size_t at, size_t width, bool little) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
        uint8_t c = uint8_t(b.at(at + (little ? width - 1 - i : i)));
        v = (v << 8) | c;
    }
    return v;
}

std::vector<Page> ReadPages(const std::string& b, char* order = nullptr) {
    std::vector<Page> pages;
    if (b.size() < 8) return pages;
    bool little = b[0] == 'I';
    if (order) *order = b[0];
    uint64_t ifd = Unsigned(b, 4, 4, little);
    static const std::map<uint16_t, size_t> size = {{1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 8}, {6, 1}, {7, 1},
                                                    {8, 2}, {9, 4}, {10, 8}, {11, 4}, {12, 8}, {13, 4}};
    while (ifd != 0 && pages.size() < 5000) {
        Page page;
        size_t n = Unsigned(b, ifd, 2, little);
        for (size_t i = 0; i < n; ++i) {
            size_t e = ifd + 2 + 12 * i;
            Field f;
            uint16_t tag = uint16_t(Unsigned(b, e, 2, little));
            f.type = uint16_t(Unsigned(b, e + 2, 2, little));
            f.count = uint32_t(Unsigned(b, e + 4, 4, little));
            size_t width = size.at(f.type), unit = (f.type == 5 || f.type == 10) ? 4 : width;
            size_t bytes = width * f.count;
            size_t at = bytes <= 4 ? e + 8 : Unsigned(b, e + 8, 4, little);
            for (size_t k = 0; k < bytes; k += unit) f.units.push_back(Unsigned(b, at + k, unit, little));
            EXPECT_TRUE(page.fields.emplace(tag, f).second) << "tag " << tag << " twice";
        }
        uint16_t offsTag = page.fields.count(273) ? 273 : 324, cntsTag = offsTag == 273 ? 279 : 325;
        const Field& offs = page.fields.at(offsTag);
        const Field& cnts = page.fields.at(cntsTag);
        for (size_t k = 0; k < offs.units.size(); ++k) page.data += b.substr(offs.units[k], cnts.units.at(k));
        pages.push_back(page);
        ifd = Unsigned(b, ifd + 2 + 12 * n, 4, little);
    }
    return pages;
}

bool IsPointer(uint16_t tag) {
    return tag == 273 || tag == 279 || tag == 324 || tag == 325 || tag == 330 || tag == 34665;
}

// The document's page holds the source's tags (values compared after decoding, so a
// change of byte order does not show), no others, and the same image data.
void ExpectSamePage(const Page& source, const Page& copy, const std::string& what) {
    for (const auto& [tag, f] : source.fields) {
        if (tag == 330 || tag == 34665) {
            EXPECT_EQ(copy.fields.count(tag), 0u) << what << ": pointer tag " << tag << " kept";
            continue;
        }
        ASSERT_EQ(copy.fields.count(tag), 1u) << what << ": tag " << tag << " lost";
        const Field& c = copy.fields.at(tag);
        EXPECT_EQ(c.count, f.count) << what << ": tag " << tag;
        if (IsPointer(tag)) continue;
        EXPECT_EQ(c.type, f.type) << what << ": tag " << tag;
        EXPECT_EQ(c.units, f.units) << what << ": tag " << tag;
    }
    for (const auto& entry : copy.fields)
        EXPECT_EQ(source.fields.count(entry.first), 1u) << what << ": tag " << entry.first << " added";
    EXPECT_EQ(copy.fields.at(279 + (copy.fields.count(325) ? 46 : 0)).units,
              source.fields.at(279 + (source.fields.count(325) ? 46 : 0)).units) << what;
    EXPECT_TRUE(copy.data == source.data) << what << ": image data differ";
}

class MultiTiff : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("multitiff_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        doc_ = (dir_ / "00000001.TIF").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string doc_;
};

TEST_F(MultiTiff, StartAndAppendKeepEveryPageBitForBit) {
    const std::vector<fs::path> sources = {
        kSamples / "g4_a4_200dpi_p1.tif", kSamples / "gray8_small.tif", kSamples / "jpeg_small.tif",
        kFixtures / "tiled.tif",          kFixtures / "big_endian.tif", kFixtures / "multi_ifd.tif",
        kFixtures / "pointer_tags.tif",   kFixtures / "entries_100.tif", kSamples / "g4_a4_200dpi_p2.tif"};
    for (size_t i = 0; i < sources.size(); ++i) {
        int32_t r = i == 0 ? StartMultiTiff(doc_.c_str(), sources[i].string().c_str())
                           : AppendMultiTiff(doc_.c_str(), sources[i].string().c_str());
        ASSERT_GE(r, 0) << sources[i];
    }
    char order = 0;
    std::vector<Page> pages = ReadPages(ReadBytes(doc_), &order);
    EXPECT_EQ(order, 'I');
    ASSERT_EQ(pages.size(), sources.size());
    EXPECT_EQ(CountTiffPages(doc_.c_str()), int32_t(sources.size()));
    for (size_t i = 0; i < sources.size(); ++i) {
        std::vector<Page> source = ReadPages(ReadBytes(sources[i]));
        ASSERT_FALSE(source.empty());
        ExpectSamePage(source[0], pages[i], sources[i].filename().string());
        ASSERT_EQ(pages[i].fields.count(33535), 1u);
        EXPECT_EQ(pages[i].fields.at(33535).units.size(), 600u);
    }
}

TEST_F(MultiTiff, StartOnItsOwnPagePath) {
    std::string page = ReadBytes(kSamples / "g4_a4_200dpi_p1.tif");
    WriteBytes(doc_, page);
    ASSERT_GE(StartMultiTiff(doc_.c_str(), doc_.c_str()), 0);
    std::vector<Page> pages = ReadPages(ReadBytes(doc_));
    ASSERT_EQ(pages.size(), 1u);
    ExpectSamePage(ReadPages(page)[0], pages[0], "own path");
    // And the document goes on growing from there.
    ASSERT_GE(AppendMultiTiff(doc_.c_str(), (kSamples / "gray8_small.tif").string().c_str()), 0);
    EXPECT_EQ(CountTiffPages(doc_.c_str()), 2);
}

TEST_F(MultiTiff, BrokenSourcesAreRefusedAndTheDocumentStaysAsItWas) {
    const char* broken[] = {"truncated.tif", "zero_length.tif", "random.tif", "huge_count.tif",
                            "value_past_eof.tif", "strip_past_eof.tif", "big_endian_16bit.tif",
                            "missing_file.tif"};
    ASSERT_GE(StartMultiTiff(doc_.c_str(), (kSamples / "g4_a4_200dpi_p1.tif").string().c_str()), 0);
    ASSERT_GE(AppendMultiTiff(doc_.c_str(), (kFixtures / "good_le.tif").string().c_str()), 0);
    const std::string before = ReadBytes(doc_);
    for (const char* name : broken) {
        std::string source = (kFixtures / name).string();
        EXPECT_LT(AppendMultiTiff(doc_.c_str(), source.c_str()), 0) << name;
        EXPECT_TRUE(ReadBytes(doc_) == before) << name << " changed the document";
        EXPECT_LT(StartMultiTiff(doc_.c_str(), source.c_str()), 0) << name;
        EXPECT_TRUE(ReadBytes(doc_) == before) << name << " replaced the document";
    }
    EXPECT_LT(AppendMultiTiff(nullptr, (kFixtures / "good_le.tif").string().c_str()), 0);
    EXPECT_LT(StartMultiTiff(doc_.c_str(), nullptr), 0);
    EXPECT_TRUE(ReadBytes(doc_) == before);
}

TEST_F(MultiTiff, BrokenDocumentsAreRefusedUnchanged) {
    const char* documents[] = {"ifd_self_loop.tif", "random.tif", "zero_length.tif", "truncated.tif"};
    for (const char* name : documents) {
        std::string bytes = ReadBytes(kFixtures / name);
        WriteBytes(doc_, bytes);
        EXPECT_LT(AppendMultiTiff(doc_.c_str(), (kFixtures / "good_le.tif").string().c_str()), 0) << name;
        EXPECT_TRUE(ReadBytes(doc_) == bytes) << name;
    }
    fs::remove(doc_);
    EXPECT_LT(AppendMultiTiff(doc_.c_str(), (kFixtures / "good_le.tif").string().c_str()), 0);
    EXPECT_FALSE(fs::exists(doc_));
}

TEST_F(MultiTiff, AppendsToDocumentsWrittenElsewhere) {
    // Big-endian and foreign documents have no last-directory note: the chain is walked,
    // and the new page is written in the document's own byte order.
    for (const char* name : {"multi_ifd.tif", "big_endian.tif"}) {
        std::string original = ReadBytes(kFixtures / name);
        WriteBytes(doc_, original);
        size_t had = ReadPages(original).size();
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), (kSamples / "gray8_small.tif").string().c_str()), 0) << name;
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), (kFixtures / "good_le.tif").string().c_str()), 0) << name;
        char order = 0;
        std::vector<Page> pages = ReadPages(ReadBytes(doc_), &order);
        EXPECT_EQ(order, original[0]) << name;
        ASSERT_EQ(pages.size(), had + 2) << name;
        ExpectSamePage(ReadPages(ReadBytes(kSamples / "gray8_small.tif"))[0], pages[had], name);
        ExpectSamePage(ReadPages(ReadBytes(kFixtures / "good_le.tif"))[0], pages[had + 1], name);
        // Everything that was there stays byte for byte, except the one link that was patched.
        std::string now = ReadBytes(doc_);
        size_t differing = 0;
        for (size_t i = 0; i < original.size(); ++i) differing += now[i] != original[i];
        EXPECT_LE(differing, 4u) << name;
    }
}

TEST_F(MultiTiff, StaleNoteFallsBackToTheWalk) {
    ASSERT_GE(StartMultiTiff(doc_.c_str(), (kFixtures / "good_le.tif").string().c_str()), 0);
    ASSERT_GE(AppendMultiTiff(doc_.c_str(), (kFixtures / "tiled.tif").string().c_str()), 0);
    // Bytes added by someone else: the note's size no longer matches.
    WriteBytes(doc_, ReadBytes(doc_) + std::string(7, 'x'));
    ASSERT_GE(AppendMultiTiff(doc_.c_str(), (kFixtures / "big_endian.tif").string().c_str()), 0);
    ASSERT_GE(AppendMultiTiff(doc_.c_str(), (kFixtures / "good_le.tif").string().c_str()), 0);
    std::vector<Page> pages = ReadPages(ReadBytes(doc_));
    ASSERT_EQ(pages.size(), 4u);
    ExpectSamePage(ReadPages(ReadBytes(kFixtures / "big_endian.tif"))[0], pages[2], "after stale note");
    EXPECT_EQ(CountTiffPages(doc_.c_str()), 4);
}

TEST_F(MultiTiff, Tag33535IsKeptWhateverItsLength) {
    for (const char* name : {"tag33535_short.tif", "tag33535_long_nozero.tif"}) {
        ASSERT_GE(StartMultiTiff(doc_.c_str(), (kFixtures / name).string().c_str()), 0) << name;
        Page copy = ReadPages(ReadBytes(doc_)).at(0);
        Page source = ReadPages(ReadBytes(kFixtures / name)).at(0);
        EXPECT_EQ(copy.fields.at(33535).units, source.fields.at(33535).units) << name;
        EXPECT_EQ(copy.fields.at(33535).type, 7) << name;
    }
}

TEST(SampleScans, CarryTheTagFieldsThatTheImageIndexReads) {
    struct Case { const char* name; uint64_t compression, bits; const char *at7, *at110, *at205; } cases[] = {
        {"g4_a4_200dpi_p1.tif", 4, 1, "123 ", "    12345", "    INV042"},
        {"g4_a4_200dpi_p2.tif", 4, 1, "124 ", "    12346", "    INV043"},
        {"gray8_small.tif", 5, 8, "125 ", "    12347", "    INV044"},
        {"jpeg_small.tif", 7, 8, "126 ", "    12348", "    INV045"}};
    for (const Case& c : cases) {
        Page page = ReadPages(ReadBytes(kSamples / c.name)).at(0);
        EXPECT_EQ(page.fields.at(259).units.at(0), c.compression) << c.name;
        EXPECT_EQ(page.fields.at(258).units.at(0), c.bits) << c.name;
        EXPECT_EQ(page.fields.at(282).units, (std::vector<uint64_t>{200, 1})) << c.name;
        const Field& tag = page.fields.at(33535);
        EXPECT_EQ(tag.type, 7) << c.name;
        std::string block(tag.units.begin(), tag.units.end());
        ASSERT_EQ(block.size(), 600u) << c.name;
        EXPECT_EQ(block.substr(7, 4), c.at7) << c.name;
        EXPECT_EQ(block.substr(205, 10), c.at205) << c.name;
        EXPECT_EQ(block.substr(110, 9), c.at110) << c.name;
        EXPECT_EQ(block.substr(120, 4) + block.substr(131, 4), "250 100 ") << c.name;
        EXPECT_EQ(block[155], '1') << c.name;
        EXPECT_EQ(block[157], '0') << c.name;
        EXPECT_EQ(block.substr(256, 17), std::string("alpha;beta:gamma\0", 17)) << c.name;
    }
}

TEST(TiffWalk, CountsPagesAndRefusesBrokenFiles) {
    struct Case { const char* name; int32_t pages; } cases[] = {
        {"good_le.tif", 1}, {"multi_ifd.tif", 2}, {"tiled.tif", 1}, {"big_endian.tif", 1},
        {"ifd_self_loop.tif", -1}, {"truncated.tif", -1}, {"zero_length.tif", -1},
        {"random.tif", -1}, {"strip_past_eof.tif", -1}, {"missing_file.tif", -1}};
    for (const Case& c : cases) {
        int32_t got = CountTiffPages((kFixtures / c.name).string().c_str());
        if (c.pages > 0) EXPECT_EQ(got, c.pages) << c.name;
        else EXPECT_LT(got, 0) << c.name;
    }
}

}  // namespace
