// XferImg's work over the recording platform and the recording component: which
// sides are copied, paged and listed, which operation each gets, what each
// failure shows, and that the component never outlives one side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "output/image_transfer.h"
#include "records/records.h"
#include "records/state.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/output_fake.h"

namespace {
// The fixture stores "S0" and "S1" under these two names, so the bytes of a copy or of the
// document show which side they came from.
const char* const kSource0 = "C:\\SCAN\\s0.tif";
const char* const kSource1 = "C:\\SCAN\\s1.tif";

// Member order matters: component is built from fake, so fake has to be declared first, and it is
// then destroyed last. Each pass of a case loop builds its own Batch. The constructor writes the
// global BatchContext, so a test that needs other values there sets them after building its Batch,
// or the constructor would overwrite them.
struct Batch {
    FakePlatform fake;
    FakeComponent component{fake};
    XferImgRec record = MakeRecord<XferImgRec>(kXferImgSignature);

    // An Open batch in C:\OUT\B1 whose document `doc` began at image `first`.
    explicit Batch(uint32_t first = 5, uint32_t doc = 2, bool images = true) {
        fake.AddFolder("C:\\OUT");
        fake.AddFolder("C:\\OUT\\B1");
        fake.AddFolder("C:\\SCAN");
        fake.AddFile(kSource0, "S0");
        fake.AddFile(kSource1, "S1");
        std::strcpy(BatchContext.batchFolder, "C:\\OUT\\B1");
        std::strcpy(BatchContext.imagesPath, "C:\\OUT\\B1\\IMAGES.DAT");
        // With images false no file is opened here, although imagesPath is still filled in. That
        // gives the case of a batch that keeps no IMAGES.DAT.
        if (images) BatchContext.imagesFile = g_platform.openFile(BatchContext.imagesPath, FILE_CREATE_WRITE);
        BatchContext.state = BATCH_OPEN;
        BatchContext.imageNumber = first;
        // Being equal to imageNumber makes the next image the first page of its document, which
        // gets START. A test that lowers this to 4 against image 5 gets APPEND instead.
        BatchContext.docFirstImage = first;
        BatchContext.docNumber = doc;
        // No expectation below reads these two values or the side texts back; ImageLines looks at
        // the side number alone.
        record.valueA = 7;
        record.valueB = 8;
        record.sideText[0] = "front";
        record.sideText[1] = "back";
        record.sideImagePath[0] = kSource0;
        record.sideImagePath[1] = kSource1;
    }
    // Runs after the test's last call but before the members are destroyed, so both counters are
    // final and still readable. A leaked instance or an unmatched initialisation fails the test
    // here even when its own expectations held.
    ~Batch() {
        EXPECT_EQ(component.instances, 0) << "every instance released";
        EXPECT_EQ(component.initialisations, 0) << "every COM initialisation undone";
    }
    // A negative number marks a side as absent; 0 or more marks it as present. The image paths
    // stay as the constructor or the test left them, so repeated calls send the same sources
    // again. The result is 1 when the whole event succeeded and 0 when some part of it failed.
    int32_t Sheet(int32_t side0, int32_t side1) {
        record.sideNumber[0] = side0;
        record.sideNumber[1] = side1;
        return TransferImages(&record);
    }
    std::string File(const std::string& name) { return fake.FileData("C:\\OUT\\B1\\" + name); }
    bool Has(const std::string& name) { return fake.Exists("C:\\OUT\\B1\\" + name); }
    // The sideNumber field of every IMAGES.DAT line.
    std::vector<std::string> ImageLines() {
        std::vector<std::string> sides;
        const std::string data = File("IMAGES.DAT");
        // Steps over one CRLF-ended line at a time. A last line without its ending is still
        // counted, and end + 2 then lies past the data, which ends the loop.
        for (size_t at = 0; at < data.size();) {
            size_t end = data.find("\r\n", at);
            if (end == std::string::npos) end = data.size();
            // The number is ten digits padded with zeros, so side 3 reads as "0000000003". If the
            // last line were cut off before offset 26, substr would throw and the test would fail.
            sides.push_back(data.substr(at + 26, 10));  // field 4
            at = end + 2;
        }
        return sides;
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const FakeBox& box : fake.boxes) texts.push_back(box.text);
        return texts;
    }
};

