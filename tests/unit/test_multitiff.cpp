// The multi-page TIFF appender: pages are copied with every tag and their compressed data
// bit for bit, broken sources and documents are refused without touching the document.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "component/multitiff.h"
#include "component/spare_name.h"
#include "component/tiff_note.h"
#include "component/tiff_page.h"
#include "component/tiff_walk.h"
#include "tests/unit/le_bytes.h"
#include "tests/unit/test_files.h"
#include "tests/unit/tiff_builder.h"
#include "tests/unit/tiff_reader.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = fs::path(__FILE__).parent_path().parent_path().parent_path();
const fs::path kFixtures = kRoot / "tests" / "fixtures";
const fs::path kSamples = kRoot / "samples";

using testfiles::FileSizeLimit;
using testfiles::ReadBytes;
using testfiles::WriteBytes;

// The pages as the checks compare them, read through the test tree's reader: every field
// decoded into its byte-order units.
struct Field {
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint64_t> units;
};
struct Page {
    std::map<uint16_t, Field> fields;
    std::string data;  // the strips or tiles, concatenated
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
    const tiffread::File file(b);
    if (!file.HasHeader()) return pages;
    if (order) *order = b[0];
    uint64_t ifd = file.First();
    tiffread::Directory d;
    while (ifd != 0 && pages.size() < 5000) {
        Page page;
        if (!file.ReadDirectory(ifd, d)) {
            ADD_FAILURE() << "no directory at " << ifd;
            break;
        }
        for (const tiffread::Entry& e : d.entries) {
            Field f;
            f.type = e.type;
            f.count = uint32_t(e.count);
            EXPECT_TRUE(e.known && file.Numbers(e, f.units)) << "tag " << e.tag << " unreadable";
            EXPECT_TRUE(page.fields.emplace(e.tag, f).second) << "tag " << e.tag << " twice";
        }
        uint16_t offsTag = page.fields.count(273) ? 273 : 324, cntsTag = offsTag == 273 ? 279 : 325;
        const Field& offs = page.fields.at(offsTag);
        const Field& cnts = page.fields.at(cntsTag);
        for (size_t k = 0; k < offs.units.size(); ++k) page.data += b.substr(offs.units[k], cnts.units.at(k));
        pages.push_back(page);
        EXPECT_TRUE(d.hasLink) << "the directory at " << ifd << " ends without its link";
        ifd = d.hasLink ? d.next : 0;
    }
    return pages;
}

uint32_t At32(const std::string& b, size_t at) {
    return uint32_t(Unsigned(b, at, 4, true));
}

struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

// A 16 by 2 bilevel page whose one strip is the 4 bytes at `strip`.
std::vector<Entry> Entries(uint32_t strip) {
    return {{256, 3, 1, 16},    {257, 3, 1, 2}, {258, 3, 1, 1}, {259, 3, 1, 1}, {262, 3, 1, 0},
            {273, 4, 1, strip}, {277, 3, 1, 1}, {278, 3, 1, 2}, {279, 4, 1, 4}};
}

void PutDirectory(std::string* s, const std::vector<Entry>& entries) {
    Put16(*s, uint32_t(entries.size()));
    for (const Entry& e : entries) {
        Put16(*s, e.tag);
        Put16(*s, e.type);
        Put32(*s, e.count);
        Put32(*s, e.value);
    }
    Put32(*s, 0);
}

// A little-endian one-page TIFF: its strip at 8, its directory at 12.
std::string PageFile(const std::vector<Entry>& entries) {
    std::string s("II*\0", 4);
    Put32(s, 12);
    s += std::string("\xF0\x0F\xAA\x55", 4);
    PutDirectory(&s, entries);
    return s;
}

// A one-page document made elsewhere with "MTIFLAST" at 8 followed by `fields`
// (8 bytes), a strip at 24 and the directory at 28.
std::string MagicDocument(const std::string& fields, const std::vector<Entry>& entries) {
    std::string s("II*\0", 4);
    Put32(s, 28);
    s += "MTIFLAST" + fields;
    s += std::string("\x0F\xF0\x55\xAA", 4);
    PutDirectory(&s, entries);
    return s;
}

bool IsPointer(uint16_t tag) {
    return tag == 273 || tag == 279 || tag == 324 || tag == 325 || tag == 330 || tag == 34665;
}

// The document's page holds the source's tags (values compared after decoding, so a
// change of byte order does not show), no others, and the same image data.
void ExpectSamePage(const Page& source, const Page& copy, const std::string& what) {
    for (const auto& [tag, f] : source.fields) {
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
              source.fields.at(279 + (source.fields.count(325) ? 46 : 0)).units)
        << what;
    EXPECT_TRUE(copy.data == source.data) << what << ": image data differ";
}

class MultiTiff : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testfiles::FreshTestFolder("multitiff");
        doc_ = (dir_ / "00000001.TIF").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string doc_;
};

