// The setup dialog's behaviour over the fake's dialog controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/setup_dialog.h"
#include "plugin/exports.h"
#include "records/records.h"
#include "records/state.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/options_check.h"

namespace {
const char* const kSettings = "C:\\S.INI";

// Tests prepare stored values in the fake, let Run open the dialog with a function that plays the
// user, and then check what was written to the controls, to the profile and to PluginOptions.
// gtest builds a new fixture for each test, so stored values last through several runs of one test
// but do not reach the next.
struct SetupDialog : ::testing::Test {
    FakePlatform fake;
    AppSetupRec record = MakeRecord<AppSetupRec>(kAppSetupSignature);
    void SetUp() override { record.settingsPath = kSettings; }
    // Runs the dialog with `user` acting on it; returns the end value.
    int32_t Run(std::function<void(FakeDialog&)> user) {
        fake.dialogDriver = std::move(user);
        fake.controlWrites.clear();
        fake.profileWrites.clear();
        return OutputFormatAppSetup(&record);
    }
    // The value goes in as the file holds it, brackets included, and Stored returns it in the same
    // form.
    void Store(const char* key, const char* value) { fake.SetProfile(kSettings, "OutputSPTIF", key, value); }
    std::string Stored(const char* key) const { return fake.Profile(kSettings, "OutputSPTIF", key); }
};

TEST_F(SetupDialog, OpensWithTheDefaultsOfAnEmptyFile) {
    EXPECT_EQ(Run(nullptr), 2);  // nobody acts: Escape
    // The list is compared whole, so the order in which the dialog fills its controls counts too.
    // Of the three radios 1002 to 1004 the middle one is on, for the default mode 1, and the
    // number controls 1005 and 1006 are therefore disabled.
    EXPECT_EQ(fake.controlWrites,
              (std::vector<std::string>{"check 1000=1", "check 1001=1", "check 1002=0", "check 1003=1", "check 1004=0",
                                        "unsigned 1006=1", "enable 1005=0", "enable 1006=0", "text 1008=", "end 2"}));
    // The options hold the loaded values even though the dialog was left without OK.
    EXPECT_OPTIONS(1, 1, 1, 1);
    EXPECT_TRUE(fake.profileWrites.empty());
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(SetupDialog, OpensWithTheStoredValues) {
    // Only mode 2 enables the number and its label. A stored mode outside 0 to 2 checks no radio
    // and leaves both disabled.
    struct Case {
        const char* resetType;
        int radio0, radio1, radio2;
        int enabled;
    } cases[] = {
        {"<0>", 1, 0, 0, 0}, {"<1>", 0, 1, 0, 0}, {"<2>", 0, 0, 1, 1}, {"<9>", 0, 0, 0, 0}, {"<-1>", 0, 0, 0, 0}};
    for (const Case& c : cases) {
        Store("ResetType", c.resetType);
        // Any value but 0 shows as checked, so 5 reads back from the control as 1.
        Store("DocIndex", "<5>");
        Store("ImgIndex", "<0>");
        // The field shows the next number, 41 + 1, and it does so in every mode, also where it is
        // disabled.
        Store("LastImage", "<41>");
        fake.SetProfile(kSettings, "OutputSCP", "ExportApplication", "<C:\\Program Files\\x.exe>");
        Run([&](FakeDialog& dialog) {
            EXPECT_EQ(dialog.Check(ID_DOC_INDEX), 1);
            EXPECT_EQ(dialog.Check(ID_IMG_INDEX), 0);
            EXPECT_EQ(dialog.Check(ID_RESET_0), c.radio0) << c.resetType;
            EXPECT_EQ(dialog.Check(ID_RESET_1), c.radio1) << c.resetType;
            EXPECT_EQ(dialog.Check(ID_CONTINUOUS), c.radio2) << c.resetType;
            EXPECT_EQ(dialog.Enabled(ID_NEXT_LABEL), c.enabled != 0);
            EXPECT_EQ(dialog.Enabled(ID_NEXT_NUMBER), c.enabled != 0);
            EXPECT_EQ(dialog.Text(ID_NEXT_NUMBER), "42");
            EXPECT_EQ(dialog.Text(ID_EXPORT_PATH), "C:\\Program Files\\x.exe");
            dialog.Click(ID_CANCEL);
        });
    }
}

TEST_F(SetupDialog, TheRadioRuleAndTheNumberInEveryMode) {
    struct Case {
        std::vector<int> clicks;
        bool enabled;
        const char* storedMode;
    } cases[] = {
        {{ID_CONTINUOUS}, true, "<2>"},
        {{ID_CONTINUOUS, ID_RESET_0}, false, "<0>"},
        {{ID_CONTINUOUS, ID_RESET_1}, false, "<1>"},
        {{ID_RESET_0, ID_CONTINUOUS}, true, "<2>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run([&](FakeDialog& dialog) {
                      // The profile keeps the mode that the previous case saved, so each case
                      // first selects continuous and thereby starts from the same state.
                      dialog.Click(ID_CONTINUOUS);
                      dialog.Type(ID_NEXT_NUMBER, "77");
                      for (int id : c.clicks) dialog.Click(id);
                      EXPECT_EQ(dialog.Enabled(ID_NEXT_LABEL), c.enabled);
                      EXPECT_EQ(dialog.Enabled(ID_NEXT_NUMBER), c.enabled);
                      EXPECT_EQ(dialog.Text(ID_NEXT_NUMBER), "77");
                      dialog.Click(ID_OK);
                  }),
                  1);
        EXPECT_EQ(Stored("ResetType"), c.storedMode);
        // The typed 77 is saved as 76 in every mode: leaving continuous disables the field but
        // neither clears it nor keeps OK from reading it.
        EXPECT_EQ(Stored("LastImage"), "<76>");
        EXPECT_EQ(PluginOptions.nextImageNumber, 77u);
    }
}

