// The folder preview lines, byte for byte, and the batch-name check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/setup_dialog.h"
#include "plugin/exports.h"
#include "records/records.h"
#include "records/state.h"
#include "tests/unit/fake_platform.h"

namespace {
int listBoxWindow;
WindowHandle const kListBox = &listBoxWindow;

// Clears the fake's lines first, so that a second call on the same fake returns only its own.
// PluginOptions is not touched here: the caller sets it beforehand.
std::vector<std::string> Preview(FakePlatform& fake, const char* root, const char* name, uint32_t version = 1,
                                 uint32_t signature = kDisplaySignature) {
    DisplayRec record = MakeRecord<DisplayRec>(signature, version);
    record.outputRoot = root;
    record.batchName = name;
    record.listBox = kListBox;
    fake.listLines.clear();
    OutputFormatDisplay(&record);
    std::vector<std::string> lines;
    for (const auto& line : fake.listLines) {
        EXPECT_EQ(line.first, kListBox);
        lines.push_back(line.second);
    }
    return lines;
}

TEST(Preview, LinesByOptions) {
    struct Case {
        // The first two options switch the INDEX.DAT and IMAGES.DAT lines. The third picks the
        // first image number: 0 gives 0.TIF although the next number is 9, 1 gives 1.TIF, and 2 or
        // 7 gives nextImageNumber, as in 57.TIF.
        PluginOptionsRecord options;
        std::vector<std::string> lines;
    } cases[] = {
        {{1, 1, 1, 0},
         {"C:\\OUT", " \t>\tB1", " \t \t|\tINDEX.DAT", " \t \t|\tIMAGES.DAT", " \t \t|\t1.TIF", " \t \t|\t2.TIF",
          " \t \t|\t\t\xB0"}},
        {{0, 0, 0, 9}, {"C:\\OUT", " \t>\tB1", " \t \t|\t0.TIF", " \t \t|\t1.TIF", " \t \t|\t\t\xB0"}},
        {{1, 0, 2, 57},
         {"C:\\OUT", " \t>\tB1", " \t \t|\tINDEX.DAT", " \t \t|\t57.TIF", " \t \t|\t58.TIF", " \t \t|\t\t\xB0"}},
        {{0, 1, 7, 57},
         {"C:\\OUT", " \t>\tB1", " \t \t|\tIMAGES.DAT", " \t \t|\t57.TIF", " \t \t|\t58.TIF", " \t \t|\t\t\xB0"}},
        {{0, 0, 2, 4294967295u},
         {"C:\\OUT", " \t>\tB1", " \t \t|\t4294967295.TIF", " \t \t|\t0.TIF", " \t \t|\t\t\xB0"}},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        PluginOptions = c.options;
        EXPECT_EQ(Preview(fake, "C:\\OUT", "B1"), c.lines);
        EXPECT_TRUE(fake.boxes.empty());
        // A preview names two images but must not use up their numbers. With 4294967295 the second
        // name wraps to 0.TIF, and the stored number still has to stay.
        EXPECT_EQ(PluginOptions.nextImageNumber, c.options.nextImageNumber);
    }
}

TEST(Preview, AnInvalidRecordAddsNothing) {
    FakePlatform fake;
    // With these options a valid record gives seven lines. The first call is wrong in its version
    // alone, the second in its signature alone, so each check is tried separately.
    PluginOptions = {1, 1, 1, 0};
    EXPECT_TRUE(Preview(fake, "C:\\OUT", "B1", 2).empty());
    EXPECT_TRUE(Preview(fake, "C:\\OUT", "B1", 1, kBtcValidateSignature).empty());
    EXPECT_TRUE(fake.boxes.empty());
}

TEST(Preview, OverlongTextsAreShownAsFarAsTheLineGoes) {
    FakePlatform fake;
    const std::string longText(300, 'x');
    std::vector<std::string> lines = Preview(fake, longText.c_str(), longText.c_str());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], longText.substr(0, 259));
    EXPECT_EQ(lines[1], " \t>\t" + longText.substr(0, 255));
    EXPECT_EQ(lines[4], " \t \t|\t\t\xB0");
}

TEST(Preview, ShowsTheSetupChoicesAtOnce) {
    FakePlatform fake;
    AppSetupRec setup = MakeRecord<AppSetupRec>(kAppSetupSignature);
    setup.settingsPath = "C:\\S.INI";
    // Plays the user while the setup call runs, so it has to be set before that call. Nothing in
    // this test assigns PluginOptions: the 300 can reach the lines only through the accepted
    // dialog.
    fake.dialogDriver = [](FakeDialog& dialog) {
        dialog.Click(ID_CONTINUOUS);
        dialog.Type(ID_NEXT_NUMBER, "300");
        dialog.Click(ID_OK);
    };
    ASSERT_EQ(OutputFormatAppSetup(&setup), 1);
    EXPECT_EQ(Preview(fake, "D:\\S", "N"),
              (std::vector<std::string>{"D:\\S", " \t>\tN", " \t \t|\tINDEX.DAT", " \t \t|\tIMAGES.DAT",
                                        " \t \t|\t300.TIF", " \t \t|\t301.TIF", " \t \t|\t\t\xB0"}));
}