TEST_F(MultiTiff, StartAndAppendKeepEveryPageBitForBit) {
    const std::vector<fs::path> sources = {
        kSamples / "g4_a4_200dpi_p1.tif", kSamples / "gray8_small.tif",  kSamples / "jpeg_small.tif",
        kFixtures / "tiled.tif",          kFixtures / "big_endian.tif",  kFixtures / "multi_ifd.tif",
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

// An append is never given its own document as the page, by whatever path it is named;
// a copy of the document (another file with the same bytes) is a page like any other.
TEST_F(MultiTiff, AnAppendRefusesItsOwnDocumentAsThePage) {
    ASSERT_GE(StartMultiTiff(doc_.c_str(), (kSamples / "g4_a4_200dpi_p1.tif").string().c_str()), 0);
    fs::create_hard_link(doc_, dir_ / "linked.tif");
    fs::copy_file(doc_, dir_ / "copy.tif");
    const std::string folder = dir_.string();
    const struct {
        std::string page;
        bool refused;
    } cases[] = {
        {doc_, true},
        {folder + "/./00000001.TIF", true},
        {folder + "//00000001.TIF", true},
        {folder + "/../" + dir_.filename().string() + "/00000001.TIF", true},
        {(dir_ / "linked.tif").string(), true},
        {(dir_ / "copy.tif").string(), false},
    };
    for (const auto& c : cases) {
        const std::string before = ReadBytes(doc_);
        const TiffOutcome outcome = AppendMultiTiffWithReason(doc_.c_str(), c.page.c_str());
        if (!c.refused) {
            EXPECT_EQ(outcome.result, kTiffOk) << c.page << ": " << TiffCheckName(outcome.check);
            EXPECT_EQ(CountTiffPages(doc_.c_str()), 2) << c.page;
            continue;
        }
        EXPECT_EQ(outcome.result, kTiffBadArgument) << c.page;
        EXPECT_EQ(outcome.check, TiffCheck::OwnDocument) << c.page;
        EXPECT_TRUE(ReadBytes(doc_) == before) << c.page << " changed the document";
    }
}

TEST_F(MultiTiff, BrokenSourcesAreRefusedAndTheDocumentStaysAsItWas) {
    const char* broken[] = {"truncated.tif",  "zero_length.tif",    "random.tif",
                            "huge_count.tif", "strip_past_eof.tif", "missing_file.tif"};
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

    // A value that lies past the end of the file is only that tag lost, as readers ignore it:
    // the page goes in without it.
    const std::string pastEnd = (kFixtures / "value_past_eof.tif").string();
    const TiffOutcome appended = AppendMultiTiffWithReason(doc_.c_str(), pastEnd.c_str());
    EXPECT_EQ(appended.result, kTiffOk) << TiffCheckName(appended.check);
    EXPECT_EQ(CountTiffPages(doc_.c_str()), 3);
    const std::string doc = ReadBytes(doc_);
    auto u16 = [&](size_t i) { return uint32_t(uint8_t(doc[i]) | uint8_t(doc[i + 1]) << 8); };
    const uint32_t last = u16(16) | u16(18) << 16;  // named by the note
    for (uint32_t i = 0; i < u16(last); ++i) EXPECT_NE(u16(last + 2 + 12 * i), 33535u);
    EXPECT_GT(u16(last), 5u);
}

std::vector<std::string> FolderNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(MultiTiff, AFailedStartLeavesWhatTheNameHeld) {
    const std::string big = (kSamples / "gray8_small.tif").string();
    const std::string earlier = ReadBytes(kSamples / "g4_a4_200dpi_p1.tif");
    struct Case {
        const char* what;
        bool nameHeldAFile;
        bool spareNameIsAFolder;
        rlim_t fileSizeLimit;  // 0: none
    };
    const Case cases[] = {
        {"disk full half way, over an earlier file", true, false, 4096},
        {"disk full half way, no earlier file", false, false, 4096},
        {"spare file cannot be made", true, true, 0},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (c.nameHeldAFile) WriteBytes(doc_, earlier);
        if (c.spareNameIsAFolder) fs::create_directories(SparePath(doc_, uint32_t(getpid())));
        const std::vector<std::string> before = FolderNames(dir_);
        int32_t r;
        if (c.fileSizeLimit) {
            FileSizeLimit limit(c.fileSizeLimit);
            r = StartMultiTiff(doc_.c_str(), big.c_str());
        } else {
            r = StartMultiTiff(doc_.c_str(), big.c_str());
        }
        EXPECT_LT(r, 0) << c.what;
        EXPECT_EQ(FolderNames(dir_), before) << c.what << ": a spare file was left or the name was taken";
        if (c.nameHeldAFile) EXPECT_TRUE(ReadBytes(doc_) == earlier) << c.what;
        else
            EXPECT_FALSE(fs::exists(doc_)) << c.what;
    }
    // And with room, the same start replaces the earlier file and leaves nothing beside it,
    // also where a run of the same process id stopped half way and left its spare file.
    for (const bool leftover : {false, true}) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteBytes(doc_, earlier);
        if (leftover) WriteBytes(SparePath(doc_, uint32_t(getpid())), "half a document");
        EXPECT_EQ(StartMultiTiff(doc_.c_str(), big.c_str()), 0) << "leftover spare: " << leftover;
        EXPECT_EQ(FolderNames(dir_), std::vector<std::string>{"00000001.TIF"}) << "leftover spare: " << leftover;
        EXPECT_EQ(CountTiffPages(doc_.c_str()), 1) << "leftover spare: " << leftover;
    }
}

// The spare file fits wherever the document does: it is never longer than the document's
// path, never a .TIF name, and never the document itself.
TEST(SpareName, IsNoLongerThanTheDocument) {
    struct Case {
        const char* document;
        uint32_t process;
        const char* spare;
    };
    const Case cases[] = {
        {"C:\\out\\B1\\00000001.TIF", 0x1A2B3C4Du, "C:\\out\\B1\\1A2B3C4D.new"},
        {"/tmp/b/00000001.TIF", 0x1A2B3C4Du, "/tmp/b/1A2B3C4D.new"},
        {"C:\\out\\document-0001.tif", 0xABCu, "C:\\out\\docum00000ABC.new"},
        {"C:\\out\\a.tif", 0x1A2B3C4Du, "C:\\out\\D.new"},
        {"/d/a.tif", 0x1234u, "/d/4.new"},
        {"00000001.TIF", 7u, "00000007.new"},
        // Too short for a digit and ".new", or the spare name would be the document's own.
        {"C:\\out\\a.tf", 7u, "C:\\out\\a.tf.00000007.new"},
        {"C:\\out\\00000007.NEW", 7u, "C:\\out\\00000007.NEW.00000007.new"},
        {"C:\\out\\d.new", 0xDu, "C:\\out\\d.new.0000000D.new"},
    };
    for (const Case& c : cases) EXPECT_EQ(SparePath(c.document, c.process), c.spare) << c.document;
}

// Every folder length up to the one whose document just fits the 259 characters: the spare
// file fits too, the document is begun and appended to, and nothing is left beside it.
TEST_F(MultiTiff, ADocumentIsBegunInEveryFolderItFits) {
    constexpr size_t kMostPath = 259;
    const std::string name = "00000001.TIF";
    const std::string page = (kSamples / "g4_a4_200dpi_p1.tif").string();
    for (size_t folderLength = 230; folderLength + 1 + name.size() <= kMostPath; ++folderLength) {
        fs::remove_all(dir_);
        std::string folder = dir_.string() + "/";
        ASSERT_LT(folder.size(), folderLength);
        folder.append(folderLength - folder.size(), 'f');
        fs::create_directories(folder);
        const std::string doc = folder + "/" + name;
        EXPECT_LE(SparePath(doc, uint32_t(getpid())).size(), doc.size()) << folderLength;
        EXPECT_EQ(StartMultiTiff(doc.c_str(), page.c_str()), 0) << folderLength;
        EXPECT_EQ(AppendMultiTiff(doc.c_str(), page.c_str()), 0) << folderLength;
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{name}) << folderLength;
        EXPECT_EQ(CountTiffPages(doc.c_str()), 2) << folderLength;
    }
}