TEST_F(SetupDialog, OkWritesInItsOrderAndKeepsTheConnectionKeys) {
    // These keys share the section OutputSCP with ExportApplication, the one key there that OK
    // writes. Their values must come through unchanged.
    for (const char* key : {"ServerName", "UserName", "Password", "Database"})
        fake.SetProfile(kSettings, "OutputSCP", key, std::string("<") + key + " value>");
    Store("ResetType", "<9>");  // no radio checked: OK stores continuous
    Store("DocIndex", "<5>");   // shown checked, stored back as 1
    Store("ImgIndex", "<0>");
    EXPECT_EQ(Run([](FakeDialog& dialog) {
                  // Had these clicks worked, DocIndex would be stored as 0 and ImgIndex as 1, the
                  // reverse of what is expected below.
                  dialog.Click(ID_DOC_INDEX);  // disabled: the user cannot change them
                  dialog.Click(ID_IMG_INDEX);
                  dialog.Type(ID_EXPORT_PATH, "C:\\E X\\e.exe");
                  // No radio is checked, so the field is disabled here, yet OK reads its text.
                  // 4294967295 less one is 4294967294, which as a signed 32-bit number is the -2
                  // expected in LastImage.
                  dialog.Type(ID_NEXT_NUMBER, "4294967295");
                  dialog.Click(ID_OK);
              }),
              1);
    // The exact list fixes the order of the five writes and shows that no connection key is among
    // them.
    EXPECT_EQ(fake.profileWrites, (std::vector<std::string>{"OutputSPTIF/ResetType=<2>", "OutputSPTIF/DocIndex=<1>",
                                                            "OutputSPTIF/ImgIndex=<0>", "OutputSPTIF/LastImage=<-2>",
                                                            "OutputSCP/ExportApplication=<C:\\E X\\e.exe>"}));
    EXPECT_OPTIONS(1, 0, 2, 4294967295u);
    for (const char* key : {"ServerName", "UserName", "Password", "Database"})
        EXPECT_EQ(fake.Profile(kSettings, "OutputSCP", key), std::string("<") + key + " value>");
}

