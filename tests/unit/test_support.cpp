// ShowInfo, FolderExists, DeleteFolderTree and LaunchProgram over the recording platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "posix/posix_host.h"
#include "records/state.h"
#include "support/folders.h"
#include "support/launcher.h"
#include "support/messages.h"
#include "rules/names.h"
#include "tests/unit/fake_platform.h"

namespace {
// Checks the helpers for message boxes, folders, names, tree deletion and program starts against a
// fake platform that keeps a tree of files in memory, records calls and gives prepared answers. A
// test sets up files, programs and box answers, calls one helper, and then checks its result
// together with the boxes, calls and remaining files. Many tests also require that no handle is
// left open. Paths are held to 259 characters, and the fake notes longer ones in overlongPaths.
// One test maps the fake onto a real folder to try deletion on an actual file system.
constexpr int IDRETRY = 4;
constexpr int IDCANCEL = 2;

TEST(ShowInfo, FormatsAndShowsAnInformationBox) {
    FakePlatform fake;
    EXPECT_EQ(ShowInfo("%s : Batch already exists", "C:\\OUT\\B1"), 1);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "C:\\OUT\\B1 : Batch already exists");
    EXPECT_EQ(fake.boxes[0].caption, "Information");
    EXPECT_EQ(fake.boxes[0].style, 0x40u);
}

TEST(ShowInfo, CutsALongMessageAt1023Characters) {
    FakePlatform fake;
    // Passed through "%s", so the length limit is met by the formatted result and not by the
    // format string.
    std::string text(1100, 'm');
    ShowInfo("%s", text.c_str());
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, std::string(1023, 'm'));
}

// The attributes answer, never a listing: a folder that another program holds open
// without sharing cannot be listed, but it is there.
TEST(FolderExists, AnswersFromTheDriveRuleOrTheAttributes) {
    struct Case {
        const char* path;
        int expected;
        bool asks;
    } cases[] = {
        {"Q:", 1, false},  // a bare drive is never looked at
        {"q:", 1, false},         {"C:\\OUT", 1, true}, {"C:\\OUT\\file.txt", 0, true},  // a plain file is not a folder
        {"C:\\missing", 0, true}, {"1:", 0, true},                                       // a digit is no drive letter
        {"\xC4:", 0, true},       {"Q:\\", 0, true},    {"C:\\OUT\\HELD", 1, true},     {"c:\\out\\held.", 1, true},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        fake.AddFolder("C:\\OUT");
        fake.AddFile("C:\\OUT\\file.txt");
        fake.AddFolder("C:\\OUT\\HELD");
        fake.Node("C:\\OUT\\HELD").held = true;
        EXPECT_EQ(FolderExists(c.path), c.expected) << c.path;
        EXPECT_EQ(fake.CallsOf("pathKind").size(), c.asks ? 1u : 0u) << c.path;
        EXPECT_TRUE(fake.CallsOf("findFirst").empty()) << c.path;
        EXPECT_EQ(fake.OpenHandles(), 0) << c.path;
    }
    // A platform that cannot tell (access denied) gives no folder to find.
    FakePlatform fake;
    fake.AddFolder("C:\\OUT");
    FailNthCall<&PlatformOps::pathKind>(1);
    EXPECT_EQ(FolderExists("C:\\OUT"), 0);
}

// No pattern is built, so a folder too long to be listed is still found, up to the
// 259 characters of every caller's path.
TEST(FolderExists, AFolderTooLongToListIsThere) {
    FakePlatform fake;
    std::string path = "C:\\" + std::string(256, 'a');  // 259 characters: "\*.*" would pass 259
    fake.AddFolder(path);
    EXPECT_EQ(FolderExists(path.c_str()), 1);
    path.pop_back();
    EXPECT_EQ(FolderExists(path.c_str()), 0);
    EXPECT_TRUE(fake.overlongPaths.empty());
    EXPECT_TRUE(fake.CallsOf("findFirst").empty());
}

