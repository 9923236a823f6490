// Whole batches over the recording platform while it fails as the platform does:
// a disk that fills at every byte of the batch, a cut copy that another program
// holds, an image that another program holds open without sharing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/exports.h"
#include "records/events.h"
#include "records/records.h"
#include "records/state.h"
#include "rules/profile_text.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/index_lines.h"
#include "tests/unit/output_fake.h"
#include "tests/unit/sheet_record.h"

namespace {
const char* const kSettings = "C:\\S.INI";
const char* const kExport = "C:\\EXPORT\\export.exe";
const char* const kSources[] = {"C:\\SCAN\\s0.tif", "C:\\SCAN\\s1.tif", "C:\\SCAN\\s2.tif"};
const char* const kImageIndex = "C:\\OUT\\B1\\IMAGES.DAT";
const char* const kDocumentIndex = "C:\\OUT\\B1\\INDEX.DAT";

std::string Source(int n) {
    std::string tag(300, ' ');
    tag.replace(110, 5, "1234" + std::to_string(n));
    tag.replace(205, 6, "INV04" + std::to_string(n));
    tag.replace(256, 8, "extra" + std::to_string(n) + ":x");
    return TiffWithTag(33535, tag);
}

struct Play {
    FakePlatform fake;
    FakeComponent component{fake};
    std::vector<std::string> untold;  // events that gave 0 without a box
    std::string settingsBefore;

    explicit Play(long long freeBytes = -1, bool heldCopies = false) {
        fake.AddFolder("C:\\OUT");
        fake.AddFolder("C:\\SCAN");
        for (int n = 0; n < 3; ++n) fake.AddFile(kSources[n], Source(n));
        fake.SetProfile(kSettings, "OutputSCP", "ExportApplication", std::string("<") + kExport + ">");
        fake.programs[kExport] = 0;
        PluginOptions = {1, 1, 1, 0};
        fake.freeBytes = freeBytes;
        fake.heldCopies = heldCopies;
    }

    void Event(const char* what, uint32_t code, void* record) {
        const size_t boxes = fake.boxes.size();
        if (OutputFormatProcess(code, record) == 0 && fake.boxes.size() == boxes) untold.push_back(what);
    }
    void Sheet(int32_t side0, const char* image0, int32_t side1, const char* image1) {
        XferImgRec record = SheetRecord(side0, image0, side1, image1);
        Event("XferImg", EVENT_XFER_IMG, &record);
    }
    void StartDocument() {
        StartDocRec start = MakeRecord<StartDocRec>(kStartDocSignature);
        Event("StartDoc", EVENT_START_DOC, &start);
    }
    void EndDocument(const char* fields) {
        EndDocRec end = MakeRecord<EndDocRec>(kEndDocSignature);
        end.indexFields = fields;
        Event("EndDoc", EVENT_END_DOC, &end);
    }
    // Two documents: a duplex sheet and a simplex one, then a sheet with its back side only.
    void Batch() {
        StartBtcRec start = MakeRecord<StartBtcRec>(kStartBtcSignature);
        start.outputRoot = "C:\\OUT";
        start.settingsPath = kSettings;
        start.batchName = "B1";
        start.exportNumber = 7;
        Event("StartBtc", EVENT_START_BTC, &start);
        StartDocument();
        Sheet(0, kSources[0], 1, kSources[1]);
        Sheet(2, kSources[2], -1, "");
        EndDocument("01Invoice\0");
        StartDocument();
        Sheet(-1, "", 3, kSources[1]);
        EndDocument("01Letter\0");
        fake.ProfileText(kSettings, &settingsBefore);
        EndBtcRec end = MakeRecord<EndBtcRec>(kEndBtcSignature);
        Event("EndBtc", EVENT_END_BTC, &end);
    }