// The field is read by the platform's GetDlgItemInt rule: a text that is no
// number gives 0; digits followed by other text give their number; a minus
// sign wraps modulo 2^32.
TEST_F(SetupDialog, TheNumberFieldIsReadByThePlatformsRule) {
    // A number too large for 32 bits gives 0 here, not the largest value as a read from the
    // settings file would. Zero is then stored as -1, one less.
    const struct {
        const char* typed;
        const char* lastImage;
        uint32_t next;
        const char* shownAgain;
    } cases[] = {
        {"", "<-1>", 0u, "0"},      {"99999999999", "<-1>", 0u, "0"},          {"abc", "<-1>", 0u, "0"},
        {"12a", "<11>", 12u, "12"}, {"-1", "<-2>", 4294967295u, "4294967295"},
    };
    for (const auto& c : cases) {
        Run([&](FakeDialog& dialog) {
            dialog.Type(ID_NEXT_NUMBER, c.typed);
            dialog.Click(ID_OK);
        });
        EXPECT_EQ(Stored("LastImage"), c.lastImage) << c.typed;
        EXPECT_EQ(PluginOptions.nextImageNumber, c.next) << c.typed;
        // Opens the dialog again to show that the stored value survives the way back: -2 plus one
        // is -1, shown unsigned as 4294967295.
        Run([&](FakeDialog& dialog) {
            EXPECT_EQ(dialog.Text(ID_NEXT_NUMBER), c.shownAgain) << c.typed;
            dialog.Click(ID_CANCEL);
        });
    }
}

TEST_F(SetupDialog, CancelWritesNothingButTheOptionsTakeTheFile) {
    // Values that neither the file nor the dialog holds, so the check at the end can tell where
    // each option came from. Afterwards the 10 is the file's 9 plus one, not the typed 3 or the
    // old 500, and the image index is 1 because the file has no such key.
    PluginOptions = {0, 0, 0, 500};
    Store("DocIndex", "<0>");
    Store("ResetType", "<2>");
    Store("LastImage", "<9>");
    EXPECT_EQ(Run([](FakeDialog& dialog) {
                  dialog.Click(ID_RESET_0);
                  dialog.Type(ID_NEXT_NUMBER, "3");
                  dialog.Click(ID_CANCEL);
              }),
              2);
    EXPECT_TRUE(fake.profileWrites.empty());
    EXPECT_OPTIONS(0, 1, 2, 10);
}

TEST_F(SetupDialog, BrowseFillsTheRequestAndTriesTheProgram) {
    fake.openFileAnswers = {"C:\\My Apps\\export.exe"};
    fake.programs["C:\\My Apps\\export.exe"] = 0;
    Run([](FakeDialog& dialog) {
        dialog.Click(ID_BROWSE);
        EXPECT_EQ(dialog.Text(ID_EXPORT_PATH), "C:\\My Apps\\export.exe");
        EXPECT_FALSE(dialog.ended);
        dialog.Click(ID_CANCEL);  // the chosen path is not saved
    });
    ASSERT_EQ(fake.openFileCalls.size(), 1u);
    const FakeOpenFileCall& call = fake.openFileCalls[0];
    EXPECT_EQ(call.structSize, 76u);
    EXPECT_EQ(call.owner, nullptr);
    // The length is given because the filter contains NULs: 27 characters and a NUL, 5 characters
    // and two NULs make 35. Without it the string would end at the first NUL.
    EXPECT_EQ(call.filter, std::string("32-bit Applications (*.exe)\0*.exe\0\0", 35));
    EXPECT_EQ(call.filterIndex, 1u);
    EXPECT_EQ(call.initialFile, "");
    EXPECT_EQ(call.fileSize, 200u);
    EXPECT_TRUE(call.hasFileTitle);
    EXPECT_EQ(call.fileTitleSize, 49u);
    EXPECT_EQ(call.initialFolder, nullptr);
    EXPECT_EQ(call.title, "choisir un fichier");
    EXPECT_EQ(call.flags, 0x2000u);
    // The path is quoted because it contains a blank, and an empty quoted argument follows it.
    EXPECT_EQ(fake.commandLines, std::vector<std::string>{"\"C:\\My Apps\\export.exe\" \"\""});
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_TRUE(fake.profileWrites.empty());
    // Trying the program must close every handle it opened.
    EXPECT_EQ(fake.OpenHandles(), 0);
}