TEST_F(MultiTiff, AnAppendThatRunsOutOfRoomLeavesTheDocumentAsItWas) {
    ASSERT_GE(StartMultiTiff(doc_.c_str(), (kSamples / "g4_a4_200dpi_p1.tif").string().c_str()), 0);
    const std::string before = ReadBytes(doc_);
    {
        FileSizeLimit limit(before.size() + 1000);
        EXPECT_LT(AppendMultiTiff(doc_.c_str(), (kSamples / "gray8_small.tif").string().c_str()), 0);
    }
    EXPECT_TRUE(ReadBytes(doc_) == before);
    ASSERT_GE(AppendMultiTiff(doc_.c_str(), (kSamples / "gray8_small.tif").string().c_str()), 0);
    EXPECT_EQ(CountTiffPages(doc_.c_str()), 2);
}

TEST_F(MultiTiff, AppendsThatWouldPassTheDocumentLimitAreRefused) {
    // A real one-page document made sparse up to near the limit: its chain is walked, and
    // only the bytes around the append are ever read or written.
    const std::string page = (kFixtures / "good_le.tif").string();
    const uint64_t pageTail = 4096;  // more than the tail that good_le.tif adds
    struct Case {
        const char* what;
        uint64_t size;
        bool taken;
    };
    const Case cases[] = {
        {"well below the limit", kMaxDocument - 100000, true},
        {"the tail would end past the limit", kMaxDocument - 100, false},
        {"at the limit already", kMaxDocument, false},
        {"exactly 2 GiB", kMaxDocument + 1, false},
        {"past the limit already", kMaxDocument + 2, false},
        {"past the classic format's 4 GiB", (uint64_t(1) << 32) + 8, false},
    };
    for (const Case& c : cases) {
        ASSERT_GE(StartMultiTiff(doc_.c_str(), page.c_str()), 0) << c.what;
        const std::string head = ReadBytes(doc_);
        ASSERT_EQ(truncate64(doc_.c_str(), off64_t(c.size)), 0) << c.what;
        const int32_t r = AppendMultiTiff(doc_.c_str(), page.c_str());
        const uint64_t now = fs::file_size(doc_);
        std::string start(head.size(), '\0');
        {
            std::ifstream in(doc_, std::ios::binary);
            in.read(&start[0], std::streamsize(start.size()));
        }
        if (c.taken) {
            EXPECT_GE(r, 0) << c.what;
            EXPECT_GT(now, c.size) << c.what;
            EXPECT_LE(now, c.size + pageTail) << c.what;
        } else {
            EXPECT_EQ(r, kTiffTooLarge) << c.what;
            EXPECT_EQ(now, c.size) << c.what;
            EXPECT_TRUE(start == head) << c.what;
        }
        fs::remove(doc_);
    }
}

