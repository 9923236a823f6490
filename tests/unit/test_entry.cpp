// The exported entry points: fixed answers, the mode check, opening and setup.
#include <gtest/gtest.h>

#include <cstring>

#include "config/setup_dialog.h"
#include "plugin/exports.h"
#include "records/records.h"
#include "records/state.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/options_check.h"

namespace {
// Both sizes include the closing NUL: "FR : Output Format : Fichier MIRSAK" has 35 characters and
// gives 36, and "Fichiers MIRSAK" has 15 and gives 16. The memcmp over the full size therefore
// checks the terminator too.
TEST(Entry, FixedAnswers) {
    FakePlatform fake;
    EXPECT_EQ(OutputFormatVersion(), 256);
    char buffer[64];
    // The fill byte 0x0C occurs in neither text, so a write of even one byte too many shows up in
    // the byte just behind the answer.
    std::memset(buffer, 0x0C, sizeof buffer);
    EXPECT_EQ(OutputFormatDescription(buffer), 36);
    EXPECT_EQ(std::memcmp(buffer, "FR : Output Format : Fichier MIRSAK", 36), 0);
    EXPECT_EQ(buffer[36], 0x0C);  // nothing written past the 36 bytes
    for (int32_t first : {0, -1, 12345}) {
        std::memset(buffer, 0x0C, sizeof buffer);
        EXPECT_EQ(OutputFormatLabel(first, buffer), 16);
        EXPECT_EQ(std::memcmp(buffer, "Fichiers MIRSAK", 16), 0);
        EXPECT_EQ(buffer[16], 0x0C);
    }
    EXPECT_TRUE(fake.boxes.empty());
}

// 0x10010 is 0x10000 and 0x10 together. Mode 1 needs both: with only one of them, or none, the
// answer is 0 and a box says why. Modes 0, 2 and -1 give 0 without a box even though their flags
// are complete, so a box points to the structure and not to the mode.
TEST(Entry, ModeNeedsBothStructureBits) {
    struct Case {
        int32_t mode;
        uint32_t flags;
        int32_t expected;
        bool message;
    } cases[] = {
        {1, 0x10010, 1, false}, {1, 0xFFFFFFFF, 1, false}, {1, 0x10000, 0, true},  {1, 0x10, 0, true},
        {1, 0, 0, true},        {0, 0x10010, 0, false},    {2, 0x10010, 0, false}, {-1, 0x10010, 0, false},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        EXPECT_EQ(OutputFormatMode(c.mode, c.flags), c.expected) << c.mode << " " << c.flags;
        // An ASSERT, because the checks below read boxes[0], which must exist.
        ASSERT_EQ(fake.boxes.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(fake.boxes[0].text, "A single-page TIF scan structure is required");
            EXPECT_EQ(fake.boxes[0].caption, "Output Format : Sample single-page TIF");
            EXPECT_EQ(fake.boxes[0].style, 0u);
        }
    }
}

// The record holds the caller's pointer, so the settings string must outlive it; the callers pass
// literals. Version 1 is the accepted one, and the tests pass 2 to get a refusal.
AppOpenRec OpenRecord(const char* settings, uint32_t version = 1) {
    AppOpenRec record = MakeRecord<AppOpenRec>(kAppOpenSignature, version);
    record.settingsPath = settings;
    return record;
}

TEST(Entry, AppOpenRefusesAnInvalidRecordSilently) {
    FakePlatform fake;
    fake.SetProfile("C:\\S.INI", "OutputSPTIF", "DocIndex", "<0>");
    // Four distinct values that neither the profile above nor the defaults would give, so an
    // option loaded before the record is checked cannot go unnoticed.
    PluginOptions = {7, 8, 9, 10};
    AppOpenRec wrongVersion = OpenRecord("C:\\S.INI", 2);
    AppOpenRec wrongSignature = OpenRecord("C:\\S.INI");
    wrongSignature.header.signature = kAppSetupSignature;
    EXPECT_EQ(OutputFormatAppOpen(&wrongVersion), 0);
    EXPECT_EQ(OutputFormatAppOpen(&wrongSignature), 0);
    EXPECT_OPTIONS(7, 8, 9, 10);
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_TRUE(fake.calls.empty());
}

// LastImage holds the last number used, and the option holds the next one: <41> gives 42 and <-1>
// gives 0. With the section missing, all four options are 1.
TEST(Entry, AppOpenLoadsTheOptions) {
    struct Case {
        const char* docIndex;  // nullptr: the whole section is missing
        const char* lastImage;
        int32_t doc, img, reset;
        uint32_t next;
    } cases[] = {
        {nullptr, nullptr, 1, 1, 1, 1},
        {"<0>", "<41>", 0, 1, 1, 42},
        {"<5>", "<-1>", 5, 1, 1, 0},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        if (c.docIndex != nullptr) {
            fake.SetProfile("C:\\S.INI", "OutputSPTIF", "DocIndex", c.docIndex);
            fake.SetProfile("C:\\S.INI", "OutputSPTIF", "LastImage", c.lastImage);
        }
        AppOpenRec record = OpenRecord("C:\\S.INI");
        EXPECT_EQ(OutputFormatAppOpen(&record), 1);
        EXPECT_OPTIONS(c.doc, c.img, c.reset, c.next);
        EXPECT_TRUE(fake.boxes.empty());
        OutputFormatAppClose();  // changes nothing
        EXPECT_EQ(PluginOptions.nextImageNumber, c.next);
    }
}

// The results are 1 for OK, 2 for Cancel and -1 when the dialog cannot be created. An invalid
// record also gives 2, so only the empty dialog name shows that it was refused before any dialog
// ran.
TEST(Entry, AppSetupRunsTheSetupTemplate) {
    FakePlatform fake;
    AppSetupRec invalid = MakeRecord<AppSetupRec>(kAppSetupSignature, 2);
    EXPECT_EQ(OutputFormatAppSetup(&invalid), 2);
    EXPECT_EQ(fake.dialogName, "");  // no dialog was run

    int owner = 0;
    AppSetupRec record = MakeRecord<AppSetupRec>(kAppSetupSignature);
    record.settingsPath = "C:\\S.INI";
    record.ownerWindow = &owner;
    fake.dialogDriver = [](FakeDialog& dialog) { dialog.Click(ID_OK); };
    EXPECT_EQ(OutputFormatAppSetup(&record), 1);
    EXPECT_EQ(fake.dialogName, "SETUP");
    EXPECT_EQ(fake.dialogOwner, &owner);
    EXPECT_EQ(fake.dialogModule, moduleInstance);

    fake.dialogDriver = [](FakeDialog& dialog) { dialog.Click(ID_CANCEL); };
    EXPECT_EQ(OutputFormatAppSetup(&record), 2);
    fake.dialogCannotBeCreated = true;
    EXPECT_EQ(OutputFormatAppSetup(&record), -1);
    EXPECT_FALSE(fake.dialogLeftOpen);
}
}  // namespace