    // Every file of the batch folder but the index files is a whole copy of a
    // source, or a document of whole pages of them.
    void ExpectWholeImages(const std::string& where) {
        for (const std::string& key : fake.Children("C:\\OUT\\B1")) {
            const FakeNode& node = fake.nodes[key];
            if (node.name == "INDEX.DAT" || node.name == "IMAGES.DAT") continue;
            std::string rest = node.data;
            bool whole = false;
            for (int n = 0; n < 3 && !whole; ++n) whole = rest == Source(n);
            while (!whole && !rest.empty()) {
                bool page = false;
                for (int n = 0; n < 3 && !page; ++n) {
                    const std::string piece = "[" + Source(n) + "]";
                    if (rest.compare(0, piece.size(), piece) == 0) rest.erase(0, piece.size()), page = true;
                }
                if (!page) break;
                whole = rest.empty();
            }
            EXPECT_TRUE(whole) << where << ": " << node.name << " is neither a whole copy nor a document of pages";
        }
    }
};

// The disk fills at every byte that the batch writes: each index line is whole
// or absent, each copy whole or absent, the settings file old or new, and each
// failure told.
TEST(PartialEffects, ADiskThatFillsAtEveryByteOfTheBatch) {
    std::string cleanIndex, cleanImages;
    long long used = 0;
    {
        const long long plenty = 1 << 30;
        Play clean(plenty);
        clean.Batch();
        used = plenty - clean.fake.freeBytes;
        ASSERT_LT(used, 10000);
        cleanIndex = clean.fake.FileData(kDocumentIndex);
        cleanImages = clean.fake.FileData(kImageIndex);
        EXPECT_TRUE(clean.fake.boxes.empty());
        ASSERT_NE(cleanIndex.find("Letter"), std::string::npos);
        ASSERT_NE(cleanImages.find("INV042"), std::string::npos);
    }
    for (long long free = 0; free < used; ++free) {
        const std::string where = std::to_string(free) + " of " + std::to_string(used) + " bytes free";
        Play play(free);
        play.Batch();
        ExpectLinesOfTheCleanRun(where, "INDEX.DAT", cleanIndex, play.fake.FileData(kDocumentIndex));
        ExpectLinesOfTheCleanRun(where, "IMAGES.DAT", cleanImages, play.fake.FileData(kImageIndex));
        play.ExpectWholeImages(where);
        // The settings file is replaced whole or left as it was.
        std::string settings, replaced = play.settingsBefore;
        play.fake.ProfileText(kSettings, &settings);
        for (const std::string& write : play.fake.profileWrites) {
            const size_t slash = write.find('/'), equals = write.find('=');
            ASSERT_NE(equals, std::string::npos) << write;
            ProfileTextWriteString(&replaced, write.substr(0, slash).c_str(),
                                   write.substr(slash + 1, equals - slash - 1).c_str(), write.c_str() + equals + 1);
        }
        EXPECT_TRUE(settings == replaced || settings == play.settingsBefore) << where << ": " << settings;
        EXPECT_TRUE(play.untold.empty()) << where << ": " << play.untold.front() << " failed without a box";
        // Only a settings write that failed goes unnoticed.
        EXPECT_TRUE(!play.fake.boxes.empty() || settings == play.settingsBefore) << where;
        EXPECT_EQ(play.fake.OpenHandles(), 0) << where;
    }
}

// A copy that the full disk cuts, held at once by another program, so that it
// cannot be removed: it stays, but it is never a page. The side's own image is.
TEST(PartialEffects, ACutCopyThatCannotBeRemovedIsNoPage) {
    Play play(Source(0).size() / 2, true);
    play.Batch();
    EXPECT_EQ(play.fake.FileData("C:\\OUT\\B1\\00000001.TIF").rfind("[" + Source(0) + "]", 0), 0u)
        << "the first document begins with the first side's whole image";
    ASSERT_FALSE(play.fake.boxes.empty());
    EXPECT_EQ(play.fake.boxes[0].text, std::string("Copy ") + kSources[0] + "\nto C:\\OUT\\B1\\00000001.TIF\nfailed");
    EXPECT_TRUE(play.untold.empty());
}

// A file's bytes from a pattern: each digit n is source n's bytes, the rest as written
// ("[0][1]" is a document of sources 0 and 1 as the recording component builds it).
std::string Built(const std::string& pattern) {
    std::string out;
    for (char c : pattern) out += c >= '0' && c <= '2' ? Source(c - '0') : std::string(1, c);
    return out;
}

// An image that another program holds open without sharing (the scanner still
// writing it) cannot be copied or read: its side is told, adds no page and no
// line and passes its number on, and the rest of its sheet waits; the later
// sheets are stored.
TEST(PartialEffects, AnImageHeldByAnotherProgramIsToldAndPassesItsNumberOn) {
    struct Case {
        int held;             // which source
        const char* boxText;  // the one box
        // The batch folder's images, as Built patterns: document n's file replaces image n's copy.
        std::vector<std::pair<const char*, const char*>> files;
        size_t imageLines;
    } cases[] = {
        {0,
         "Copy C:\\SCAN\\s0.tif\nto C:\\OUT\\B1\\00000001.TIF\nfailed",
         {{"00000001.TIF", "[2]"}, {"00000002.TIF", "[1]"}},
         2},
        {2,
         "Copy C:\\SCAN\\s2.tif\nto C:\\OUT\\B1\\00000003.TIF\nfailed",
         {{"00000001.TIF", "[0][1]"}, {"00000002.TIF", "[1]"}, {"00000003.TIF", "1"}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        Play play;
        play.fake.Node(kSources[c.held]).held = true;
        play.Batch();
        ASSERT_EQ(play.fake.boxes.size(), 1u);
        EXPECT_EQ(play.fake.boxes[0].text, c.boxText);
        EXPECT_TRUE(play.untold.empty());
        EXPECT_EQ(play.fake.Children("C:\\OUT\\B1").size(), c.files.size() + 2) << "the images and the index files";
        for (const auto& [name, pattern] : c.files)
            EXPECT_EQ(play.fake.FileData(std::string("C:\\OUT\\B1\\") + name), Built(pattern)) << name;
        const std::string images = play.fake.FileData(kImageIndex);
        size_t lines = 0;
        for (size_t at = 0; (at = images.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
        EXPECT_EQ(lines, c.imageLines);
    }
}
}  // namespace