// Every refusal names the check that gave it, and the tag where one tag is at fault.
TEST_F(MultiTiff, RefusalsNameTheirCheck) {
    struct Case {
        const char* what;
        const char* document;  // a fixture the page is appended to; nullptr: a good document
        const char* page;      // a fixture; nullptr: no path
        int32_t result;
        TiffCheck check;
        uint16_t tag;
        std::string documentBytes = {};  // when set, the document; else `document`
        std::string pageBytes = {};      // when set, the page; else `page`
    };
    // A BigTIFF page whose header's reserved word, which must be 0, is 1.
    tiffbuild::Builder reserved(true, true);
    reserved.SetFirst(reserved.Directory(tiffbuild::GrayPage(16, 2, 1, reserved.Data("page"), 4)));
    reserved.Patch(6, 1, 2);
    const Case cases[] = {
        {"no page path", nullptr, nullptr, kTiffBadArgument, TiffCheck::Argument, 0},
        {"no page file", nullptr, "missing_file.tif", kTiffPageUnreadable, TiffCheck::PageOpen, 0},
        {"an empty page", nullptr, "zero_length.tif", kTiffPageInvalid, TiffCheck::Header, 0},
        {"random bytes", nullptr, "random.tif", kTiffPageInvalid, TiffCheck::Header, 0},
        {"a page cut inside its directory", nullptr, "truncated.tif", kTiffPageInvalid, TiffCheck::DirectoryPlace, 0},
        // Their values lie past the end, which is found before their size is held to the bound.
        {"2^30 strips", nullptr, "huge_count.tif", kTiffPageInvalid, TiffCheck::ValueOutside, 273},
        {"a strip past the end", nullptr, "strip_past_eof.tif", kTiffPageInvalid, TiffCheck::BlockOutside, 273},
        {"a document that loops", "ifd_self_loop.tif", "good_le.tif", kTiffDocumentInvalid, TiffCheck::DocumentChain,
         0},
        {"a document of random bytes", "random.tif", "good_le.tif", kTiffDocumentInvalid, TiffCheck::DocumentHeader, 0},
        {"an empty document", "zero_length.tif", "good_le.tif", kTiffDocumentInvalid, TiffCheck::DocumentHeader, 0},
        {"no document", "missing_file.tif", "good_le.tif", kTiffDocumentUnreadable, TiffCheck::DocumentOpen, 0},
        {"a document with no page", "(bytes)", "good_le.tif", kTiffDocumentInvalid, TiffCheck::DocumentChain, 0,
         std::string("II*\0\0\0\0\0", 8)},
        {"a BigTIFF header's reserved word of 1",
         nullptr,
         "(bytes)",
         kTiffPageInvalid,
         TiffCheck::Header,
         0,
         {},
         reserved.Bytes()},
    };
    for (const Case& c : cases) {
        if (!c.documentBytes.empty()) {
            WriteBytes(doc_, c.documentBytes);
        } else if (c.document) {
            fs::remove(doc_);
            if (fs::exists(kFixtures / c.document)) WriteBytes(doc_, ReadBytes(kFixtures / c.document));
        } else {
            ASSERT_GE(StartMultiTiff(doc_.c_str(), (kFixtures / "good_le.tif").string().c_str()), 0);
        }
        std::string page = c.page ? (kFixtures / c.page).string() : std::string();
        if (!c.pageBytes.empty()) {
            page = (dir_ / "page.tif").string();
            WriteBytes(page, c.pageBytes);
        }
        const TiffOutcome r = AppendMultiTiffWithReason(doc_.c_str(), c.page ? page.c_str() : nullptr);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.check, c.check) << c.what << ": " << TiffCheckName(r.check);
        EXPECT_EQ(r.tag, c.tag) << c.what;
        EXPECT_STRNE(TiffCheckName(r.check), "unknown") << c.what;
    }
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
    struct Case {
        const char* what;
        size_t added;  // bytes added by someone else after the last directory
        bool renoted;  // and the note's check value made to match the new size
    };
    const Case cases[] = {
        {"7 bytes added: the note's size no longer matches", 7, false},
        {"2 bytes added and the note made to match: its directory does not end the file", 2, true},
    };
    for (const Case& c : cases) {
        ASSERT_GE(StartMultiTiff(doc_.c_str(), (kFixtures / "good_le.tif").string().c_str()), 0);
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), (kFixtures / "tiled.tif").string().c_str()), 0);
        std::string grown = ReadBytes(doc_) + std::string(c.added, 'x');
        if (c.renoted) {
            uint8_t fields[8];
            const uint8_t* head = reinterpret_cast<const uint8_t*>(grown.data());
            MakeNoteFields(head, ByteOrder::Little, At32(grown, 16), uint32_t(grown.size()), fields);
            grown.replace(16, 8, reinterpret_cast<const char*>(fields), 8);
        }
        WriteBytes(doc_, grown);
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), (kFixtures / "big_endian.tif").string().c_str()), 0) << c.what;
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), (kFixtures / "good_le.tif").string().c_str()), 0) << c.what;
        std::vector<Page> pages = ReadPages(ReadBytes(doc_));
        ASSERT_EQ(pages.size(), 4u) << c.what;
        ExpectSamePage(ReadPages(ReadBytes(kFixtures / "big_endian.tif"))[0], pages[2], c.what);
        EXPECT_EQ(CountTiffPages(doc_.c_str()), 4) << c.what;
    }
}

