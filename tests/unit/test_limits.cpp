// Every bounded length, tried at its limit and one past, as one table. Each row
// names what is bounded, the length tried and what must happen: the text is
// handled whole, refused (with its message where there is one), or cut where
// cutting is the behaviour. Under the native-asan preset the same table shows
// that nothing is written past a buffer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/setup_dialog.h"
#include "plugin/exports.h"
#include "plugin/records.h"
#include "plugin/state.h"
#include "support/folders.h"
#include "support/launcher.h"
#include "support/messages.h"
#include "tests/unit/fake_platform.h"

namespace {

constexpr uint32_t kStartBtc = 1;

std::string Run(size_t length, char c) {
    return std::string(length, c);
}

// "C:\" followed by letters, `length` characters in all.
std::string PathOf(size_t length, char c = 'r') {
    return "C:\\" + Run(length - 3, c);
}

struct BatchTexts {
    std::string root, name, settings;
};

// StartBtc with the given texts; "whole" when the batch opened with every path
// as built, "refused" when it was refused with its message and nothing created.
std::string StartBatch(FakePlatform& fake, const BatchTexts& texts, const std::string& wantedPath) {
    fake.AddFolder(texts.root);
    StartBtcRec record = MakeRecord<StartBtcRec>(kStartBtcSignature);
    record.outputRoot = texts.root.c_str();
    record.batchName = texts.name.c_str();
    record.settingsPath = texts.settings.c_str();
    const std::string folder = texts.root + "\\" + texts.name;
    int32_t result = OutputFormatProcess(kStartBtc, &record);
    if (result == 1) {
        EXPECT_EQ(BatchContext.state, BATCH_OPEN);
        EXPECT_TRUE(fake.boxes.empty());
        EXPECT_TRUE(fake.IsFolder(folder));
        EXPECT_TRUE(fake.Exists(wantedPath)) << "a path of " << wantedPath.size() << " characters";
        EXPECT_EQ(BatchContext.settingsPath, texts.settings);
        return "whole";
    }
    EXPECT_EQ(result, 0);
    EXPECT_NE(BatchContext.state, BATCH_OPEN);
    EXPECT_TRUE(fake.CallsOf("createFolder").empty());
    EXPECT_TRUE(fake.CallsOf("openFile").empty());
    EXPECT_FALSE(fake.Exists(folder));
    if (fake.boxes.size() != 1) return "no message";
    EXPECT_EQ(fake.boxes[0].text, folder + " : Create folder failed");
    return "refused";
}

// A batch folder of `length` characters under a 200-character output folder.
BatchTexts FolderOf(size_t length) {
    return {PathOf(200), Run(length - 201, 'b'), "C:\\s.ini"};
}

std::string BatchFolderRow(FakePlatform& fake, size_t length) {
    BatchTexts texts = FolderOf(length);
    return StartBatch(fake, texts, texts.root + "\\" + texts.name);
}

std::string IndexPathRow(FakePlatform& fake, size_t length) {
    PluginOptions.docIndexEnabled = 1;
    BatchTexts texts = FolderOf(length - 10);
    return StartBatch(fake, texts, texts.root + "\\" + texts.name + "\\INDEX.DAT");
}

std::string ImagesPathRow(FakePlatform& fake, size_t length) {
    PluginOptions.imgIndexEnabled = 1;
    BatchTexts texts = FolderOf(length - 11);
    return StartBatch(fake, texts, texts.root + "\\" + texts.name + "\\IMAGES.DAT");
}

std::string SettingsPathRow(FakePlatform& fake, size_t length) {
    BatchTexts texts{"C:\\OUT", "B1", PathOf(length, 's')};
    return StartBatch(fake, texts, "C:\\OUT\\B1");
}

// FolderExists on a folder whose pattern "%s\*.*" has `length` characters.
std::string FolderExistsRow(FakePlatform& fake, size_t length) {
    std::string folder = PathOf(length - 4);
    fake.AddFolder(folder);
    int result = FolderExists(folder.c_str());
    std::vector<std::string> listed = fake.CallsOf("findFirst");
    if (result == 1) {
        EXPECT_EQ(listed, std::vector<std::string>{folder + "\\*.*"});
        return "listed";
    }
    EXPECT_TRUE(listed.empty());
    return "not there";
}

// DeleteFolderTree on a folder (holding one file) whose pattern has `length` characters.
std::string DeletePatternRow(FakePlatform& fake, size_t length) {
    std::string folder = PathOf(length - 4);
    fake.AddFolder(folder);
    fake.AddFile(folder + "\\f");
    int result = DeleteFolderTree(folder.c_str());
    if (result == 1) {
        EXPECT_FALSE(fake.Exists(folder));
        EXPECT_TRUE(fake.boxes.empty());
        return "whole";
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(fake.Exists(folder + "\\f"));  // never emptied through a cut pattern
    EXPECT_TRUE(fake.CallsOf("findFirst").empty());
    EXPECT_TRUE(fake.CallsOf("deleteFile").empty());
    if (fake.boxes.empty()) return "no message";
    EXPECT_EQ(fake.boxes[0].text, "Cannot remove directory");
    EXPECT_EQ(fake.boxes[0].caption, folder);
    return "refused";
}

// DeleteFolderTree on a folder whose file's full path has `length` characters.
std::string DeleteEntryRow(FakePlatform& fake, size_t length) {
    std::string folder = PathOf(100);
    std::string file = folder + "\\" + Run(length - 101, 'e');
    fake.AddFolder(folder);
    fake.AddFile(file);
    int result = DeleteFolderTree(folder.c_str());
    if (result == 1) {
        EXPECT_FALSE(fake.Exists(file));
        EXPECT_FALSE(fake.Exists(folder));
        EXPECT_EQ(fake.CallsOf("deleteFile"), std::vector<std::string>{file});
        return "whole";
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(fake.Exists(file));
    EXPECT_TRUE(fake.Exists(folder));
    EXPECT_TRUE(fake.CallsOf("deleteFile").empty());
    if (fake.boxes.size() != 1) return "no message";
    EXPECT_EQ(fake.boxes[0].text, "Cannot delete file");
    EXPECT_EQ(fake.boxes[0].caption, file);  // the whole path, not a cut one
    return "refused";
}

// ShowInfo with a message of `length` characters, once as an argument and once as the format.
std::string MessageRow(FakePlatform& fake, size_t length) {
    std::string text = Run(length, 'm');
    ShowInfo("%s", text.c_str());
    ShowInfo(text.c_str());
    if (fake.boxes.size() != 2) return "no message";
    EXPECT_EQ(fake.boxes[0].text, fake.boxes[1].text);
    EXPECT_EQ(fake.boxes[0].caption, "Information");
    if (fake.boxes[0].text == text) return "whole";
    EXPECT_EQ(fake.boxes[0].text, text.substr(0, 1023));
    return fake.boxes[0].text == text.substr(0, 1023) ? "cut to 1023" : "garbled";
}

// LaunchProgram whose command line "program" "argument" has `length` characters.
std::string CommandLineRow(FakePlatform& fake, size_t length) {
    std::string argument = "PLOXA," + PathOf(200, 'a') + ",2";
    std::string program = "C:\\" + Run(length - argument.size() - 5 - 7, 'p') + ".exe";
    fake.programs[program] = 7;
    int32_t result = LaunchProgram(program.c_str(), argument.c_str());
    std::string line = "\"" + program + "\" \"" + argument + "\"";
    EXPECT_EQ(line.size(), length);
    if (result == 7) {
        EXPECT_EQ(fake.commandLines, std::vector<std::string>{line});
        EXPECT_EQ(fake.OpenHandles(), 0);
        return "whole";
    }
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(fake.commandLines.empty());  // nothing started with a cut line
    return "refused";
}

// The setup dialog's browse button, answered with a path that needs `length`
// bytes with its NUL; the platform refuses a name that does not fit the buffer.
std::string OpenFileNameRow(FakePlatform& fake, size_t length) {
    std::string chosen = PathOf(length - 1, 'x');
    fake.programs[chosen] = 0;
    fake.openFileAnswers.push_back(chosen);
    std::string shown;
    fake.dialogDriver = [&](FakeDialog& dialog) {
        dialog.Click(ID_BROWSE);
        shown = dialog.Text(ID_EXPORT_PATH);
        dialog.Click(ID_CANCEL);
    };
    AppSetupRec record = MakeRecord<AppSetupRec>(kAppSetupSignature);
    record.settingsPath = "C:\\s.ini";
    EXPECT_EQ(OutputFormatAppSetup(&record), 2);
    EXPECT_EQ(fake.openFileCalls.size(), 1u);
    if (!fake.openFileCalls.empty()) EXPECT_EQ(fake.openFileCalls[0].fileSize, 200u);
    if (shown == chosen) {
        EXPECT_EQ(fake.commandLines, std::vector<std::string>{"\"" + chosen + "\" \"\""});
        return "whole";
    }
    EXPECT_EQ(shown, "");  // the field keeps its text, nothing is started
    EXPECT_TRUE(fake.commandLines.empty());
    EXPECT_TRUE(fake.boxes.empty());
    return "refused";
}

// The preview's first line, the output folder, of `length` characters.
std::string PreviewRootRow(FakePlatform& fake, size_t length) {
    std::string root = PathOf(length);
    DisplayRec record = MakeRecord<DisplayRec>(kDisplaySignature);
    record.outputRoot = root.c_str();
    record.batchName = "B1";
    OutputFormatDisplay(&record);
    if (fake.listLines.empty()) return "no line";
    const std::string& first = fake.listLines[0].second;
    if (first == root) return "whole";
    EXPECT_EQ(first, root.substr(0, 259));
    return first == root.substr(0, 259) ? "cut to 259" : "garbled";
}

// The preview's batch line " \t>\t%s" of `length` characters.
std::string PreviewNameRow(FakePlatform& fake, size_t length) {
    std::string name = Run(length - 4, 'n');
    DisplayRec record = MakeRecord<DisplayRec>(kDisplaySignature);
    record.outputRoot = "C:\\OUT";
    record.batchName = name.c_str();
    OutputFormatDisplay(&record);
    if (fake.listLines.size() < 2) return "no line";
    std::string line = " \t>\t" + name;
    const std::string& second = fake.listLines[1].second;
    if (second == line) return "whole";
    EXPECT_EQ(second, line.substr(0, 259));
    return second == line.substr(0, 259) ? "cut to 259" : "garbled";
}

// The batch-name check on a folder path of `length` characters that does not exist.
std::string BatchNameRow(FakePlatform& fake, size_t length) {
    std::string root = PathOf(200);
    std::string name = Run(length - 201, 'n');
    fake.AddFolder(root);
    BtcValidateRec record = MakeRecord<BtcValidateRec>(kBtcValidateSignature);
    record.outputRoot = root.c_str();
    record.batchName = name.c_str();
    int32_t result = OutputFormatBtcValidate(&record);
    if (result == 1) {
        EXPECT_TRUE(fake.boxes.empty());
        return "whole";
    }
    EXPECT_EQ(result, 0);
    if (fake.boxes.size() != 1) return "no message";
    EXPECT_EQ(fake.boxes[0].text, root + "\\" + name + " : Batch folder path too long");
    return "refused";
}

struct LimitRow {
    const char* limit;
    size_t length;
    const char* expected;
    std::function<std::string(FakePlatform&, size_t)> observe;
};

const LimitRow kLimits[] = {
    {"batch folder (StartBtc)", 259, "whole", BatchFolderRow},
    {"batch folder (StartBtc)", 260, "refused", BatchFolderRow},
    {"INDEX.DAT path", 259, "whole", IndexPathRow},
    {"INDEX.DAT path", 260, "refused", IndexPathRow},
    {"IMAGES.DAT path", 259, "whole", ImagesPathRow},
    {"IMAGES.DAT path", 260, "refused", ImagesPathRow},
    {"settings path (StartBtc)", 259, "whole", SettingsPathRow},
    {"settings path (StartBtc)", 260, "refused", SettingsPathRow},
    {"FolderExists pattern", 259, "listed", FolderExistsRow},
    {"FolderExists pattern", 260, "not there", FolderExistsRow},
    {"DeleteFolderTree pattern", 259, "whole", DeletePatternRow},
    {"DeleteFolderTree pattern", 260, "refused", DeletePatternRow},
    {"DeleteFolderTree entry path", 259, "whole", DeleteEntryRow},
    {"DeleteFolderTree entry path", 260, "refused", DeleteEntryRow},
    {"ShowInfo message", 1023, "whole", MessageRow},
    {"ShowInfo message", 1024, "cut to 1023", MessageRow},
    {"ShowInfo message", 1100, "cut to 1023", MessageRow},
    {"ShowInfo message", 5000, "cut to 1023", MessageRow},
    {"command line", 259, "whole", CommandLineRow},
    {"command line", 260, "whole", CommandLineRow},
    {"command line", 1300, "whole", CommandLineRow},
    {"command line", 32766, "whole", CommandLineRow},
    {"command line", 32767, "refused", CommandLineRow},
    {"command line", 40000, "refused", CommandLineRow},
    {"open-file name", 200, "whole", OpenFileNameRow},
    {"open-file name", 201, "refused", OpenFileNameRow},
    {"preview output folder line", 259, "whole", PreviewRootRow},
    {"preview output folder line", 260, "cut to 259", PreviewRootRow},
    {"preview batch line", 259, "whole", PreviewNameRow},
    {"preview batch line", 260, "cut to 259", PreviewNameRow},
    {"batch-name check folder", 259, "whole", BatchNameRow},
    {"batch-name check folder", 260, "refused", BatchNameRow},
};

TEST(Limits, EachBoundedLengthAtItsLimitAndOnePast) {
    for (const LimitRow& row : kLimits) {
        SCOPED_TRACE(std::string(row.limit) + ", " + std::to_string(row.length) + " characters");
        FakePlatform fake;
        EXPECT_EQ(row.observe(fake, row.length), row.expected);
        EXPECT_TRUE(fake.overlongPaths.empty()) << fake.overlongPaths.front();
    }
}

}  // namespace
