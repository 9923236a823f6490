// The batch state machine over the recording platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "plugin/exports.h"
#include "records/events.h"
#include "records/records.h"
#include "records/state.h"
#include "tests/unit/fake_platform.h"

namespace {
// Builds the host's event records, sends them through OutputFormatProcess and judges the result by
// the return value, the global BatchContext and PluginOptions, and what the recording platform
// holds. The fixture's helpers send one event each, and the tests string them together as a host
// would: StartBtc, documents and sides, then EndBtc or AbortBtc. Both globals carry state from one
// event to the next, so the order of calls within a test is part of what it checks. Many table
// tests make a second FakePlatform inside the loop, and their checks must then ask that one and
// not the fixture's.
const char* const kSettings = "C:\\S.INI";
// The settings store this path as <path>, and the expected command lines show it without the angle
// brackets and in quotes.
const char* const kExport = "C:\\EXPORT\\export.exe";

// A test that needs another output folder assigns `root` before it calls Start, which reads it
// anew on each call.
struct BatchEvents : ::testing::Test {
    FakePlatform fake;
    std::string root = "C:\\OUT";
    void SetUp() override {
        fake.AddFolder("C:\\OUT");
        // With this entry and an exit code of 0 for the program, an EndBtc shows no export
        // message. A local FakePlatform starts without both, so a test that counts boxes after End
        // must set them again or expect one box more.
        fake.SetProfile(kSettings, "OutputSCP", "ExportApplication", std::string("<") + kExport + ">");
        fake.programs[kExport] = 0;
        // The values are docIndexEnabled, imgIndexEnabled, resetType and nextImageNumber: both
        // index files are on and each batch numbers its images from 1.
        PluginOptions = {1, 1, 1, 0};
    }
    // Version 1 is the accepted one, so passing 2 gives a record that is refused as invalid. The
    // record is a local that ends with the call, while the tests go on to read its texts from
    // BatchContext and to send EndBtc.
    int32_t Start(const char* name, int32_t exportNumber = 12, uint32_t version = 1) {
        StartBtcRec record = MakeRecord<StartBtcRec>(kStartBtcSignature, version);
        record.outputRoot = root.c_str();
        record.settingsPath = kSettings;
        record.batchName = name;
        record.exportNumber = exportNumber;
        return OutputFormatProcess(EVENT_START_BTC, &record);
    }
    int32_t StartDocument() {
        StartDocRec record = MakeRecord<StartDocRec>(kStartDocSignature);
        return OutputFormatProcess(EVENT_START_DOC, &record);
    }
    int32_t End() {
        EndBtcRec record = MakeRecord<EndBtcRec>(kEndBtcSignature);
        return OutputFormatProcess(EVENT_END_BTC, &record);
    }
    // AbortBtc is sent without a record and must still answer 1.
    int32_t Abort() { return OutputFormatProcess(EVENT_ABORT_BTC, nullptr); }
    // What XferImg does to the numbering for each image side it stores.
    void StoreSides(int sides) { BatchContext.imageNumber += uint32_t(sides); }
    // Comparing the whole list checks the number of boxes and their order along with their words.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const FakeBox& box : fake.boxes) texts.push_back(box.text);
        return texts;
    }
    // Gives the stored value with its angle brackets, such as <-1>, and reads the fixture's
    // platform, so tests with a local one call its Profile themselves.
    std::string LastImage() const { return fake.Profile(kSettings, "OutputSPTIF", "LastImage"); }
};

// An unknown code must be turned down without a look at its data: four stray bytes and a null
// pointer both give 0.
TEST_F(BatchEvents, UnknownCodesDoNothing) {
    ASSERT_EQ(Start("B1"), 1);
    BatchContextRecord before;
    // A byte copy takes in the open file handles and any padding too, so the memcmp below notices
    // a change in any field and cannot fail over padding alone.
    std::memcpy(&before, &BatchContext, sizeof before);
    const size_t calls = fake.calls.size();
    const char garbage[4] = {1, 2, 3, 4};
    for (uint32_t code : {5u, 7u, 0xFFFFFFFFu}) {
        EXPECT_EQ(OutputFormatProcess(code, garbage), 0);
        EXPECT_EQ(OutputFormatProcess(code, nullptr), 0);
    }
    EXPECT_EQ(std::memcmp(&before, &BatchContext, sizeof before), 0);
    EXPECT_EQ(fake.calls.size(), calls);
    EXPECT_TRUE(fake.boxes.empty());
}