// Both separators split a name into folder names, and each is judged on its own:
// a blank or dot at its end, or a device name, would not be kept by the platform.
TEST(NameKeptAsGiven, JudgesEachFolderNameAlike) {
    FakePlatform fake;
    struct Case {
        const char* name;
        bool kept;
    } cases[] = {
        {"B1", true},           {"sub\\B3", true},     {"sub/B3", true},    {"a/b\\c", true},   {"sub.\\B3", false},
        {"sub./B3", false},     {"sub /B3", false},    {"sub/B3.", false},  {"CON", false},     {"con", false},
        {"Nul.txt", false},     {"aux.tar.gz", false}, {"PRN", false},      {"COM1", false},    {"com9.log", false},
        {"LPT1", false},        {"lpt9", false},       {"NUL .txt", false}, {"sub/CON", false}, {"CON\\B1", false},
        {"sub\\lpt3.x", false}, {"COM0", true},        {"LPT10", true},     {"CONSOLE", true},  {"xNUL", true},
        {"NULL", true},         {"COM", true},         {"my.con", true},    {"B|1", false},     {"B:1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(NameKeptAsGiven(c.name, g_platform.isLeadByte), c.kept) << c.name;
    // A second byte that is the byte of '\\' belongs to its character; in a code
    // page of single bytes it is the separator.
    fake.codePage = 932;
    EXPECT_TRUE(
        NameKeptAsGiven("\x83\x5C"
                        "CON",
                        g_platform.isLeadByte));
    fake.codePage = 1252;
    EXPECT_FALSE(
        NameKeptAsGiven("\x83\x5C"
                        "CON",
                        g_platform.isLeadByte));
}

void AddTree(FakePlatform& fake) {
    fake.AddFolder("C:\\OUT");
    fake.AddFolder("C:\\OUT\\B1");
    fake.AddFile("C:\\OUT\\B1\\00000001.TIF", "page");
    fake.AddFolder("C:\\OUT\\B1\\sub");
    fake.AddFile("C:\\OUT\\B1\\sub\\a.txt");
    fake.AddFile("C:\\OUT\\B1\\sub\\b.txt");
    fake.AddFile("C:\\OUT\\B1\\z.txt");
}

struct TreeFixture : ::testing::Test {
    FakePlatform fake;
    void SetUp() override { AddTree(fake); }
};

TEST_F(TreeFixture, DeletesEverythingAndShowsNothing) {
    EXPECT_EQ(DeleteFolderTree("C:\\OUT\\B1"), 1);
    EXPECT_FALSE(fake.Exists("C:\\OUT\\B1"));
    EXPECT_EQ(fake.nodes.size(), 1u);  // only C:\OUT is left
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(fake.OpenHandles(), 0);
}

TEST_F(TreeFixture, AMissingFolderIsDoneSilently) {
    EXPECT_EQ(DeleteFolderTree("C:\\OUT\\none"), 1);
    EXPECT_TRUE(fake.boxes.empty());
    // Success comes without any attempt at removal, which would fail and bring up a prompt.
    EXPECT_TRUE(fake.CallsOf("removeFolder").empty());
}

TEST_F(TreeFixture, ALockedFileStopsEveryLevel) {
    // The lock is one level down, so the failure has to travel up through "sub" to B1.
    fake.Node("C:\\OUT\\B1\\sub\\a.txt").locked = true;
    EXPECT_EQ(DeleteFolderTree("C:\\OUT\\B1"), 0);
    // Only the level where the file failed shows a box; the levels above pass the failure on
    // silently.
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Cannot delete file");
    EXPECT_EQ(fake.boxes[0].caption, "C:\\OUT\\B1\\sub\\a.txt");
    EXPECT_EQ(fake.boxes[0].style, 0u);
    // Handled before the failure: gone; not reached: left; no folder removed.
    EXPECT_FALSE(fake.Exists("C:\\OUT\\B1\\00000001.TIF"));
    EXPECT_TRUE(fake.Exists("C:\\OUT\\B1\\sub\\b.txt"));
    EXPECT_TRUE(fake.Exists("C:\\OUT\\B1\\z.txt"));
    EXPECT_TRUE(fake.IsFolder("C:\\OUT\\B1\\sub"));
    // Neither folder is tried, since both still have contents and would only bring further
    // prompts.
    EXPECT_TRUE(fake.CallsOf("removeFolder").empty());
    EXPECT_EQ(fake.OpenHandles(), 0);
}

TEST_F(TreeFixture, RetryAndCancelAnswers) {
    // Each failed removal prompts, and Retry tries again: 3 failures with 3 Retry answers succeed
    // at the fourth attempt. Any other answer allows one last attempt without a prompt and makes
    // the result 0 either way. So 1 failure and Cancel remove the folder but return 0, while 5
    // failures and Cancel leave it, as the second attempt fails too.
    struct Case {
        int failures;  // removals that fail before one succeeds
        std::vector<int> answers;
        int expected;
        size_t prompts;
        bool gone;
    } cases[] = {
        {1, {IDRETRY}, 1, 1, true},   {3, {IDRETRY, IDRETRY, IDRETRY}, 1, 3, true},
        {1, {IDCANCEL}, 0, 1, true},  // one silent attempt succeeds, the result still says 0
        {5, {IDCANCEL}, 0, 1, false}, {2, {IDRETRY, 1 /* IDOK */}, 0, 2, true},  // anything but Retry counts as Cancel
    };
    for (const Case& c : cases) {
        FakePlatform local;
        local.AddFolder("C:\\B");
        local.Node("C:\\B").removeFailures = c.failures;
        local.boxAnswers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(DeleteFolderTree("C:\\B"), c.expected) << c.failures;
        ASSERT_EQ(local.boxes.size(), c.prompts) << c.failures;
        for (const FakeBox& box : local.boxes) {
            EXPECT_EQ(box.text, "Cannot remove directory");
            EXPECT_EQ(box.caption, "C:\\B");
            EXPECT_EQ(box.style, 5u);
        }
        EXPECT_EQ(local.Exists("C:\\B"), !c.gone) << c.failures;
        // A prompt beyond the prepared answers would be counted here.
        EXPECT_EQ(local.unansweredBoxes, 0);
    }
}

// A folder that another program holds open without sharing cannot be listed, and so
// not emptied: it is there all the same, and its removal fails with the prompt. A Retry
// after the holder let go empties it and removes it; Cancel leaves it with its entries.
TEST(DeleteFolderTree, AHeldFolderIsPromptedForAndEmptiedOnRetry) {
    struct Case {
        const char* held;
        std::vector<int> answers;
        size_t letGoAt;  // the holder lets go while this prompt is shown (1 the first); 0 never
        int expected;
        size_t prompts;
        bool gone;
    } cases[] = {
        {"C:\\OUT\\B1", {IDCANCEL}, 0, 0, 1, false},      {"C:\\OUT\\B1", {IDRETRY, IDCANCEL}, 0, 0, 2, false},
        {"C:\\OUT\\B1", {IDRETRY}, 1, 1, 1, true},        {"C:\\OUT\\B1", {IDRETRY, IDRETRY}, 2, 1, 2, true},
        {"C:\\OUT\\B1", {IDCANCEL}, 1, 0, 1, false},  // Cancel's one silent removal finds it full
        {"C:\\OUT\\B1\\sub", {IDCANCEL}, 0, 0, 1, false}, {"C:\\OUT\\B1\\sub", {IDRETRY}, 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        AddTree(fake);
        fake.Node(c.held).held = true;
        fake.boxAnswers.assign(c.answers.begin(), c.answers.end());
        fake.whileBoxShown = [&](const FakeBox&) {
            if (fake.boxes.size() == c.letGoAt) fake.Node(c.held).held = false;
        };
        const std::string where = std::string(c.held) + " " + std::to_string(c.answers.size());
        EXPECT_EQ(DeleteFolderTree("C:\\OUT\\B1"), c.expected) << where;
        ASSERT_EQ(fake.boxes.size(), c.prompts) << where;
        for (const FakeBox& box : fake.boxes) {
            EXPECT_EQ(box.text, "Cannot remove directory") << where;
            EXPECT_EQ(box.caption, c.held) << where;
            EXPECT_EQ(box.style, 5u) << where;
        }
        EXPECT_EQ(fake.Exists("C:\\OUT\\B1"), !c.gone) << where;
        // Whatever the held folder holds is still there when it stays.
        if (!c.gone) {
            EXPECT_TRUE(fake.Exists("C:\\OUT\\B1\\sub\\a.txt")) << where;
            EXPECT_TRUE(fake.Exists("C:\\OUT\\B1\\sub\\b.txt")) << where;
        }
        EXPECT_EQ(fake.unansweredBoxes, 0) << where;
        EXPECT_EQ(fake.OpenHandles(), 0) << where;
    }
}

TEST_F(TreeFixture, LinksAreRemovedAndTheirTargetsLeftAlone) {
    fake.AddFolder("C:\\KEEP");
    fake.AddFile("C:\\KEEP\\precious.txt", "x");
    // The link leads to C:\KEEP, outside the tree being deleted, so following it would delete
    // files that must stay.
    fake.AddFolderLink("C:\\OUT\\B1\\junction", "C:\\KEEP");
    fake.AddFile("C:\\KEEP\\target.txt");
    fake.AddFileLink("C:\\OUT\\B1\\filelink");
    EXPECT_EQ(DeleteFolderTree("C:\\OUT\\B1"), 1);
    EXPECT_FALSE(fake.Exists("C:\\OUT\\B1"));
    EXPECT_EQ(fake.FileData("C:\\KEEP\\precious.txt"), "x");
    EXPECT_TRUE(fake.Exists("C:\\KEEP\\target.txt"));
    // The junction must not even be listed, because deletion works on what a listing finds.
    for (const std::string& pattern : fake.CallsOf("findFirst")) EXPECT_EQ(pattern.find("junction"), std::string::npos);
    // A link to a folder is removed with the folder call and a link to a file with the file call,
    // each on the link's own path.
    std::vector<std::string> removed = fake.CallsOf("removeFolder");
    EXPECT_NE(std::find(removed.begin(), removed.end(), "C:\\OUT\\B1\\junction"), removed.end());
    std::vector<std::string> deleted = fake.CallsOf("deleteFile");
    EXPECT_NE(std::find(deleted.begin(), deleted.end(), "C:\\OUT\\B1\\filelink"), deleted.end());
}

TEST(DeleteFolderTree, OverlongEntriesFailWithTheirBoxAndAreNeverCut) {
    // A folder of 250 characters: its pattern fits, but an entry of ten does not.
    const std::string folder = "C:\\" + std::string(247, 'f');
    const std::string longName(10, 'n');
    for (bool isFolder : {false, true}) {
        FakePlatform fake;
        fake.AddFolder(folder);
        if (isFolder) fake.AddFolder(folder + "\\" + longName);
        else
            fake.AddFile(folder + "\\" + longName);
        fake.AddFile(folder + "\\" + std::string(8, 'n'));  // 259 characters: deletable
        // The folder case uses both answers: Retry prompts again and Cancel ends it, which makes
        // two boxes. The file case shows a single box and does not try again.
        fake.boxAnswers = {IDRETRY, IDCANCEL};
        EXPECT_EQ(DeleteFolderTree(folder.c_str()), 0);
        // front() is evaluated only if the check fails, and then the list has an entry; on an
        // empty list it would be undefined.
        EXPECT_TRUE(fake.overlongPaths.empty()) << fake.overlongPaths.front();
        ASSERT_FALSE(fake.boxes.empty());
        EXPECT_EQ(fake.boxes[0].caption, folder + "\\" + longName);
        EXPECT_EQ(fake.boxes[0].text, isFolder ? "Cannot remove directory" : "Cannot delete file");
        EXPECT_EQ(fake.boxes.size(), isFolder ? 2u : 1u);
        EXPECT_TRUE(fake.Exists(folder + "\\" + longName));
        EXPECT_TRUE(fake.IsFolder(folder));
        // Nothing was deleted at some shorter path.
        for (const std::string& path : fake.CallsOf("deleteFile")) EXPECT_EQ(path, folder + "\\nnnnnnnn");
        EXPECT_EQ(fake.OpenHandles(), 0);
    }
}

TEST(DeleteFolderTree, AFolderTooLongToListFailsWithItsPrompt) {
    const std::string folder = "C:\\" + std::string(254, 'f');  // 257: "\*.*" would pass 259
    FakePlatform fake;
    fake.AddFolder(folder);
    fake.AddFile(folder + "\\x");
    // A folder that cannot be listed is not treated as missing or empty: it ends in the removal
    // prompt, and Cancel makes the result 0.
    fake.boxAnswers = {IDCANCEL};
    EXPECT_EQ(DeleteFolderTree(folder.c_str()), 0);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Cannot remove directory");
    EXPECT_EQ(fake.boxes[0].caption, folder);
    EXPECT_TRUE(fake.Exists(folder + "\\x"));
    EXPECT_TRUE(fake.CallsOf("findFirst").empty());
    EXPECT_TRUE(fake.overlongPaths.empty());
}

std::vector<std::string> realBoxes;
int RecordBox(const char* caption, const char* text, uint32_t) {
    realBoxes.push_back(std::string(caption) + ": " + text);
    return IDCANCEL;
}

// Over the portable backend, as the fault sweep runs: a real tree with a link
// to a folder outside it, which is removed itself and never followed.
TEST(DeleteFolderTree, WorksOnARealFolder) {
    char templ[] = "/tmp/salvenor-tree-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string root = templ;
    ASSERT_EQ(
        system(("mkdir -p " + root + "/B/sub " + root + "/KEEP && touch " + root + "/B/sub/a " + root + "/B/file " +
                root + "/KEEP/k && ln -s ../KEEP " + root + "/B/link && ln -s ../KEEP/k " + root + "/B/filelink")
                   .c_str()),
        0);
    realBoxes.clear();
    g_platform = kDefaultPlatform;
    ResetModuleState();
    PosixSetMessageBoxAnswerer(&RecordBox);
    EXPECT_EQ(DeleteFolderTree((root + "\\B").c_str()), 1);
    PosixSetMessageBoxAnswerer(nullptr);
    EXPECT_TRUE(realBoxes.empty()) << realBoxes.front();
    EXPECT_EQ(PosixOpenHandleCount(), 0);
    EXPECT_NE(access((root + "/B").c_str(), F_OK), 0);
    EXPECT_EQ(access((root + "/KEEP/k").c_str(), F_OK), 0);
    system(("rm -rf " + root).c_str());
}

// --- LaunchProgram

TEST(LaunchProgram, QuotesBothPartsAndReturnsTheExitCode) {
    // Both parts are quoted even when empty or without blanks, so an empty argument gives two
    // quotes. The exit code comes back as a signed value: 0xFFFFFFFF becomes -1, which a caller
    // cannot tell from a failed start.
    struct Case {
        const char* program;
        const char* argument;
        uint32_t exitCode;
        const char* commandLine;
        int32_t expected;
    } cases[] = {
        {"C:\\Program Files\\Export\\export.exe", "PLOXA,D:\\Scans\\B0001\\INDEX.DAT,2", 0,
         "\"C:\\Program Files\\Export\\export.exe\" \"PLOXA,D:\\Scans\\B0001\\INDEX.DAT,2\"", 0},
        {"C:\\p.exe", "", 3, "\"C:\\p.exe\" \"\"", 3},
        {"C:\\p.exe", "a b c", 0xFFFFFFFFu, "\"C:\\p.exe\" \"a b c\"", -1},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        fake.programs[c.program] = c.exitCode;
        EXPECT_EQ(LaunchProgram(c.program, c.argument), c.expected);
        ASSERT_EQ(fake.commandLines.size(), 1u);
        EXPECT_EQ(fake.commandLines[0], c.commandLine);
        EXPECT_EQ(fake.processFlags[0], 8u);
        // The exit code is final only after the program has ended, so one wait is expected for
        // each start.
        EXPECT_EQ(fake.waits, 1);
        EXPECT_EQ(fake.OpenHandles(), 0);
        EXPECT_TRUE(fake.boxes.empty());
    }
}

TEST(LaunchProgram, FailuresGiveMinusOneAndLeaveNoHandle) {
    {
        FakePlatform fake;  // nothing can start
        EXPECT_EQ(LaunchProgram("", ""), -1);
        EXPECT_EQ(LaunchProgram("C:\\nope.exe", "x"), -1);
        // The fake records a command line even if the program cannot start.
        EXPECT_EQ(fake.commandLines[0], "\"\" \"\"");
        // Without a process there is nothing to wait for.
        EXPECT_EQ(fake.waits, 0);
    }
    {
        FakePlatform fake;
        fake.programs["C:\\p.exe"] = 7;
        // The program starts and is waited for, but its exit code cannot be read. The result is
        // then -1 and not 7, and the handles must still be closed.
        fake.exitCodeUnreadable = true;
        EXPECT_EQ(LaunchProgram("C:\\p.exe", ""), -1);
        EXPECT_EQ(fake.waits, 1);
        EXPECT_EQ(fake.OpenHandles(), 0);
    }
    {
        FakePlatform fake;
        fake.programs["C:\\p.exe"] = 7;
        // Makes only the first start fail. The second call with the same program returns 7, so the
        // failure has left nothing behind.
        FailNthCall<&PlatformOps::createProcess>(1);
        EXPECT_EQ(LaunchProgram("C:\\p.exe", ""), -1);
        EXPECT_EQ(LaunchProgram("C:\\p.exe", ""), 7);
        EXPECT_EQ(fake.OpenHandles(), 0);
    }
}

TEST(LaunchProgram, LongCommandLinesAreBuiltWholeUpToThePlatformLimit) {
    // 3 + 1,020 + 4 make 1,027 characters, so the program path alone is longer than 1,023.
    const std::string program = "C:\\" + std::string(1020, 'p') + ".exe";
    // 32,767 bytes with the NUL is the most the platform takes.
    const size_t fitting = 32767 - 6 - program.size();
    for (size_t argumentLength : {size_t(300), fitting, fitting + 1}) {
        FakePlatform fake;
        fake.programs[program] = 5;
        const std::string argument(argumentLength, 'a');
        const bool fits = argumentLength <= fitting;
        // One character more would need 32,768 bytes, and the launch then returns -1 without
        // shortening the argument.
        EXPECT_EQ(LaunchProgram(program.c_str(), argument.c_str()), fits ? 5 : -1) << argumentLength;
        if (fits) {
            ASSERT_EQ(fake.commandLines.size(), 1u);
            EXPECT_EQ(fake.commandLines[0], "\"" + program + "\" \"" + argument + "\"");
        } else {
            // Since the fake also records failed starts, an empty list means that no start was
            // attempted.
            EXPECT_TRUE(fake.commandLines.empty());
        }
        EXPECT_EQ(fake.OpenHandles(), 0);
    }
}
}  // namespace