TEST_F(MultiTiff, PagesWithoutUsableDimensionsAreRefused) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
    };
    auto with = [](size_t index, Entry replacement) {
        std::vector<Entry> e = Entries(8);
        e[index] = replacement;
        return e;
    };
    auto without = [](size_t index) {
        std::vector<Entry> e = Entries(8);
        e.erase(e.begin() + index);
        return e;
    };
    const Case cases[] = {
        {"no width", without(0)},
        {"no length", without(1)},
        {"two widths", with(0, {256, 3, 2, 16 | 16 << 16})},
        {"width of zero", with(0, {256, 4, 1, 0})},
        {"length of zero", with(1, {257, 3, 1, 0})},
        {"width as a rational", with(0, {256, 5, 1, 0})},
        {"length as a byte", with(1, {257, 1, 1, 2})},
    };
    const std::string good = (dir_ / "good.tif").string();
    WriteBytes(good, PageFile(with(0, {256, 4, 1, 16})));  // a LONG width is a width
    ASSERT_GE(StartMultiTiff(doc_.c_str(), good.c_str()), 0);
    const std::string before = ReadBytes(doc_);
    for (const Case& c : cases) {
        const std::string page = (dir_ / "page.tif").string();
        WriteBytes(page, PageFile(c.entries));
        EXPECT_LT(StartMultiTiff(doc_.c_str(), page.c_str()), 0) << c.what;
        EXPECT_LT(AppendMultiTiff(doc_.c_str(), page.c_str()), 0) << c.what;
        EXPECT_TRUE(ReadBytes(doc_) == before) << c.what;
    }
    EXPECT_EQ(CountTiffPages(doc_.c_str()), 1);
}

TEST_F(MultiTiff, TheNoteNamesTheLastDirectoryAndChecksTheFile) {
    const std::string page = (kFixtures / "good_le.tif").string();
    ASSERT_GE(StartMultiTiff(doc_.c_str(), page.c_str()), 0);
    for (int pages = 1; pages <= 3; ++pages) {
        std::string b = ReadBytes(doc_);
        ASSERT_EQ(b.substr(8, 8), "MTIFLAST");
        uint32_t last = At32(b, 4);
        for (int i = 1; i < pages; ++i) last = At32(b, last + 2 + 12 * Unsigned(b, last, 2, true));
        EXPECT_EQ(At32(b, 16), last) << pages;
        EXPECT_EQ(At32(b, 20),
                  NoteCheck(reinterpret_cast<const uint8_t*>(b.data()), ByteOrder::Little, last, uint32_t(b.size())))
            << pages;
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), page.c_str()), 0);
    }
    EXPECT_EQ(CountTiffPages(doc_.c_str()), 4);
}

TEST_F(MultiTiff, OnlyANoteWithItsCheckValueIsTrusted) {
    const std::string page = (kFixtures / "good_le.tif").string();
    ASSERT_GE(StartMultiTiff(doc_.c_str(), page.c_str()), 0);
    const std::string made = ReadBytes(doc_);
    // A chain that cannot be walked: the first of two directories claims no entries.
    ASSERT_GE(AppendMultiTiff(doc_.c_str(), page.c_str()), 0);
    std::string broken = ReadBytes(doc_);
    broken[At32(made, 4)] = 0;
    broken[At32(made, 4) + 1] = 0;
    WriteBytes(doc_, broken);
    EXPECT_GE(AppendMultiTiff(doc_.c_str(), page.c_str()), 0) << "a matching note spares the walk";
    broken[21] ^= 1;
    WriteBytes(doc_, broken);
    EXPECT_LT(AppendMultiTiff(doc_.c_str(), page.c_str()), 0) << "a note that does not match is walked";
    EXPECT_TRUE(ReadBytes(doc_) == broken);

    // A note whose check value matches, in a header whose first directory lies inside the
    // note: the note is not the component's, and the walk from there finds no chain.
    std::string inside = made;
    inside.replace(4, 4, std::string("\x08\0\0\0", 4));
    uint8_t note[8];
    MakeNoteFields(reinterpret_cast<const uint8_t*>(inside.data()), ByteOrder::Little, At32(inside, 16),
                   uint32_t(inside.size()), note);
    inside.replace(16, 8, reinterpret_cast<const char*>(note), 8);
    WriteBytes(doc_, inside);
    EXPECT_EQ(AppendMultiTiffWithReason(doc_.c_str(), page.c_str()).check, TiffCheck::DocumentChain)
        << "a first directory inside the note";
    EXPECT_TRUE(ReadBytes(doc_) == inside);

    // Someone else added a directory that ends the file but is on no chain, and a note
    // of the old kind (offset and size, no check value) that names it: the page must
    // still go after the chain's real last directory.
    std::string orphaned = made;
    const uint32_t orphan = uint32_t(orphaned.size());
    orphaned += made.substr(At32(made, 4));
    std::string fields;
    Put32(fields, orphan);
    Put32(fields, uint32_t(orphaned.size()));
    orphaned.replace(16, 8, fields);
    WriteBytes(doc_, orphaned);
    ASSERT_GE(AppendMultiTiff(doc_.c_str(), page.c_str()), 0);
    EXPECT_EQ(CountTiffPages(doc_.c_str()), 2);
    // The walk found nothing over the note, so the note now names the new page.
    std::string b = ReadBytes(doc_);
    uint32_t second = At32(b, At32(b, 4) + 2 + 12 * Unsigned(b, At32(b, 4), 2, true));
    EXPECT_GT(second, orphan);
    EXPECT_EQ(At32(b, 16), second);
    EXPECT_EQ(At32(b, 20),
              NoteCheck(reinterpret_cast<const uint8_t*>(b.data()), ByteOrder::Little, second, uint32_t(b.size())));
}