// Returns the answer unchanged: 1 lets the name be used, 0 refuses it. The caller's FakePlatform
// must be alive during the call, since the folders and the message boxes are there.
int32_t Validate(const char* root, const char* name, uint32_t version = 1) {
    BtcValidateRec record = MakeRecord<BtcValidateRec>(kBtcValidateSignature, version);
    record.outputRoot = root;
    record.batchName = name;
    return OutputFormatBtcValidate(&record);
}

TEST(BatchNameCheck, AnswersByTheFolder) {
    struct Case {
        const char* name;
        uint32_t version;
        int32_t expected;
        // Null means that no box may appear. The row with version 2 is refused for its record, so
        // it answers 0 silently although TAKEN exists.
        const char* message;
    } cases[] = {
        {"TAKEN", 1, 0, "C:\\OUT\\TAKEN : Batch already exists"},
        {"FREE", 1, 1, nullptr},
        {"PLAIN", 1, 1, nullptr},                                // a file of that name does not take it
        {"HELD", 1, 0, "C:\\OUT\\HELD : Batch already exists"},  // held open by another program: not listed, but there
        {"TAKEN", 2, 0, nullptr},
        {"", 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        fake.AddFolder("C:\\OUT");
        fake.AddFolder("C:\\OUT\\TAKEN");
        fake.AddFile("C:\\OUT\\PLAIN");
        fake.AddFolder("C:\\OUT\\HELD");
        fake.Node("C:\\OUT\\HELD").held = true;
        EXPECT_EQ(Validate("C:\\OUT", c.name, c.version), c.expected) << c.name;
        ASSERT_EQ(fake.boxes.size(), c.message != nullptr ? 1u : 0u) << c.name;
        if (c.message != nullptr) {
            EXPECT_EQ(fake.boxes[0].text, c.message);
            EXPECT_EQ(fake.boxes[0].caption, "Information");
        }
        EXPECT_EQ(fake.OpenHandles(), 0);
    }
}

TEST(BatchNameCheck, APathTooLongIsRefusedWithAMessage) {
    // The lengths lie on both sides of two edges. The root and its backslash take 7 characters and
    // the search pattern 4, so 248 gives 259 and 249 gives 260. Without the pattern, 252 gives 259
    // and 253 gives 260.
    for (size_t nameLength : {size_t(248), size_t(249), size_t(252), size_t(253), size_t(400)}) {
        FakePlatform fake;
        fake.AddFolder("C:\\OUT");
        const std::string name(nameLength, 'n');
        fake.AddFolder("C:\\OUT\\" + name);   // taken, whether or not it can be listed
        const bool fits = nameLength <= 248;  // "C:\OUT\" + name + "\*.*" within 259
        // A taken name is never called free: either it is found or it is refused.
        EXPECT_EQ(Validate("C:\\OUT", name.c_str()), 0);
        EXPECT_TRUE(fake.overlongPaths.empty());
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text,
                  "C:\\OUT\\" + name + (fits ? " : Batch already exists" : " : Batch folder path too long"));
    }
}

TEST(BatchNameCheck, NamesThatThePlatformWouldChangeAreRefused) {
    struct Case {
        // The platform drops blanks and dots at the end of a name, so "B1 " would land in the
        // existing B1. Wildcards, a colon, a control character and device names are refused too,
        // the last in a later part of the path (B1/con) or with an extension (LPT1.txt).
        const char* name;
        int32_t expected;
        const char* message;
    } cases[] = {
        {"NEW", 1, nullptr},
        {"B1", 0, "C:\\OUT\\B1 : Batch already exists"},
        {"B1 ", 0, "C:\\OUT\\B1  : Create folder failed"},
        {"B1.", 0, "C:\\OUT\\B1. : Create folder failed"},
        {"NEW.", 0, "C:\\OUT\\NEW. : Create folder failed"},
        {"a?b", 0, "C:\\OUT\\a?b : Create folder failed"},
        {"a*", 0, "C:\\OUT\\a* : Create folder failed"},
        {"x:y", 0, "C:\\OUT\\x:y : Create folder failed"},
        {"a/b", 1, nullptr},  // a folder in a folder, as with a backslash
        {"B1/con", 0, "C:\\OUT\\B1/con : Create folder failed"},
        {"LPT1.txt", 0, "C:\\OUT\\LPT1.txt : Create folder failed"},
        {"a\nb", 0, "C:\\OUT\\a\nb : Create folder failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fake;
        fake.AddFolder("C:\\OUT");
        fake.AddFolder("C:\\OUT\\B1");
        EXPECT_EQ(Validate("C:\\OUT", c.name), c.expected);
        ASSERT_EQ(fake.boxes.size(), c.message != nullptr ? 1u : 0u);
        if (c.message != nullptr) {
            EXPECT_EQ(fake.boxes[0].text, c.message);
        }
    }
}
}  // namespace