// With no batch started there is no folder to clean up, so the abort may neither list nor remove
// one, yet it still succeeds and leaves the state at BATCH_ABORTED.
TEST_F(BatchEvents, AbortWithoutABatch) {
    EXPECT_EQ(Abort(), 1);
    EXPECT_EQ(BatchContext.state, BATCH_ABORTED);
    EXPECT_TRUE(fake.CallsOf("findFirst").empty());
    EXPECT_TRUE(fake.CallsOf("removeFolder").empty());
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(BatchEvents, AStartedBatchOpensBothFilesAndAbortRemovesIt) {
    ASSERT_EQ(Start("B1"), 1);
    EXPECT_EQ(BatchContext.state, BATCH_OPEN);
    EXPECT_STREQ(BatchContext.batchFolder, "C:\\OUT\\B1");
    EXPECT_STREQ(BatchContext.indexPath, "C:\\OUT\\B1\\INDEX.DAT");
    EXPECT_STREQ(BatchContext.imagesPath, "C:\\OUT\\B1\\IMAGES.DAT");
    EXPECT_EQ(fake.FileData("C:\\OUT\\B1\\INDEX.DAT"), "");
    EXPECT_EQ(fake.OpenHandles(), 2);
    // A page that was not opened through the batch's own two handles: the abort has to empty the
    // folder of whatever it holds before the folder itself can go.
    fake.AddFile("C:\\OUT\\B1\\00000001.TIF", "page");
    EXPECT_EQ(Abort(), 1);
    EXPECT_EQ(BatchContext.state, BATCH_ABORTED);
    EXPECT_EQ(fake.OpenHandles(), 0);
    EXPECT_FALSE(fake.Exists("C:\\OUT\\B1"));
    EXPECT_TRUE(fake.IsFolder("C:\\OUT"));
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_FALSE(fake.HasProfile(kSettings, "OutputSPTIF", "LastImage"));
}

// The first abort must also forget that the batch owned the folder. If it kept that, the second
// would delete a folder of the same name that belongs to someone else.
TEST_F(BatchEvents, ASecondAbortRemovesNothing) {
    ASSERT_EQ(Start("B1"), 1);
    EXPECT_EQ(Abort(), 1);
    fake.AddFolder("C:\\OUT\\B1");  // made again by someone else
    EXPECT_EQ(Abort(), 1);
    EXPECT_TRUE(fake.IsFolder("C:\\OUT\\B1"));
}

TEST_F(BatchEvents, AbortRemovesAFolderThatAFailedStartMade) {
    for (int failingOpen : {1, 2}) {  // INDEX.DAT, then IMAGES.DAT
        FakePlatform local;
        local.AddFolder("C:\\OUT");
        PluginOptions = {1, 1, 1, 0};
        // INDEX.DAT is opened before IMAGES.DAT, so failing call 1 hits the former and call 2 the
        // latter. Changing the order of the opens would swap the expected messages.
        FailNthCall<&PlatformOps::openFile>(failingOpen);
        EXPECT_EQ(Start("B1"), 0);
        ASSERT_EQ(local.boxes.size(), 1u);
        EXPECT_EQ(local.boxes[0].text, failingOpen == 1 ? "C:\\OUT\\B1\\INDEX.DAT : Create file failed"
                                                        : "C:\\OUT\\B1\\IMAGES.DAT : Create file failed");
        // The state is already back to idle while the new folder is still there, so AbortBtc
        // cannot decide from the state alone whether it has a folder to remove.
        EXPECT_EQ(BatchContext.state, BATCH_IDLE);
        EXPECT_EQ(BatchContext.indexFile != nullptr, failingOpen == 2);  // stays open until the batch ends
        EXPECT_EQ(BatchContext.imagesFile, nullptr);
        EXPECT_TRUE(local.IsFolder("C:\\OUT\\B1"));
        EXPECT_EQ(Abort(), 1);
        EXPECT_FALSE(local.Exists("C:\\OUT\\B1"));
        EXPECT_EQ(local.OpenHandles(), 0);
    }
}

TEST_F(BatchEvents, AbortLeavesFoldersThatTheBatchDidNotMakeOrHandedOn) {
    fake.AddFolder("C:\\OUT\\OLD");
    fake.AddFile("C:\\OUT\\OLD\\keep.txt", "k");
    // The folder was there before the batch, so the start is refused and the abort that follows
    // must not touch the files in it.
    EXPECT_EQ(Start("OLD"), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"C:\\OUT\\OLD : Batch already exists"});
    EXPECT_EQ(Abort(), 1);
    EXPECT_EQ(fake.FileData("C:\\OUT\\OLD\\keep.txt"), "k");

    // Once EndBtc has succeeded the folder is handed on to the export, and a late abort no longer
    // has a claim to it.
    ASSERT_EQ(Start("B2"), 1);
    EXPECT_EQ(End(), 1);
    EXPECT_EQ(Abort(), 1);
    EXPECT_TRUE(fake.IsFolder("C:\\OUT\\B2"));
    EXPECT_TRUE(fake.Exists("C:\\OUT\\B2\\INDEX.DAT"));

    // A refused StartBtc after a finished batch: AbortBtc still removes nothing.
    EXPECT_EQ(Start("B2"), 0);
    EXPECT_EQ(Abort(), 1);
    EXPECT_TRUE(fake.IsFolder("C:\\OUT\\B2"));
    EXPECT_TRUE(fake.CallsOf("removeFolder").empty());

    // An open batch started again under its own name: refused, and its folder,
    // no longer this batch's, survives the abort.
    ASSERT_EQ(Start("B3"), 1);
    EXPECT_EQ(Start("B3"), 0);
    EXPECT_EQ(Abort(), 1);
    EXPECT_TRUE(fake.IsFolder("C:\\OUT\\B3"));
    EXPECT_TRUE(fake.CallsOf("removeFolder").empty());
}