// The events expected for one successful side: the component is initialised, created, used once,
// released and uninitialised for each side, not once per sheet. The document is a name within the
// batch folder, but the page is a full path, because it can be either the copy or the host's
// source file.
std::vector<std::string> Side(const std::string& operation, const std::string& document, const std::string& page) {
    return {"init", "create", operation + " C:\\OUT\\B1\\" + document + " " + page, "release", "uninit"};
}

// The first list is taken by value and extended, so calls can be nested to chain three or more
// sides.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TransferImages, DuplexFirstSheetStartsThenAppends) {
    Batch batch;
    EXPECT_EQ(batch.Sheet(3, 4), 1);
    // Image 5 is the document's first, so side 0 gets START. Side 1 is image 6, no longer the
    // first, so it gets APPEND. Both pages are the copies in the batch folder, not the files in
    // C:\SCAN.
    EXPECT_EQ(batch.component.events, Join(Side("START", "00000002.TIF", "C:\\OUT\\B1\\00000005.TIF"),
                                           Side("APPEND", "00000002.TIF", "C:\\OUT\\B1\\00000006.TIF")));
    EXPECT_EQ(batch.File("00000005.TIF"), "S0");
    EXPECT_EQ(batch.File("00000006.TIF"), "S1");
    // The fake component writes each page's bytes in brackets, so this text shows both the pages
    // and their order.
    EXPECT_EQ(batch.File("00000002.TIF"), "[S0][S1]");
    EXPECT_EQ(BatchContext.imageNumber, 7u);
    EXPECT_EQ(batch.ImageLines(), (std::vector<std::string>{"0000000003", "0000000004"}));
    EXPECT_TRUE(batch.fake.boxes.empty());

    // The next sheet of the same document: both sides appended.
    EXPECT_EQ(batch.Sheet(5, 6), 1);
    EXPECT_EQ(batch.File("00000002.TIF"), "[S0][S1][S0][S1]");
    // The first sheet left 2 sides of 5 events each, so the second sheet's events begin at index
    // 10.
    EXPECT_EQ(std::vector<std::string>(batch.component.events.begin() + 10, batch.component.events.end()),
              Join(Side("APPEND", "00000002.TIF", "C:\\OUT\\B1\\00000007.TIF"),
                   Side("APPEND", "00000002.TIF", "C:\\OUT\\B1\\00000008.TIF")));
    EXPECT_EQ(BatchContext.imageNumber, 9u);
}

TEST(TransferImages, PresenceOfTheSides) {
    struct Case {
        const char* what;
        // Any negative number means absent, down to the lowest int32_t. That value is written as
        // -2147483647 - 1 because 2147483648 does not fit an int, so it cannot be spelled as one
        // negated int literal.
        int32_t side0, side1;
        std::vector<std::string> events;
        std::vector<std::string> lines;
        uint32_t imageNumber;
    } cases[] = {
        {"only side 1 on a first sheet begins the document",
         -1,
         2,
         Side("START", "00000002.TIF", "C:\\OUT\\B1\\00000005.TIF"),
         {"0000000002"},
         6},
        {"sideNumber 0 is present", 0, -7, Side("START", "00000002.TIF", "C:\\OUT\\B1\\00000005.TIF"), {"0000000000"}, 6},
        {"both absent: nothing", -1, -2147483647 - 1, {}, {}, 5},
    };
    for (const Case& c : cases) {
        Batch batch;
        // Absent sides are no failure: the sheet with neither side also returns 1, with no event,
        // no line and the number still at 5.
        EXPECT_EQ(batch.Sheet(c.side0, c.side1), 1) << c.what;
        EXPECT_EQ(batch.component.events, c.events) << c.what;
        EXPECT_EQ(batch.ImageLines(), c.lines) << c.what;
        EXPECT_EQ(BatchContext.imageNumber, c.imageNumber) << c.what;
        // The call log is expected to hold two copyFile entries for a side that is copied, so one
        // present side gives 2 and none gives 0. The failure tests below rely on the same count to
        // show that side 1 was not reached.
        EXPECT_EQ(batch.fake.CallsOf("copyFile").size(), 2 * c.lines.size()) << c.what;
        EXPECT_TRUE(batch.fake.boxes.empty()) << c.what;
    }
}