TEST_F(MultiTiff, TheNoteIsNeverWrittenOverWhatTheChainUses) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
    };
    auto plus = [](Entry extra) {
        std::vector<Entry> e = Entries(24);
        e.push_back(extra);
        return e;
    };
    std::vector<Entry> stripOverNote = Entries(8);
    stripOverNote[8] = {279, 4, 1, 16};  // the strip is bytes 8 to 23
    const Case cases[] = {
        {"strip over the note", stripOverNote},
        {"value over the note", plus({305, 2, 8, 12})},
        {"value ending in the note", plus({305, 2, 6, 4})},
        {"sub-directory in the note", plus({330, 4, 1, 16})},
        {"value of an unknown type", plus({40000, 99, 1, 20})},
    };
    const std::string page = (kFixtures / "good_le.tif").string();
    for (const Case& c : cases) {
        const std::string original = MagicDocument(std::string(8, '\x11'), c.entries);
        WriteBytes(doc_, original);
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), page.c_str()), 0) << c.what;
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), page.c_str()), 0) << c.what;
        std::string now = ReadBytes(doc_);
        EXPECT_EQ(now.substr(8, 16), original.substr(8, 16)) << c.what;
        // Only the old last directory's link changed.
        const size_t link = 28 + 2 + 12 * c.entries.size();
        EXPECT_GE(At32(now, link), original.size()) << c.what;
        now.replace(link, 4, original.substr(link, 4));
        EXPECT_TRUE(now.compare(0, original.size(), original) == 0) << c.what;
        EXPECT_EQ(CountTiffPages(doc_.c_str()), 3) << c.what;
    }
    // With nothing over it, a note found with the magic is taken over.
    WriteBytes(doc_, MagicDocument(std::string(8, '\x11'), Entries(24)));
    ASSERT_GE(AppendMultiTiff(doc_.c_str(), page.c_str()), 0);
    std::string b = ReadBytes(doc_);
    EXPECT_EQ(At32(b, 16), At32(b, 28 + 2 + 12 * 9));
    EXPECT_EQ(CountTiffPages(doc_.c_str()), 2);
}

// A directory of `entries` linked to `next`, as bytes to place after a page's own.
std::string Directory(const std::vector<Entry>& entries, uint32_t next = 0) {
    std::string s;
    PutDirectory(&s, entries);
    s.resize(s.size() - 4);
    Put32(s, next);
    return s;
}

std::string Longs(const std::vector<uint32_t>& values) {
    std::string s;
    for (uint32_t v : values) Put32(s, v);
    return s;
}

// A document made elsewhere whose out-of-line value lies over the 4-byte link of its last
// directory: the append rewrites that link, which would change the value, so it must refuse
// and leave every byte. A value is measured by its size in bytes, not by its count. The
// directories that entries point at are the page's too, with all they use.
TEST_F(MultiTiff, AValueOverTheLastLinkIsNeverRewritten) {
    // The strip at 8, the directory at 12 with the extra entry last; the link at 134.
    constexpr uint32_t kLink = 12 + 2 + 12 * 10;
    constexpr uint32_t kSub = kLink + 4, kSubNext = kSub + 2 + 12 * 2 + 4;  // directories after the link
    const std::string sub = Directory({{256, 3, 1, 16}, {257, 3, 1, 2}});
    const std::string subStripOverLink = Directory({{273, 4, 1, kLink}, {279, 4, 1, 4}});
    struct Case {
        const char* what;
        Entry extra;        // the directory's tenth entry
        std::string after;  // bytes after the link
        bool refused;
    } cases[] = {
        {"RATIONAL starting at the link", {318, 5, 1, kLink}, std::string("\1\0\0\0", 4), true},
        {"SRATIONAL starting at the link", {318, 10, 1, kLink}, std::string("\1\0\0\0", 4), true},
        {"DOUBLE starting at the link", {318, 12, 1, kLink}, std::string(4, '\0'), true},
        {"4 SHORTs starting at the link", {318, 3, 4, kLink}, std::string(4, '\7'), true},
        {"20 RATIONALs from the strip over the whole directory", {318, 5, 20, 8}, std::string(30, '\1'), true},
        {"3 SHORTs ending in the link", {318, 3, 3, kLink - 2}, std::string(4, '\7'), true},
        // Besides the strips, whose counts say where they end: tiles of no counts may reach anywhere.
        {"tile offsets without counts at the link", {324, 4, 1, kLink}, std::string(4, '\7'), true},
        {"RATIONAL right after the link", {318, 5, 1, kLink + 4}, std::string("\3\0\0\0\1\0\0\0", 8), false},
        {"4 SHORTs right after the link", {318, 3, 4, kLink + 4}, std::string(8, '\7'), false},
        {"a SubIFD of type IFD right after the link", {330, 13, 1, kSub}, sub, false},
        {"a SubIFD of type LONG right after the link", {330, 4, 1, kSub}, sub, false},
        {"two SubIFDs of type IFD, the second at the link", {330, 13, 2, kSub}, Longs({kSub + 8, kLink}) + sub, true},
        {"a SubIFD of type IFD at the link", {330, 13, 1, kLink}, std::string(4, '\0'), true},
        {"a SubIFD of type IFD whose strip is the link", {330, 13, 1, kSub}, subStripOverLink, true},
        {"a SubIFD of type LONG whose strip is the link", {330, 4, 1, kSub}, subStripOverLink, true},
        {"an EXIF directory whose value starts at the link",
         {34665, 4, 1, kSub},
         Directory({{33434, 5, 1, kLink}}),
         true},
        {"a SubIFD chained after a SubIFD, whose strip is the link",
         {330, 13, 1, kSub},
         Directory({{256, 3, 1, 16}, {257, 3, 1, 2}}, kSubNext) + subStripOverLink,
         true},
        {"a SubIFD chained after a SubIFD, right after it",
         {330, 13, 1, kSub},
         Directory({{256, 3, 1, 16}, {257, 3, 1, 2}}, kSubNext) + sub,
         false},
    };
    const std::string page = (kFixtures / "good_le.tif").string();
    for (const Case& c : cases) {
        std::vector<Entry> entries = Entries(8);
        entries.push_back(c.extra);
        const std::string original = PageFile(entries) + c.after;
        ASSERT_EQ(PageFile(entries).size(), kLink + 4u) << c.what;
        WriteBytes(doc_, original);
        const int32_t result = AppendMultiTiff(doc_.c_str(), page.c_str());
        const std::string now = ReadBytes(doc_);
        if (c.refused) {
            EXPECT_LT(result, 0) << c.what;
            EXPECT_TRUE(now == original) << c.what;
            continue;
        }
        ASSERT_GE(result, 0) << c.what;
        EXPECT_EQ(CountTiffPages(doc_.c_str()), 2) << c.what;
        std::string unlinked = now.substr(0, original.size());
        unlinked.replace(kLink, 4, original.substr(kLink, 4));
        EXPECT_TRUE(unlinked == original) << c.what << ": only the link may change";
    }
}