// Another program holds the batch folder open without sharing: it cannot be listed,
// but it is there. AbortBtc asks about the folder it cannot remove and leaves every
// file; the name stays taken, for the check and for StartBtc alike.
TEST_F(BatchEvents, AFolderHeldByAnotherProgramIsToldAndStaysTaken) {
    ASSERT_EQ(Start("B1"), 1);
    fake.AddFile("C:\\OUT\\B1\\00000001.TIF", "page");
    fake.Node("C:\\OUT\\B1").held = true;
    // One Cancel answer ends the matter: the abort asks once, gives up on the folder and still
    // returns 1.
    fake.boxAnswers = {2 /* IDCANCEL */};
    EXPECT_EQ(Abort(), 1);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Cannot remove directory");
    EXPECT_EQ(fake.boxes[0].caption, "C:\\OUT\\B1");
    EXPECT_EQ(fake.boxes[0].style, 5u);
    EXPECT_EQ(fake.FileData("C:\\OUT\\B1\\00000001.TIF"), "page");
    EXPECT_TRUE(fake.Exists("C:\\OUT\\B1\\INDEX.DAT"));
    // The batch's own two files are closed even though the folder could not be removed.
    EXPECT_EQ(fake.OpenHandles(), 0);
    fake.boxes.clear();
    BtcValidateRec check = MakeRecord<BtcValidateRec>(kBtcValidateSignature);
    check.outputRoot = root.c_str();
    check.batchName = "B1";
    EXPECT_EQ(OutputFormatBtcValidate(&check), 0);
    EXPECT_EQ(Start("B1"), 0);
    // The first text comes from the validation call and the second from StartBtc, which word the
    // refusal alike.
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"C:\\OUT\\B1 : Batch already exists", "C:\\OUT\\B1 : Batch already exists"}));
    EXPECT_EQ(fake.CallsOf("createFolder").size(), 1u);  // only the first StartBtc's
}

TEST_F(BatchEvents, AnInvalidStartClearsAnOpenBatch) {
    ASSERT_EQ(Start("B1", 12), 1);
    // Raises docNumber to 1, so that the zero expected below shows a real reset and not a value
    // that never moved.
    StartDocument();
    // A record of the wrong version wipes the whole context, unlike a valid record whose batch is
    // refused: that one keeps its settings path and export number for the EndBtc to come.
    EXPECT_EQ(Start("B2", 12, 2), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Invalid struture (OBAP, StartBtc)"});
    EXPECT_EQ(BatchContext.state, BATCH_IDLE);
    EXPECT_STREQ(BatchContext.outputRoot, "");
    EXPECT_STREQ(BatchContext.batchName, "");
    EXPECT_STREQ(BatchContext.settingsPath, "");
    EXPECT_STREQ(BatchContext.indexPath, "");
    EXPECT_EQ(BatchContext.docNumber, 0u);
    EXPECT_EQ(BatchContext.exportNumber, 0);
    // The open batch's files are closed, not lost.
    EXPECT_EQ(BatchContext.indexFile, nullptr);
    EXPECT_EQ(fake.OpenHandles(), 0);
    EXPECT_EQ(Abort(), 1);
    EXPECT_TRUE(fake.IsFolder("C:\\OUT\\B1"));  // no longer this batch's folder
}

TEST_F(BatchEvents, ANewStartClosesTheFilesOfAnUnfinishedBatch) {
    ASSERT_EQ(Start("B1"), 1);
    ASSERT_EQ(Start("B2"), 1);
    // Two handles and not four: the second start closes the files of B1 before it is done,
    // INDEX.DAT first.
    EXPECT_EQ(fake.OpenHandles(), 2);
    std::vector<std::string> closed = fake.CallsOf("closeFile");
    EXPECT_EQ(closed, (std::vector<std::string>{"C:\\OUT\\B1\\INDEX.DAT", "C:\\OUT\\B1\\IMAGES.DAT"}));
}

TEST_F(BatchEvents, IndexFilesFollowTheOptions) {
    struct Case {
        int32_t doc, img;
        bool index, images;
    } cases[] = {{0, 0, false, false}, {1, 0, true, false}, {0, 1, false, true}};
    for (const Case& c : cases) {
        FakePlatform local;
        local.AddFolder("C:\\OUT");
        PluginOptions = {c.doc, c.img, 1, 0};
        EXPECT_EQ(Start("B"), 1);
        EXPECT_EQ(BatchContext.state, BATCH_OPEN);
        EXPECT_EQ(local.Exists("C:\\OUT\\B\\INDEX.DAT"), c.index);
        EXPECT_EQ(local.Exists("C:\\OUT\\B\\IMAGES.DAT"), c.images);
        // A file that is switched off leaves its path empty as well. The export argument is built
        // from indexPath, so a leftover path there would name a file that this batch does not
        // have.
        EXPECT_EQ(BatchContext.indexPath[0] != '\0', c.index);
        EXPECT_EQ(BatchContext.imagesPath[0] != '\0', c.images);
        EXPECT_EQ(local.OpenHandles(), int(c.index) + int(c.images));
        EXPECT_TRUE(local.boxes.empty());
    }
}

TEST_F(BatchEvents, BeforeAnyOpeningABatchHasNoIndexFilesAndStartsAtZero) {
    // Undoes the options that SetUp chose, leaving the module as it is before any options are
    // loaded: no index files, and numbering from 0.
    ResetModuleState();
    ASSERT_EQ(Start("B"), 1);
    EXPECT_EQ(BatchContext.imageNumber, 0u);
    EXPECT_EQ(fake.Children("C:\\OUT\\B").size(), 0u);
}

TEST_F(BatchEvents, InvalidRecordsOfTheOtherEvents) {
    ASSERT_EQ(Start("B1"), 1);
    BatchContextRecord before;
    std::memcpy(&before, &BatchContext, sizeof before);
    // The four records are spoiled in different ways: StartDoc has version 2, EndDoc version 0,
    // and XferImg and EndBtc carry the signature of another record. Signature and version are thus
    // both checked, and a version below 1 is refused like one above it.
    StartDocRec startDoc = MakeRecord<StartDocRec>(kStartDocSignature, 2);
    XferImgRec xfer = MakeRecord<XferImgRec>(kEndDocSignature);
    EndDocRec endDoc = MakeRecord<EndDocRec>(kEndDocSignature, 0);
    EndBtcRec endBtc = MakeRecord<EndBtcRec>(kStartBtcSignature);
    EXPECT_EQ(OutputFormatProcess(EVENT_START_DOC, &startDoc), 0);
    EXPECT_EQ(OutputFormatProcess(EVENT_XFER_IMG, &xfer), 0);
    EXPECT_EQ(OutputFormatProcess(EVENT_END_DOC, &endDoc), 0);
    EXPECT_EQ(OutputFormatProcess(EVENT_END_BTC, &endBtc), 0);
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Invalid struture (OBAP, StartDoc)", "Invalid struture (OBAP, XferImg)",
                                        "Invalid struture (OBAP, EndDoc)", "Invalid struture (OBAP, EndBtc)"}));
    for (const FakeBox& box : fake.boxes) {
        EXPECT_EQ(box.caption, "Information");
        EXPECT_EQ(box.style, 0x40u);
    }
    // Unlike an invalid StartBtc, an invalid record of these events leaves the open batch exactly
    // as it was.
    EXPECT_EQ(std::memcmp(&before, &BatchContext, sizeof before), 0);
    EXPECT_EQ(fake.OpenHandles(), 2);  // EndBtc refused: files stay open
    EXPECT_TRUE(fake.commandLines.empty());
}