TEST(TransferImages, WithoutImagesFileNoLineIsWritten) {
    Batch batch(5, 2, false);
    FailNthCall<&PlatformOps::writeFile>(0);
    EXPECT_EQ(batch.Sheet(1, 2), 1);
    // Zero calls proves that no write was even tried, which a missing line alone would not show.
    // Copying, paging and numbering go on as usual, so the image number still moves from 5 to 7.
    EXPECT_EQ(CountdownEntry<&PlatformOps::writeFile>::calls, 0);
    EXPECT_EQ(batch.File("00000002.TIF"), "[S0][S1]");
    EXPECT_EQ(BatchContext.imageNumber, 7u);
}

TEST(TransferImages, NumberingFromZeroPagesTheSourceWhenTheCopyMeetsTheDocument) {
    // Image 0 goes to 00000000.TIF, document 1 is 00000001.TIF, so image 1's
    // copy finds the document file in its place.
    Batch batch(0, 1);
    EXPECT_EQ(batch.Sheet(1, 2), 0);
    EXPECT_EQ(batch.Boxes(), (std::vector<std::string>{"Copy C:\\SCAN\\s1.tif\nto C:\\OUT\\B1\\00000001.TIF\nfailed"}));
    EXPECT_EQ(batch.component.events, Join(Side("START", "00000001.TIF", "C:\\OUT\\B1\\00000000.TIF"),
                                           Side("APPEND", "00000001.TIF", kSource1)));
    EXPECT_EQ(batch.File("00000001.TIF"), "[S0][S1]") << "the side's own image, never the document itself";
    EXPECT_EQ(batch.ImageLines(), (std::vector<std::string>{"0000000001", "0000000002"}));
    EXPECT_EQ(BatchContext.imageNumber, 2u);
    // The source of the failed copy is opened once, for what it is and for its tag.
    const std::vector<std::string> opens = batch.fake.CallsOf("openFile");
    EXPECT_EQ(std::count(opens.begin(), opens.end(), kSource1), 1);
}

TEST(TransferImages, AnExistingDestinationIsNeitherOverwrittenNorPaged) {
    Batch batch;
    batch.fake.AddFile("C:\\OUT\\B1\\00000005.TIF", "OLD");
    EXPECT_EQ(batch.Sheet(1, 2), 0);
    EXPECT_EQ(batch.Boxes(), (std::vector<std::string>{"Copy C:\\SCAN\\s0.tif\nto C:\\OUT\\B1\\00000005.TIF\nfailed"}));
    EXPECT_EQ(batch.File("00000005.TIF"), "OLD");
    // The page comes from the source, because the file now at 00000005.TIF is a different image.
    // Paging the destination would have put "OLD" into the document.
    EXPECT_EQ(batch.component.events, Side("START", "00000002.TIF", kSource0));
    EXPECT_EQ(batch.File("00000002.TIF"), "[S0]");
    // Side 1 is not looked at after side 0 failed: no copy, no page, no line, no number.
    EXPECT_EQ(batch.fake.CallsOf("copyFile").size(), 2u);
    EXPECT_EQ(batch.ImageLines(), (std::vector<std::string>{"0000000001"}));
    EXPECT_EQ(BatchContext.imageNumber, 6u);
}

TEST(TransferImages, ASourceThatIsTheDocumentFileIsNoPage) {
    // Image 1's copy would land on document 1's file, and the host names that very
    // file (in other letters) as the side's image.
    Batch batch(1, 1);
    // Image 1 and document 1 both map to 00000001.TIF, so the copy's destination and the document
    // are one path.
    batch.fake.AddFile("C:\\OUT\\B1\\00000001.TIF", "DOC");
    batch.record.sideImagePath[0] = "c:/out/b1/00000001.tif";
    // Stored again under the host's spelling, so the source can be found by that name as well. The
    // refusal then has to come from recognising the document file despite the other slashes and
    // letter case, not from a missing source.
    batch.fake.AddFile("c:/out/b1/00000001.tif", "DOC");
    EXPECT_EQ(batch.Sheet(4, -1), 0);
    EXPECT_EQ(batch.Boxes(),
              (std::vector<std::string>{"Copy c:/out/b1/00000001.tif\nto C:\\OUT\\B1\\00000001.TIF\nfailed"}));
    // The component is not even initialised: the side is turned down before any operation on the
    // document is chosen.
    EXPECT_TRUE(batch.component.events.empty());
    EXPECT_EQ(batch.File("00000001.TIF"), "DOC");
    EXPECT_EQ(batch.ImageLines(), std::vector<std::string>{});
    EXPECT_EQ(BatchContext.imageNumber, 1u) << "the number is the next side's";
}