// Runs `call` in a child process whose files cannot grow past `limit` bytes (the system's
// own file-size limit, as on a full disk); its result, or 1 when the child did not end.
int32_t UnderFileSizeLimit(off_t limit, int32_t (*call)(const char*, const char*), const std::string& doc,
                           const std::string& page) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
        struct rlimit rl = {rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &rl);
        _exit(call(doc.c_str(), page.c_str()) < 0 ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 1;
    return WEXITSTATUS(status) == 0 ? -1 : 0;
}

// A write that fails part way (a full disk) is a negative result, and the document keeps
// every byte it had: the page's data and directory go past the end before the link.
TEST_F(MultiTiff, AFailedWriteIsRefusedAndLeavesTheDocument) {
    const std::string page = (kSamples / "gray8_small.tif").string();
    ASSERT_GE(StartMultiTiff(doc_.c_str(), (kFixtures / "good_le.tif").string().c_str()), 0);
    ASSERT_GE(AppendMultiTiff(doc_.c_str(), (kFixtures / "tiled.tif").string().c_str()), 0);
    const std::string original = ReadBytes(doc_);
    const off_t pageSize = off_t(fs::file_size(page));
    for (off_t room : {off_t(0), off_t(1), off_t(9), pageSize / 4, pageSize / 2}) {
        WriteBytes(doc_, original);
        EXPECT_LT(UnderFileSizeLimit(off_t(original.size()) + room, AppendMultiTiff, doc_, page), 0) << room;
        EXPECT_TRUE(ReadBytes(doc_).compare(0, original.size(), original) == 0) << room;
        EXPECT_EQ(CountTiffPages(doc_.c_str()), 2) << room;
    }
    // With room for all of it the same append goes in.
    WriteBytes(doc_, original);
    EXPECT_GE(UnderFileSizeLimit(off_t(original.size()) + 2 * pageSize, AppendMultiTiff, doc_, page), 0);
    EXPECT_EQ(CountTiffPages(doc_.c_str()), 3);
    // A new document that cannot be written whole is a failure too.
    const std::string fresh = (dir_ / "00000002.TIF").string();
    for (off_t room : {off_t(0), off_t(30), pageSize / 2})
        EXPECT_LT(UnderFileSizeLimit(room, StartMultiTiff, fresh, page), 0) << room;
}

// Samples turned for a document of the other byte order are turned whole across the
// component's 1 MiB write buffer, also when a pad byte before the page leaves the buffer one
// byte short of a whole sample.
TEST_F(MultiTiff, TurnedSamplesStayWholeAcrossTheWriteBuffer) {
    const uint32_t width = 1024, height = 600;  // one strip of 1,228,800 bytes
    std::string strip;
    for (uint32_t i = 0; i < width * height; ++i) Put16(strip, (i * 2654435761u) >> 16);
    std::string page("II*\0", 4);
    Put32(page, 8 + uint32_t(strip.size()));
    page += strip;
    const std::vector<Entry> entries = {{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 16},
                                        {259, 3, 1, 1},     {262, 3, 1, 1},      {273, 4, 1, 8},
                                        {277, 3, 1, 1},     {278, 4, 1, height}, {279, 4, 1, uint32_t(strip.size())}};
    PutDirectory(&page, entries);
    const std::string pagePath = (dir_ / "wide.tif").string();
    WriteBytes(pagePath, page);
    std::string turned = strip;
    for (size_t i = 0; i + 1 < turned.size(); i += 2) std::swap(turned[i], turned[i + 1]);

    const std::string bigEndian = ReadBytes(kFixtures / "corpus" / "be_gray8.tif");
    ASSERT_EQ(bigEndian.size() % 2, 0u);
    for (const std::string& tail : {std::string(), std::string(1, '\0'), std::string(3, '\0')}) {
        WriteBytes(doc_, bigEndian + tail);
        ASSERT_GE(AppendMultiTiff(doc_.c_str(), pagePath.c_str()), 0) << tail.size();
        std::vector<Page> pages = ReadPages(ReadBytes(doc_));
        ASSERT_EQ(pages.size(), 2u) << tail.size();
        EXPECT_EQ(pages[1].data.size(), turned.size()) << tail.size();
        EXPECT_TRUE(pages[1].data == turned) << tail.size() << " bytes after the document's end";
    }
}