TEST_F(BatchEvents, StartFailures) {
    EXPECT_EQ(Start("B1"), 1);
    EXPECT_EQ(Start("B1"), 0);  // the folder of the batch before
    // A missing output folder is not made on the way. The start fails, and neither the root nor
    // the batch folder appears.
    root = "C:\\NOROOT";
    EXPECT_EQ(Start("B9"), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"C:\\OUT\\B1 : Batch already exists",
                                                    "C:\\NOROOT\\B9 : Create folder failed"}));
    EXPECT_EQ(BatchContext.state, BATCH_IDLE);
    EXPECT_FALSE(fake.Exists("C:\\NOROOT\\B9"));
}

TEST_F(BatchEvents, OverlongPathsAreRefusedBeforeAnythingIsMade) {
    // C:\OUT (6) + "\" + name: the folder can be listed ("%s\*.*" in 259) up to a
    // name of 248; with IMAGES.DAT (11 more) up to 241, with INDEX.DAT alone up to 242.
    struct Case {
        int32_t doc, img;
        size_t nameLength;
        bool accepted;
    } cases[] = {
        {1, 1, 241, true},  {1, 1, 242, false}, {1, 0, 242, true},  {1, 0, 243, false}, {0, 0, 248, true},
        {0, 0, 249, false}, {0, 0, 252, false}, {0, 0, 253, false}, {0, 0, 300, false},
    };
    for (const Case& c : cases) {
        FakePlatform local;
        local.AddFolder("C:\\OUT");
        PluginOptions = {c.doc, c.img, 1, 0};
        const std::string name(c.nameLength, 'n');
        EXPECT_EQ(Start(name.c_str()), c.accepted ? 1 : 0) << c.nameLength;
        EXPECT_TRUE(local.overlongPaths.empty());
        if (c.accepted) {
            EXPECT_TRUE(local.boxes.empty());
            continue;
        }
        ASSERT_EQ(local.boxes.size(), 1u);
        // The box names the batch in full even when the name is too long for its field in
        // BatchContext, so the text cannot be taken from that field.
        EXPECT_EQ(local.boxes[0].text, "C:\\OUT\\" + name + " : Create folder failed");
        // Neither making nor listing the folder was tried, so the lengths are judged before the
        // platform is asked about the path.
        EXPECT_TRUE(local.CallsOf("createFolder").empty());
        EXPECT_TRUE(local.CallsOf("findFirst").empty());
        EXPECT_EQ(BatchContext.state, BATCH_IDLE);
        // Kept for the batch end when it fits its field on its own.
        EXPECT_EQ(std::string(BatchContext.batchName), c.nameLength < kPathSize ? name : std::string());
    }
}