// A message appears when the program cannot start or exits with 0xFFFFFFFF; another non-zero code
// such as 3 passes silently. In each case the chosen path stays in the field and OK saves it,
// whatever the trial run gave. Cancelling the file dialog starts nothing and keeps the old path.
TEST_F(SetupDialog, BrowseOutcomes) {
    struct Case {
        const char* answer;  // nullptr: the user cancels the open-file dialog
        bool known;
        uint32_t exitCode;
        bool message;
    } cases[] = {
        {nullptr, false, 0, false},
        {"C:\\nope.exe", false, 0, true},  // accepted by the create prompt, cannot start
        {"C:\\minus.exe", true, 0xFFFFFFFFu, true},
        {"C:\\three.exe", true, 3, false},
    };
    for (const Case& c : cases) {
        FakePlatform local;
        AppSetupRec setup = MakeRecord<AppSetupRec>(kAppSetupSignature);
        setup.settingsPath = kSettings;
        local.SetProfile(kSettings, "OutputSCP", "ExportApplication", "<C:\\old.exe>");
        if (c.answer != nullptr) local.openFileAnswers = {c.answer};
        // The row without an answer has known set to false, so the map is not indexed with a null
        // pointer.
        if (c.known) local.programs[c.answer] = c.exitCode;
        local.dialogDriver = [&](FakeDialog& dialog) {
            dialog.Click(ID_BROWSE);
            EXPECT_EQ(dialog.Text(ID_EXPORT_PATH), c.answer != nullptr ? c.answer : "C:\\old.exe");
            dialog.Click(ID_OK);
        };
        EXPECT_EQ(OutputFormatAppSetup(&setup), 1);
        EXPECT_EQ(local.commandLines.size(), c.answer != nullptr ? 1u : 0u);
        // Stops the test on a wrong count, since the lines below read the first box.
        ASSERT_EQ(local.boxes.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(local.boxes[0].text, "Error CreateProcessEx");
            EXPECT_EQ(local.boxes[0].caption, "Information");
        }
        EXPECT_EQ(local.Profile(kSettings, "OutputSCP", "ExportApplication"),
                  std::string("<") + (c.answer != nullptr ? c.answer : "C:\\old.exe") + ">");
    }
}

TEST_F(SetupDialog, TheProcedureAnswers) {
    int dummy = 0;
    // Drives the procedure directly, without OutputFormatAppSetup, so the answer to each single
    // message can be checked. The record reaches it as the last argument of DIALOG_INIT.
    FakeDialog dialog(fake, SetupDialogProcedure);
    EXPECT_EQ(dialog.Send(DIALOG_INIT, 0, reinterpret_cast<intptr_t>(&record)), 1);
    EXPECT_EQ(dialog.Send(DIALOG_COMMAND, 4242, 0), 1);  // not handled, still TRUE
    // Messages other than init and command get 0, which tells the platform that the procedure did
    // not handle them.
    EXPECT_EQ(dialog.Send(0x0200, 0, 0), 0);
    EXPECT_EQ(dialog.Send(0x0002, uintptr_t(&dummy), 0), 0);
    EXPECT_FALSE(dialog.ended);
    // Only the low 16 bits name the command; the notification code is ignored.
    EXPECT_EQ(dialog.Send(DIALOG_COMMAND, (uintptr_t(1) << 16) | ID_CANCEL, 0), 1);
    EXPECT_TRUE(dialog.ended);
    EXPECT_EQ(dialog.endValue, 2);
}
}  // namespace