// A side whose copy failed never hands a document file of its batch to the component:
// not its own document nor an earlier one, by whatever spelling the host named it. The
// file decides, not its name: a name that only begins as a document's, or a document's
// bytes in another file, is the side's own image and its page.
TEST(TransferImages, AFailedCopyWhoseSourceIsADocumentOfTheBatchAddsNoPage) {
    struct Case {
        const char* label;
        const char* source;  // a spelling of a document is given the document's bytes
        const char* data;
        bool paged;
    } cases[] = {
        {"its own document", "C:\\OUT\\B1\\00000003.TIF", "DOC3", false},
        {"its own document through a '.' name", "C:\\OUT\\B1\\.\\00000003.TIF", "DOC3", false},
        {"its own document through a doubled separator", "C:\\OUT\\B1\\\\00000003.TIF", "DOC3", false},
        {"its own document through a '..' name", "C:\\OUT\\SUB\\..\\B1\\00000003.TIF", "DOC3", false},
        {"an earlier document", "C:\\OUT\\B1\\00000002.TIF", "DOC2", false},
        {"the first document in other letters and separators", "c:/out/b1/00000001.tif", "DOC1", false},
        {"a name that begins as its document's", "C:\\OUT\\B1\\00000003.TIF.BAK", "BAK", true},
        {"a document's bytes in another file", "C:\\SCAN\\copy.tif", "DOC3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Batch batch(1, 3);  // image 1's copy meets document 1's file
        for (int n = 1; n <= 3; ++n)
            batch.fake.AddFile("C:\\OUT\\B1\\0000000" + std::to_string(n) + ".TIF", "DOC" + std::to_string(n));
        batch.fake.AddFile(c.source, c.data);
        batch.record.sideImagePath[0] = c.source;
        EXPECT_EQ(batch.Sheet(4, 5), 0);
        EXPECT_EQ(batch.Boxes(),
                  std::vector<std::string>{std::string("Copy ") + c.source + "\nto C:\\OUT\\B1\\00000001.TIF\nfailed"});
        EXPECT_EQ(batch.File("00000002.TIF"), "DOC2");
        EXPECT_EQ(batch.fake.CallsOf("copyFile").size(), 2u) << "side 1 untouched";
        if (c.paged) {
            EXPECT_EQ(batch.component.events, Side("START", "00000003.TIF", c.source));
            EXPECT_EQ(batch.File("00000003.TIF"), std::string("[") + c.data + "]");
            EXPECT_EQ(batch.ImageLines(), std::vector<std::string>{"0000000004"});
            EXPECT_EQ(BatchContext.imageNumber, 2u);
            continue;
        }
        EXPECT_TRUE(batch.component.events.empty());
        EXPECT_EQ(batch.File("00000003.TIF"), "DOC3");
        EXPECT_EQ(batch.ImageLines(), std::vector<std::string>{});
        EXPECT_EQ(BatchContext.imageNumber, 1u) << "the number is the next side's";
        EXPECT_EQ(batch.fake.OpenHandles(), 1) << "only IMAGES.DAT stays open";
    }
}

// A first side that names the document file as its image loses nothing else: the
// next side takes its number and begins the document (from its own image, since
// the name is taken), and the later sides are appended to it.
TEST(TransferImages, AFirstSideNamingTheDocumentFileLeavesTheDocumentToTheNextSide) {
    // Sheet 1 is refused and leaves the number at 1. Sheet 2 is therefore image 1, whose copy
    // fails on the "OLD" file but whose source starts the document. Sheets 3 and 4 are images 2
    // and 3, which copy normally, so the number ends at 4.
    Batch batch(1, 1);
    batch.fake.AddFile("C:\\OUT\\B1\\00000001.TIF", "OLD");
    batch.record.sideImagePath[0] = "C:\\OUT\\B1\\00000001.TIF";
    EXPECT_EQ(batch.Sheet(1, -1), 0);
    batch.record.sideImagePath[0] = kSource0;
    EXPECT_EQ(batch.Sheet(2, -1), 0);
    for (int sheet = 3; sheet <= 4; ++sheet) EXPECT_EQ(batch.Sheet(sheet, -1), 1);
    EXPECT_EQ(batch.Boxes(),
              (std::vector<std::string>{"Copy C:\\OUT\\B1\\00000001.TIF\nto C:\\OUT\\B1\\00000001.TIF\nfailed",
                                        "Copy C:\\SCAN\\s0.tif\nto C:\\OUT\\B1\\00000001.TIF\nfailed"}));
    EXPECT_EQ(batch.component.events, Join(Side("START", "00000001.TIF", kSource0),
                                           Join(Side("APPEND", "00000001.TIF", "C:\\OUT\\B1\\00000002.TIF"),
                                                Side("APPEND", "00000001.TIF", "C:\\OUT\\B1\\00000003.TIF"))));
    // "OLD" is gone: START replaces what was in the document file instead of adding to it.
    EXPECT_EQ(batch.File("00000001.TIF"), "[S0][S0][S0]");
    EXPECT_EQ(batch.ImageLines(), (std::vector<std::string>{"0000000002", "0000000003", "0000000004"}));
    EXPECT_EQ(BatchContext.imageNumber, 4u);
}

// A side whose source cannot be read is told once, by the copy message: it adds
// no page, writes no line, keeps its number for the next side, and side 1 waits.
TEST(TransferImages, ASourceThatCannotBeReadAddsNoPage) {
    struct Case {
        const char* label;
        const char* source;
        uint32_t first;  // the document's first image: 5 begins the document, 4 appends
    } cases[] = {
        {"missing, first page", "C:\\SCAN\\none.tif", 5},
        {"missing, later page", "C:\\SCAN\\none.tif", 4},
        {"a folder", "C:\\SCAN", 5},
        {"in a missing folder", "C:\\NOWHERE\\s.tif", 5},
        {"empty path", "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Batch batch(5, 2);
        // Set after the constructor, which made it equal to the image number. With 4 the side
        // would be an APPEND, and the outcome has to be the same as on the START path.
        BatchContext.docFirstImage = c.first;
        batch.record.sideImagePath[0] = c.source;
        EXPECT_EQ(batch.Sheet(1, 2), 0);
        EXPECT_EQ(batch.Boxes(),
                  std::vector<std::string>{std::string("Copy ") + c.source + "\nto C:\\OUT\\B1\\00000005.TIF\nfailed"});
        EXPECT_TRUE(batch.component.events.empty());
        // The failed copy leaves no empty or partial file behind; such a file would make the next
        // side's copy fail, since that side reuses number 5.
        EXPECT_FALSE(batch.Has("00000005.TIF"));
        EXPECT_EQ(batch.ImageLines(), std::vector<std::string>{});
        EXPECT_EQ(BatchContext.imageNumber, 5u);
        EXPECT_EQ(batch.fake.OpenHandles(), 1) << "only IMAGES.DAT stays open";
    }
}

// An unreadable first side of a document loses nothing else: the next side takes
// its number, begins the document, and the later sides are appended to it.
TEST(TransferImages, AnUnreadableFirstSideLeavesTheDocumentToTheNextSide) {
    // Sheet 1 adds nothing and the number stays at 1, so sheet 2 copies to 00000001.TIF, which is
    // also document 1's name. START then receives that one path both as document and as page, and
    // the event still returns 1.
    Batch batch(1, 1);
    batch.record.sideImagePath[0] = "C:\\SCAN\\none.tif";
    EXPECT_EQ(batch.Sheet(1, -1), 0);
    batch.record.sideImagePath[0] = kSource0;
    for (int sheet = 2; sheet <= 4; ++sheet) EXPECT_EQ(batch.Sheet(sheet, -1), 1);
    EXPECT_EQ(batch.Boxes(), std::vector<std::string>{"Copy C:\\SCAN\\none.tif\nto C:\\OUT\\B1\\00000001.TIF\nfailed"});
    EXPECT_EQ(batch.component.events, Join(Side("START", "00000001.TIF", "C:\\OUT\\B1\\00000001.TIF"),
                                           Join(Side("APPEND", "00000001.TIF", "C:\\OUT\\B1\\00000002.TIF"),
                                                Side("APPEND", "00000001.TIF", "C:\\OUT\\B1\\00000003.TIF"))));
    EXPECT_EQ(batch.ImageLines(), (std::vector<std::string>{"0000000002", "0000000003", "0000000004"}));
    EXPECT_EQ(BatchContext.imageNumber, 4u);
}

TEST(TransferImages, AComponentThatCannotBeCreatedEndsTheEventWithoutAdvancing) {
    Batch batch;
    batch.component.creatable = false;
    EXPECT_EQ(batch.Sheet(1, 2), 0);
    EXPECT_EQ(batch.Boxes(), (std::vector<std::string>{"Creation of ImageProcess Object Failed (ACARC, StartDoc"}));
    // There is no "release" because no instance was made, but "uninit" still follows: the
    // initialisation had succeeded and has to be balanced.
    EXPECT_EQ(batch.component.events, (std::vector<std::string>{"init", "create", "uninit"}));
    EXPECT_EQ(batch.File("00000005.TIF"), "S0") << "the copy stays";
    EXPECT_EQ(batch.ImageLines(), std::vector<std::string>{});
    EXPECT_EQ(BatchContext.imageNumber, 5u);
    EXPECT_EQ(batch.fake.CallsOf("copyFile").size(), 2u) << "side 1 untouched";

    // The next event meets its own earlier copy first.
    EXPECT_EQ(batch.Sheet(1, 2), 0);
    // Boxes accumulate over both events, so the first message is still in front. The second event
    // reuses number 5, finds 00000005.TIF from the first one, reports the copy, and goes on with
    // the source until creation fails again.
    EXPECT_EQ(batch.Boxes(), (std::vector<std::string>{"Creation of ImageProcess Object Failed (ACARC, StartDoc",
                                                       "Copy C:\\SCAN\\s0.tif\nto C:\\OUT\\B1\\00000005.TIF\nfailed",
                                                       "Creation of ImageProcess Object Failed (ACARC, StartDoc"}));
    EXPECT_EQ(BatchContext.imageNumber, 5u);
}

TEST(TransferImages, AFailedInitialisationIsNotUndone) {
    Batch batch;
    // The side is still processed and returns 1 after this result. Only the closing "uninit" is
    // dropped, since undoing an initialisation that did not succeed would unbalance the count that
    // the destructor checks.
    batch.component.initResult = 0;
    EXPECT_EQ(batch.Sheet(1, -1), 1);
    EXPECT_EQ(batch.component.events,
              (std::vector<std::string>{"init", "create", "START C:\\OUT\\B1\\00000002.TIF C:\\OUT\\B1\\00000005.TIF",
                                        "release"}));
    // Cleared so that the next comparison sees the second event alone. There both the
    // initialisation and the creation fail, so neither "release" nor "uninit" may appear.
    batch.component.events.clear();
    batch.component.creatable = false;
    EXPECT_EQ(batch.Sheet(1, -1), 0);
    EXPECT_EQ(batch.component.events, (std::vector<std::string>{"init", "create"}));
}

TEST(TransferImages, AFailingOperationEndsTheEventWithItsOwnMessage) {
    struct Case {
        bool firstPage;  // START on side 0, or APPEND on side 0 of a later sheet
        // Either one is enough to fail: a failure hresult even when value is 5 or 0, or a good
        // hresult with a negative value. The {0, 0} answer further down shows that value 0 counts
        // as success.
        int32_t hresult, value;
    } cases[] = {
        {true, 0, -1},  {true, 0, -2147483647 - 1},      {true, kResultFailure, 0},  {true, kResultFailure, -1},
        {false, 0, -1}, {false, int32_t(0x8007000E), 0}, {false, kResultFailure, 5},
    };
    for (const Case& c : cases) {
        Batch batch(5, 2);
        if (!c.firstPage) BatchContext.docFirstImage = 4;
        // The document file exists in the START cases too, so the choice of operation follows the
        // document's first image number and not whether the file is there.
        batch.fake.AddFile("C:\\OUT\\B1\\00000002.TIF", "[S]");
        batch.component.answers.push_back({c.hresult, c.value});
        EXPECT_EQ(batch.Sheet(1, 2), 0);
        const char* message = c.firstPage ? "Saving of multi-TIFF Failed" : "Creation of multi-TIFF Failed";
        EXPECT_EQ(batch.Boxes(), std::vector<std::string>{message}) << c.hresult << " " << c.value;
        EXPECT_EQ(batch.component.events,
                  Side(c.firstPage ? "START" : "APPEND", "00000002.TIF", "C:\\OUT\\B1\\00000005.TIF"));
        EXPECT_EQ(batch.ImageLines(), std::vector<std::string>{});
        EXPECT_EQ(BatchContext.imageNumber, 5u);
        EXPECT_EQ(batch.fake.CallsOf("copyFile").size(), 2u) << "side 1 untouched";
    }
    // On side 1 of the first sheet: side 0 stays stored and listed.
    Batch batch;
    // Answers are used in call order: START succeeds with {0, 0}, then APPEND gets {0, -3}. The
    // number stops at 6, so the failed side 1 leaves its number unused.
    batch.component.answers = {{0, 0}, {0, -3}};
    EXPECT_EQ(batch.Sheet(1, 2), 0);
    EXPECT_EQ(batch.Boxes(), std::vector<std::string>{"Creation of multi-TIFF Failed"});
    EXPECT_EQ(batch.ImageLines(), std::vector<std::string>{"0000000001"});
    EXPECT_EQ(BatchContext.imageNumber, 6u);
}

// Any success HRESULT with a value of zero or more stores the side: S_FALSE (1)
// is a success too.
TEST(TransferImages, EverySuccessfulAnswerStoresTheSide) {
    const std::pair<int32_t, int32_t> answers[] = {{0, 0}, {1, 0}, {1, 7}, {0, 2147483647}};
    for (const auto& answer : answers) {
        Batch batch;
        batch.component.answers = {answer, answer};
        EXPECT_EQ(batch.Sheet(1, 2), 1) << answer.first << " " << answer.second;
        EXPECT_TRUE(batch.fake.boxes.empty());
        EXPECT_EQ(batch.ImageLines(), (std::vector<std::string>{"0000000001", "0000000002"}));
        EXPECT_EQ(BatchContext.imageNumber, 7u);
    }
}

TEST(TransferImages, AnImagesLineWriteFailureFailsTheEventButAdvances) {
    Batch batch;
    // Fails the first writeFile call only, so side 0's line is lost while the line of the later
    // sheet goes through.
    FailNthCall<&PlatformOps::writeFile>(1);
    EXPECT_EQ(batch.Sheet(1, 2), 0);
    EXPECT_EQ(batch.Boxes(), std::vector<std::string>{"C:\\OUT\\B1\\IMAGES.DAT : Write file failed"});
    EXPECT_EQ(batch.component.events, Side("START", "00000002.TIF", "C:\\OUT\\B1\\00000005.TIF"));
    // The page is already in the document when its line fails, so number 5 is used up. Keeping it
    // would make the next side collide with 00000005.TIF.
    EXPECT_EQ(BatchContext.imageNumber, 6u);
    EXPECT_FALSE(batch.Has("00000006.TIF")) << "side 1 untouched";
    // The next sheet goes on normally.
    EXPECT_EQ(batch.Sheet(3, -1), 1);
    EXPECT_EQ(batch.ImageLines(), std::vector<std::string>{"0000000003"});
}

TEST(TransferImages, ABatchFolderTooLongForTheImageNamesIsRefused) {
    // "\%08lu.TIF" adds 13 characters: a folder of 246 gives 259, one more does not fit.
    for (size_t length : {246u, 247u, 259u}) {
        Batch batch;
        // "C:\" takes 3 characters, so the filler brings the whole folder name to exactly the
        // wanted length. Only batchFolder is changed below; IMAGES.DAT stays in C:\OUT\B1, where
        // ImageLines reads it.
        const std::string folder = "C:\\" + std::string(length - 3, 'f');
        batch.fake.AddFolder(folder);
        std::strcpy(BatchContext.batchFolder, folder.c_str());
        const int32_t result = batch.Sheet(1, 2);
        // The fake records paths that are too long, so an empty list shows that none was passed on
        // to the platform, not merely that such a call failed.
        EXPECT_TRUE(batch.fake.overlongPaths.empty()) << length;
        if (length == 246) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(batch.fake.FileData(folder + "\\00000005.TIF"), "S0");
            EXPECT_EQ(BatchContext.imageNumber, 7u);
            continue;
        }
        EXPECT_EQ(result, 0) << length;
        // The message still shows the full destination name, although that name is too long to be
        // used and no copy was tried.
        EXPECT_EQ(batch.Boxes(),
                  std::vector<std::string>{"Copy C:\\SCAN\\s0.tif\nto " + folder + "\\00000005.TIF\nfailed"});
        EXPECT_TRUE(batch.fake.CallsOf("copyFile").empty());
        EXPECT_TRUE(batch.component.events.empty());
        EXPECT_EQ(batch.ImageLines(), std::vector<std::string>{});
        EXPECT_EQ(BatchContext.imageNumber, 5u);
    }
}
}  // namespace