// Whatever refuses the batch after its record was found valid, its EndBtc reads
// the settings file that the record named and starts that export application
// with the record's number, and no path that this batch did not make.
TEST_F(BatchEvents, TheEndOfARefusedBatchStillStartsItsExport) {
    struct Case {
        const char* why;
        std::string name;
        int32_t doc, img;
    } cases[] = {
        {"index path too long", std::string(242, 'n'), 1, 1},
        {"folder cannot be listed", std::string(249, 'n'), 0, 0},
        {"batch name passes 259", std::string(300, 'n'), 0, 0},
        {"name the platform would change", "B1.", 1, 1},
        {"folder exists", "TAKEN", 1, 1},
        {"folder cannot be made", "NOPARENT\\B1", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakePlatform local;
        local.AddFolder("C:\\OUT");
        local.AddFolder("C:\\OUT\\TAKEN");
        local.SetProfile(kSettings, "OutputSCP", "ExportApplication", std::string("<") + kExport + ">");
        local.programs[kExport] = 0;
        PluginOptions = {c.doc, c.img, 1, 0};
        EXPECT_EQ(Start(c.name.c_str(), 7), 0);
        ASSERT_EQ(local.boxes.size(), 1u);
        // The result is 0 because no batch was open, but the export is started all the same. The
        // empty field between the commas of PLOXA,,7 stands where the path of INDEX.DAT would be.
        EXPECT_EQ(End(), 0);
        EXPECT_EQ(local.commandLines, std::vector<std::string>{"\"C:\\EXPORT\\export.exe\" \"PLOXA,,7\""});
        EXPECT_EQ(local.boxes.size(), 1u);  // no "Error CreateProcessEx"
        EXPECT_FALSE(local.HasProfile(kSettings, "OutputSPTIF", "LastImage"));
        EXPECT_EQ(Abort(), 1);
        EXPECT_TRUE(local.IsFolder("C:\\OUT\\TAKEN"));
    }
}

// Names that the platform would store under another name, or not at all, are
// refused before anything is made, with the message of a folder that cannot be made.
TEST_F(BatchEvents, NamesThatThePlatformWouldChangeAreRefused) {
    // Windows drops dots and spaces at the end of a name and keeps names such as CON for devices.
    // Characters below 0x20 are refused, while 0x7F and bytes above it pass.
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {
        {"B2", true},      {"B 1", true},   {"B.1", true},    {"-_#%&'()+,;=@[]^`{}~!$", true},
        {"B1 ", false},    {"B1.", false},  {"B1. ", false},  {".", false},
        {"..", false},     {"B<1", false},  {"B>1", false},   {"B:1", false},
        {"B\"1", false},   {"CON", false},  {"B|1", false},   {"B?1", false},
        {"B*1", false},    {"B\t1", false}, {"B\x01", false}, {"\x1F", false},
        {"caf\xE9", true}, {"\x7F", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform local;
        local.AddFolder("C:\\OUT");
        local.AddFolder("C:\\OUT\\B1");  // what a changed name might land on
        PluginOptions = {1, 1, 1, 0};
        EXPECT_EQ(Start(c.name), c.accepted ? 1 : 0);
        const std::string folder = std::string("C:\\OUT\\") + c.name;
        if (c.accepted) {
            EXPECT_TRUE(local.boxes.empty());
            EXPECT_TRUE(local.IsFolder(folder));
            EXPECT_EQ(Abort(), 1);
            EXPECT_FALSE(local.Exists(folder));
            continue;
        }
        ASSERT_EQ(local.boxes.size(), 1u);
        // For a name like "B1." this must not read "Batch already exists", although C:\OUT\B1 is
        // there: the name is judged as given, before anything is looked up under it.
        EXPECT_EQ(local.boxes[0].text, folder + " : Create folder failed");
        EXPECT_TRUE(local.CallsOf("createFolder").empty());
        EXPECT_TRUE(local.CallsOf("openFile").empty());
        EXPECT_EQ(BatchContext.state, BATCH_IDLE);
        EXPECT_EQ(Abort(), 1);
        EXPECT_TRUE(local.IsFolder("C:\\OUT\\B1"));  // never removed by the abort
    }
}

// A batch name may name a folder inside an existing one; each folder name in it
// follows the rules of a batch name. A '/' of the name is written as '\\'; the output
// folder is kept as the host gave it.
TEST_F(BatchEvents, EachFolderNameOfABatchNameIsJudged) {
    // Device names are refused in small letters, with an extension (COM3.txt) and as the parent
    // folder (AUX\B1), so each part of the name goes through the same check.
    struct Case {
        const char* root;
        const char* name;
        bool accepted;
        const char* folder;  // the batch folder as the batch's files and boxes name it
    } cases[] = {
        {"C:\\OUT", "SUB\\B1", true, "C:\\OUT\\SUB\\B1"},
        {"C:\\OUT", "SUB/B2", true, "C:\\OUT\\SUB\\B2"},
        {"C:/OUT", "SUB/B1", true, "C:/OUT\\SUB\\B1"},
        {"C:\\OUT", "SUB\\B1.", false, "C:\\OUT\\SUB\\B1."},
        {"C:\\OUT", "SUB.\\B1", false, "C:\\OUT\\SUB.\\B1"},
        {"C:\\OUT", "SUB\\nul", false, "C:\\OUT\\SUB\\nul"},
        {"C:\\OUT", "SUB\\COM3.txt", false, "C:\\OUT\\SUB\\COM3.txt"},
        {"C:\\OUT", "AUX\\B1", false, "C:\\OUT\\AUX\\B1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " " + c.name);
        FakePlatform local;
        root = c.root;
        local.AddFolder(root);
        // Has to exist beforehand, as StartBtc makes just the last folder of the name and fails
        // when its parent is missing.
        local.AddFolder(root + "\\SUB");
        PluginOptions = {1, 1, 1, 0};
        EXPECT_EQ(Start(c.name), c.accepted ? 1 : 0);
        // The folder path is filled in for refused names too, so its presence does not mean that
        // the batch made the folder.
        EXPECT_STREQ(BatchContext.batchFolder, c.folder);
        EXPECT_EQ(local.IsFolder(c.folder), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(BatchContext.indexPath, std::string(c.folder) + "\\INDEX.DAT");
        } else {
            ASSERT_EQ(local.boxes.size(), 1u);
            EXPECT_EQ(local.boxes[0].text, std::string(c.folder) + " : Create folder failed");
        }
        EXPECT_EQ(Abort(), 1);
        EXPECT_FALSE(local.Exists(c.folder));
        // The abort removes the batch folder and stops there; the folder around it was not made by
        // the batch.
        EXPECT_TRUE(local.IsFolder(root + "\\SUB"));
    }
}

// On a double-byte system the second byte of a character is not a character of its own.
TEST_F(BatchEvents, ASecondByteIsNotARefusedCharacter) {
    // In code page 932 the byte 0x83 opens a two-byte character, so the 0x7C after it belongs to
    // that character. In the third case a real '|' follows the complete pair and must still be
    // found.
    struct Case {
        uint32_t codePage;
        const char* name;
        bool accepted;
    } cases[] = {
        {932, "\x83\x7C", true},    // one character whose second byte is that of '|'
        {1252, "\x83\x7C", false},  // two characters, the second '|'
        {932, "\x83\x7C|", false},
        {932, "a\x83", true},  // a lead byte alone at the end is kept as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform local;
        local.codePage = c.codePage;
        local.AddFolder("C:\\OUT");
        EXPECT_EQ(Start(c.name), c.accepted ? 1 : 0);
        EXPECT_EQ(local.boxes.size(), c.accepted ? 0u : 1u);
    }
}

TEST_F(BatchEvents, OverlongRecordTextsAreRefused) {
    // One character more than the 259 that fit. The record is filled by hand because Start can
    // only pass kSettings.
    const std::string longText(260, 'x');
    StartBtcRec record = MakeRecord<StartBtcRec>(kStartBtcSignature);
    record.outputRoot = "C:\\OUT";
    record.batchName = "B1";
    record.settingsPath = longText.c_str();
    EXPECT_EQ(OutputFormatProcess(EVENT_START_BTC, &record), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"C:\\OUT\\B1 : Create folder failed"});
    EXPECT_FALSE(fake.Exists("C:\\OUT\\B1"));

    // A huge root is named as far as the information box goes: 1,023 characters.
    const std::string hugeRoot(1500, 'r');
    record.outputRoot = hugeRoot.c_str();
    record.settingsPath = kSettings;
    EXPECT_EQ(OutputFormatProcess(EVENT_START_BTC, &record), 0);
    // The text is cut inside the root, so the batch name and the reason behind it are lost, but
    // the box still appears.
    EXPECT_EQ(fake.boxes.back().text, hugeRoot.substr(0, 1023));
}

TEST_F(BatchEvents, NumberingAcrossBatches) {
    // With five sides stored, reset type 0 uses numbers 0 to 4 and stores <4>, type 1 uses 1 to 5
    // and stores <5>, and type 2 goes on from 100 to 104, so that its next batch begins at 105.
    struct Case {
        int32_t resetType;
        uint32_t firstOfBatch1, firstOfBatch2;
        const char* lastImage1;
    } cases[] = {
        {0, 0, 0, "<4>"},
        {1, 1, 1, "<5>"},
        {2, 100, 105, "<104>"},
        {7, 100, 105, "<104>"},  // any other value is continuous
    };
    for (const Case& c : cases) {
        FakePlatform local;
        local.AddFolder("C:\\OUT");
        // No export application is set here, so EndBtc runs an empty program name; this entry lets
        // it start.
        local.programs[""] = 0;
        PluginOptions = {0, 0, c.resetType, 100};
        ASSERT_EQ(Start("A"), 1);
        EXPECT_EQ(BatchContext.imageNumber, c.firstOfBatch1);
        StoreSides(5);
        EXPECT_EQ(End(), 1);
        EXPECT_EQ(local.Profile(kSettings, "OutputSPTIF", "LastImage"), c.lastImage1);
        // The next number is kept for every reset type, though types 0 and 1 ignore it when the
        // next batch starts.
        EXPECT_EQ(PluginOptions.nextImageNumber, c.firstOfBatch1 + 5);
        EXPECT_EQ(BatchContext.state, BATCH_IDLE);
        ASSERT_EQ(Start("B"), 1);
        EXPECT_EQ(BatchContext.imageNumber, c.firstOfBatch2) << c.resetType;
    }
}

// Just EndBtc saves the numbering. The five numbers used by the aborted batch are given out again,
// so the next one starts at 100 and not at 105.
TEST_F(BatchEvents, AnAbortedBatchStoresNothing) {
    PluginOptions = {0, 0, 2, 100};
    ASSERT_EQ(Start("A"), 1);
    StoreSides(5);
    EXPECT_EQ(Abort(), 1);
    EXPECT_EQ(PluginOptions.nextImageNumber, 100u);
    EXPECT_FALSE(fake.HasProfile(kSettings, "OutputSPTIF", "LastImage"));
    ASSERT_EQ(Start("B"), 1);
    EXPECT_EQ(BatchContext.imageNumber, 100u);
}

// LastImage is the next number less one. With no image stored that is 0 - 1, which must be written
// as a signed -1 and not as 4294967295.
TEST_F(BatchEvents, EmptyBatchFromZeroStoresMinusOne) {
    PluginOptions = {0, 0, 0, 55};
    ASSERT_EQ(Start("A"), 1);
    EXPECT_EQ(End(), 1);
    EXPECT_EQ(LastImage(), "<-1>");
    EXPECT_EQ(PluginOptions.nextImageNumber, 0u);
}

TEST_F(BatchEvents, DocumentsAreCountedOnlyInAnOpenBatch) {
    // Outside a batch a StartDoc answers 1 but counts nothing, while XferImg and EndDoc answer 0,
    // all without a message.
    EXPECT_EQ(StartDocument(), 1);  // Idle
    EXPECT_EQ(BatchContext.docNumber, 0u);
    XferImgRec xfer = MakeRecord<XferImgRec>(kXferImgSignature);
    EndDocRec endDoc = MakeRecord<EndDocRec>(kEndDocSignature);
    EXPECT_EQ(OutputFormatProcess(EVENT_XFER_IMG, &xfer), 0);
    EXPECT_EQ(OutputFormatProcess(EVENT_END_DOC, &endDoc), 0);
    EXPECT_TRUE(fake.boxes.empty());

    PluginOptions = {0, 0, 2, 33};
    ASSERT_EQ(Start("A"), 1);
    EXPECT_EQ(StartDocument(), 1);
    EXPECT_EQ(StartDocument(), 1);
    EXPECT_EQ(BatchContext.docNumber, 2u);
    // No side was stored between the two documents, so both begin at 33. After two sides the third
    // begins at 35.
    EXPECT_EQ(BatchContext.docFirstImage, 33u);
    StoreSides(2);
    EXPECT_EQ(StartDocument(), 1);
    EXPECT_EQ(BatchContext.docFirstImage, 35u);
    // No INDEX.DAT open: EndDoc has nothing to write and succeeds.
    EXPECT_EQ(OutputFormatProcess(EVENT_END_DOC, &endDoc), 1);
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(BatchEvents, AStartDocBetweenBatchesChangesNothingTheNextBatchSees) {
    struct Case {
        const char* what;
        int32_t (BatchEvents::*close)();
    };
    // The abort case has to come first. It removes folder A, whereas EndBtc leaves it in place,
    // and with the order turned round the second Start("A") would be refused because the batch
    // already exists.
    const Case cases[] = {{"after AbortBtc", &BatchEvents::Abort}, {"after EndBtc", &BatchEvents::End}};
    for (const Case& c : cases) {
        PluginOptions = {0, 0, 2, 40};
        ASSERT_EQ(Start("A"), 1) << c.what;
        EXPECT_EQ(StartDocument(), 1);
        StoreSides(3);
        EXPECT_EQ((this->*c.close)(), 1) << c.what;
        BatchContextRecord before;
        std::memcpy(&before, &BatchContext, sizeof before);
        EXPECT_EQ(StartDocument(), 1) << c.what;
        EXPECT_EQ(StartDocument(), 1) << c.what;
        EXPECT_EQ(std::memcmp(&before, &BatchContext, sizeof before), 0) << c.what << ": the stray StartDoc counted";
        ASSERT_EQ(Start("B"), 1) << c.what;
        EXPECT_EQ(BatchContext.docNumber, 0u) << c.what;
        // StartBtc resets the document count but leaves docFirstImage as it was. The first
        // StartDoc sets it: after the EndBtc case it moves from 40 to 43, the number that follows
        // the three stored sides.
        EXPECT_EQ(BatchContext.docFirstImage, before.docFirstImage) << c.what;
        EXPECT_EQ(StartDocument(), 1);
        EXPECT_EQ(BatchContext.docNumber, 1u) << c.what;
        EXPECT_EQ(BatchContext.docFirstImage, BatchContext.imageNumber) << c.what;
        EXPECT_EQ(Abort(), 1);
    }
}

TEST_F(BatchEvents, TheExportArgument) {
    struct Case {
        int32_t doc;
        const char* name;
        int32_t exportNumber;
        const char* commandLine;
    } cases[] = {
        {1, "B1", 12, "\"C:\\EXPORT\\export.exe\" \"PLOXA,C:\\OUT\\B1\\INDEX.DAT,12\""},
        {1, "B2", -3, "\"C:\\EXPORT\\export.exe\" \"PLOXA,C:\\OUT\\B2\\INDEX.DAT,-3\""},
        // Without a document index this batch has no INDEX.DAT: never an earlier one.
        {0, "B3", 12, "\"C:\\EXPORT\\export.exe\" \"PLOXA,,12\""},
    };
    for (const Case& c : cases) {
        // The names differ from case to case because EndBtc leaves each folder behind, and a
        // repeated name would be refused.
        PluginOptions.docIndexEnabled = c.doc;
        ASSERT_EQ(Start(c.name, c.exportNumber), 1);
        fake.commandLines.clear();
        EXPECT_EQ(End(), 1);
        EXPECT_EQ(fake.commandLines, std::vector<std::string>{c.commandLine});
        EXPECT_EQ(fake.processFlags.back(), 8u);
    }
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(fake.OpenHandles(), 0);
}

TEST_F(BatchEvents, EndWithoutAnOpenBatchStillStartsTheExport) {
    // Never started: settings path and index path are empty.
    EXPECT_EQ(End(), 0);
    EXPECT_EQ(fake.commandLines, std::vector<std::string>{"\"\" \"PLOXA,,0\""});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error CreateProcessEx"});

    ASSERT_EQ(Start("B1", 12), 1);
    EXPECT_EQ(Abort(), 1);
    fake.commandLines.clear();
    fake.boxes.clear();
    // After an abort the context still holds the settings path, index path and export number, so
    // the export is started with the path of an INDEX.DAT that the abort has already deleted. The
    // state stays aborted and no LastImage is stored.
    EXPECT_EQ(End(), 0);
    EXPECT_EQ(BatchContext.state, BATCH_ABORTED);
    EXPECT_FALSE(fake.HasProfile(kSettings, "OutputSPTIF", "LastImage"));
    EXPECT_EQ(fake.commandLines,
              std::vector<std::string>{"\"C:\\EXPORT\\export.exe\" \"PLOXA,C:\\OUT\\B1\\INDEX.DAT,12\""});
    EXPECT_TRUE(fake.boxes.empty());

    // A refused StartBtc: its EndBtc names no earlier batch's INDEX.DAT.
    fake.AddFolder("C:\\OUT\\B1");
    // The valid but refused record replaces the export number, 12 by 4, and empties the index path
    // left from the aborted batch.
    EXPECT_EQ(Start("B1", 4), 0);
    fake.commandLines.clear();
    EXPECT_EQ(End(), 0);
    EXPECT_EQ(fake.commandLines, std::vector<std::string>{"\"C:\\EXPORT\\export.exe\" \"PLOXA,,4\""});
}

TEST_F(BatchEvents, ExportFailuresAreToldButDoNotChangeTheResult) {
    // A missing setting and the exit code 0xFFFFFFFF are both told as a failed start. Another
    // nonzero code, here 3, is the program's own result and passes without a message.
    struct Case {
        bool configured;
        uint32_t exitCode;
        bool message;
    } cases[] = {{false, 0, true}, {true, 0xFFFFFFFFu, true}, {true, 3, false}, {true, 0, false}};
    for (const Case& c : cases) {
        FakePlatform local;
        local.AddFolder("C:\\OUT");
        PluginOptions = {1, 1, 1, 0};
        if (c.configured)
            local.SetProfile(kSettings, "OutputSCP", "ExportApplication", std::string("<") + kExport + ">");
        local.programs[kExport] = c.exitCode;
        ASSERT_EQ(Start("B1"), 1);
        EXPECT_EQ(End(), 1);
        // Numbering starts at 1 and no image was stored, so the last number is 1 - 1 = 0. It is
        // stored whether or not the export works.
        EXPECT_EQ(local.Profile(kSettings, "OutputSPTIF", "LastImage"), "<0>");
        EXPECT_EQ(local.boxes.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(local.boxes[0].text, "Error CreateProcessEx");
        }
        if (!c.configured) {
            EXPECT_EQ(local.commandLines[0].substr(0, 4), "\"\" \"");
        }
    }
}

TEST_F(BatchEvents, AFailedCloseIsToldAndTheBatchStillEnds) {
    for (int failingClose : {1, 2}) {
        FakePlatform local;
        local.AddFolder("C:\\OUT");
        PluginOptions = {1, 1, 1, 0};
        ASSERT_EQ(Start("B1"), 1);
        // Armed after the start, so that the count covers just the closes of EndBtc: first
        // INDEX.DAT, then IMAGES.DAT.
        FailNthCall<&PlatformOps::closeFile>(failingClose);
        EXPECT_EQ(End(), 1);
        ASSERT_EQ(local.boxes.size(), 2u);  // and the export that cannot start
        EXPECT_EQ(local.boxes[0].text, failingClose == 1 ? "C:\\OUT\\B1\\INDEX.DAT : Close file failed"
                                                         : "C:\\OUT\\B1\\IMAGES.DAT : Close file failed");
        // Both pointers are cleared even for the file whose close failed, so no later event can
        // close or write through a stale handle.
        EXPECT_EQ(BatchContext.indexFile, nullptr);
        EXPECT_EQ(BatchContext.imagesFile, nullptr);
        EXPECT_EQ(BatchContext.state, BATCH_IDLE);
        EXPECT_EQ(local.Profile(kSettings, "OutputSPTIF", "LastImage"), "<0>");
        EXPECT_EQ(local.commandLines.size(), 1u);
    }
}

TEST_F(BatchEvents, EveryFailingStepOfAStartLeavesNothingOpenAfterAbort) {
    for (int k = 1; k <= 3; ++k) {
        FakePlatform local;
        local.AddFolder("C:\\OUT");
        PluginOptions = {1, 1, 1, 0};
        // k = 1 fails the making of the folder, k = 2 the opening of INDEX.DAT (open call 1) and k
        // = 3 that of IMAGES.DAT (open call 2). A new step in StartBtc that can fail needs its own
        // k here.
        if (k == 1) FailNthCall<&PlatformOps::createFolder>(1);
        else
            FailNthCall<&PlatformOps::openFile>(k - 1);
        EXPECT_EQ(Start("B1"), 0);
        EXPECT_EQ(local.boxes.size(), 1u);
        EXPECT_EQ(BatchContext.state, BATCH_IDLE);
        EXPECT_EQ(Abort(), 1);
        EXPECT_EQ(local.OpenHandles(), 0);
        EXPECT_FALSE(local.Exists("C:\\OUT\\B1"));
    }
}
}  // namespace