// Image data past the page's first block is copied inside the OS where it can be, and through
// memory where it cannot (a page on another file system, such as /dev/shm): either way byte
// for byte, and the same document.
TEST_F(MultiTiff, ImageDataPastTheFirstBlockIsCopiedWholeFromAnotherFileSystem) {
    const uint32_t width = 2048, height = 1200;  // one strip of 2,457,600 bytes, 8-bit gray
    std::string strip;
    for (uint32_t i = 0; i < width * height; ++i) strip += char((i * 2654435761u) >> 24);
    std::string page("II*\0", 4);
    Put32(page, 8 + uint32_t(strip.size()));
    page += strip;
    PutDirectory(&page, {{256, 4, 1, width},
                         {257, 4, 1, height},
                         {258, 3, 1, 8},
                         {259, 3, 1, 1},
                         {262, 3, 1, 1},
                         {273, 4, 1, 8},
                         {277, 3, 1, 1},
                         {278, 4, 1, height},
                         {279, 4, 1, uint32_t(strip.size())}});
    std::vector<fs::path> places = {dir_ / "wide.tif"};
    if (fs::is_directory("/dev/shm"))
        places.push_back(fs::path("/dev/shm") / ("salvenor_wide_" + std::to_string(getpid()) + ".tif"));
    std::string first;
    for (const fs::path& place : places) {
        WriteBytes(place, page);
        ASSERT_GE(StartMultiTiff(doc_.c_str(), (kFixtures / "good_le.tif").string().c_str()), 0);
        const int32_t appended = AppendMultiTiff(doc_.c_str(), place.string().c_str());
        const int32_t started = StartMultiTiff((dir_ / "second.tif").string().c_str(), place.string().c_str());
        fs::remove(place);
        ASSERT_GE(appended, 0) << place;
        ASSERT_GE(started, 0) << place;
        std::vector<Page> pages = ReadPages(ReadBytes(doc_));
        ASSERT_EQ(pages.size(), 2u) << place;
        EXPECT_TRUE(pages[1].data == strip) << place;
        EXPECT_TRUE(ReadPages(ReadBytes(dir_ / "second.tif")).at(0).data == strip) << place;
        if (first.empty()) first = ReadBytes(doc_);
        else
            EXPECT_TRUE(ReadBytes(doc_) == first) << place << ": not the same document";
    }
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
    struct Case {
        const char* name;
        uint64_t compression, bits;
        const char *at7, *at110, *at205;
    } cases[] = {{"g4_a4_200dpi_p1.tif", 4, 1, "123 ", "    12345", "    INV042"},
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
    struct Case {
        const char* name;
        int32_t pages;
        std::string bytes = {};             // when set, the document; else the fixture `name`
        TiffCheck check = TiffCheck::None;  // when set, the check that refuses it
        uint16_t tag = 0;
    };
    std::vector<Entry> xmpPastTheEnd = Entries(8);
    xmpPastTheEnd.push_back({700, 1, 200, 8});
    const Case cases[] = {
        {"good_le.tif", 1},
        {"multi_ifd.tif", 2},
        {"tiled.tif", 1},
        {"big_endian.tif", 1},
        {"ifd_self_loop.tif", -1},
        {"truncated.tif", -1},
        {"zero_length.tif", -1},
        {"random.tif", -1},
        {"strip_past_eof.tif", -1},
        {"missing_file.tif", -1},
        // In a document every value must be there, as its pages are taken whole.
        {"a page whose XMP packet lies past the end", -1, PageFile(xmpPastTheEnd), TiffCheck::ValueOutside, 700},
        {"a header naming no directory", -1, std::string("II*\0\0\0\0\0", 8), TiffCheck::DocumentChain},
    };
    const fs::path dir = testfiles::FreshTestFolder("tiff_walk");
    for (const Case& c : cases) {
        fs::path path = kFixtures / c.name;
        if (!c.bytes.empty()) WriteBytes(path = dir / "document.tif", c.bytes);
        const TiffOutcome got = CountTiffPagesWithReason(path.string().c_str());
        if (c.pages > 0) EXPECT_EQ(got.result, c.pages) << c.name;
        else
            EXPECT_LT(got.result, 0) << c.name;
        if (c.check != TiffCheck::None) {
            EXPECT_EQ(got.check, c.check) << c.name << ": " << TiffCheckName(got.check);
            EXPECT_EQ(got.tag, c.tag) << c.name;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
