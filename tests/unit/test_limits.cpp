// Every bounded length, tried at its limit and one past, as one table. Each row
// names what is bounded, the length tried and what must happen: the text is
// handled whole, refused (with its message where there is one), or cut where
// cutting is the behaviour. Under the native-asan preset the same table shows
// that nothing is written past a buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

#include "config/settings.h"
#include "config/setup_dialog.h"
#include "output/image_index.h"
#include "plugin/exports.h"
#include "records/events.h"
#include "records/records.h"
#include "records/state.h"
#include "support/folders.h"
#include "support/launcher.h"
#include "support/messages.h"
#include "tests/unit/fake_platform.h"

namespace {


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
    int32_t result = OutputFormatProcess(EVENT_START_BTC, &record);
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

// FolderExists on a folder whose pattern "%s\*.*" would have `length` characters: no
// pattern is built, the attributes answer, so a folder too long to list is found too.
std::string FolderExistsRow(FakePlatform& fake, size_t length) {
    std::string folder = PathOf(length - 4);
    fake.AddFolder(folder);
    int result = FolderExists(folder.c_str());
    EXPECT_TRUE(fake.CallsOf("findFirst").empty());
    EXPECT_EQ(fake.CallsOf("pathKind"), std::vector<std::string>{folder});
    if (result == 1) return "found";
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
    if (!fake.openFileCalls.empty()) {
        EXPECT_EQ(fake.openFileCalls[0].fileSize, 200u);
    }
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

// Opens a batch in `folder` (its parent made first) with numbering from 1.
void OpenBatch(FakePlatform& fake, const std::string& root, const std::string& name) {
    fake.AddFolder(root);
    PluginOptions.resetType = 1;
    StartBtcRec start = MakeRecord<StartBtcRec>(kStartBtcSignature);
    start.outputRoot = root.c_str();
    start.batchName = name.c_str();
    start.settingsPath = "C:\\s.ini";
    ASSERT_EQ(OutputFormatProcess(EVENT_START_BTC, &start), 1);
    StartDocRec doc = MakeRecord<StartDocRec>(kStartDocSignature);
    ASSERT_EQ(OutputFormatProcess(EVENT_START_DOC, &doc), 1);
}

// XferImg of one side into a batch folder whose image names "%s\%08lu.TIF" have
// `length` characters. The component is absent, so the side ends after its copy.
std::string ImageNameRow(FakePlatform& fake, size_t length) {
    std::string root = PathOf(200);
    std::string name = Run(length - 13 - 201, 'b');
    OpenBatch(fake, root, name);
    fake.AddFile("C:\\src.tif", "page");
    XferImgRec record = MakeRecord<XferImgRec>(kXferImgSignature);
    record.sideNumber[0] = 0;
    record.sideNumber[1] = -1;
    record.sideText[0] = "";
    record.sideImagePath[0] = "C:\\src.tif";
    const std::string image = root + "\\" + name + "\\00000001.TIF";
    EXPECT_EQ(OutputFormatProcess(EVENT_XFER_IMG, &record), 0);
    EXPECT_EQ(BatchContext.imageNumber, 1u);
    if (fake.Exists(image)) {
        EXPECT_EQ(fake.FileData(image), "page");
        EXPECT_EQ(fake.boxes.size(), 1u);  // the component's absence, nothing about the name
        return "whole";
    }
    EXPECT_TRUE(fake.CallsOf("copyFile").empty());
    if (fake.boxes.size() != 1) return "no message";
    EXPECT_EQ(fake.boxes[0].text, "Copy C:\\src.tif\nto " + image + "\nfailed");
    return "refused";
}

// EndDoc whose INDEX.DAT line, CR LF included, has `length` bytes.
std::string IndexLineRow(FakePlatform& fake, size_t length) {
    PluginOptions.docIndexEnabled = 1;
    OpenBatch(fake, "C:\\OUT", "B1");
    const std::string head = "MIRSAK;C:\\OUT\\B1\\00000001.TIF;";
    const std::string text = Run(length - head.size() - 4, 't');  // two quotes, CR LF
    const std::string fields = "01" + text + std::string(2, '\0');
    EndDocRec record = MakeRecord<EndDocRec>(kEndDocSignature);
    record.indexFields = fields.c_str();
    EXPECT_EQ(OutputFormatProcess(EVENT_END_DOC, &record), 1);
    const std::string data = fake.FileData("C:\\OUT\\B1\\INDEX.DAT");
    const std::string line = head + "\"" + text + "\"\r\n";
    EXPECT_EQ(line.size(), length);
    if (data == line) {
        EXPECT_TRUE(fake.boxes.empty());
        return "whole";
    }
    EXPECT_EQ(data, "");  // nothing of an overlong line is written
    if (fake.boxes.size() != 1) return "no message";
    EXPECT_EQ(fake.boxes[0].text, "C:\\OUT\\B1\\INDEX.DAT : Write file failed");
    return "refused";
}

// The longest IMAGES.DAT line there is: a tag block whose text from 256 on is
// 255 semicolons and one letter, `length` bytes with CR LF.
std::string ImagesLineRow(FakePlatform&, size_t length) {
    uint8_t block[512] = {};
    std::memset(block + 256, ';', 255);
    block[511] = 'a';
    XferImgRec record = MakeRecord<XferImgRec>(kXferImgSignature);
    record.sideNumber[0] = 1;
    record.sideText[0] = "000000004201234";
    char* line = new char[kLineBufferSize];
    std::memset(line, 0x0c, kLineBufferSize);
    size_t n = BuildImageIndexLine(line, &record, 0, block);
    std::string expected(line, 165);
    for (int i = 0; i < 255; ++i) expected += ";\"\"";
    expected += ";\"a\"\r\n";
    std::string got(line, n < kLineBufferSize ? n : 0);
    delete[] line;
    EXPECT_EQ(expected.size(), length);
    return got == expected ? "whole" : "garbled";
}

// The profile operations of the posix backend over a temp file, in place of the fake's.
struct RealProfile {
    std::string folder, file;
    RealProfile() {
        char pattern[] = "/tmp/salvenor-limits-XXXXXX";
        folder = mkdtemp(pattern);
        file = folder + "/settings.ini";
        g_platform.getProfileString = kDefaultPlatform.getProfileString;
        g_platform.writeProfileString = kDefaultPlatform.writeProfileString;
        g_platform.replaceProfileString = kDefaultPlatform.replaceProfileString;
    }
    ~RealProfile() {
        std::remove(file.c_str());
        rmdir(folder.c_str());
    }
};

// WriteSetting of a text of `length` characters, read back with room for more.
std::string SettingWriteRow(FakePlatform&, size_t length) {
    RealProfile profile;
    const std::string text = Run(length, 'v');
    WriteSetting("OutputSCP", "ExportApplication", text.c_str(), profile.file.c_str());
    char raw[2048];
    uint32_t n = g_platform.getProfileString("OutputSCP", "ExportApplication", "", raw, sizeof raw,
                                             profile.file.c_str());
    EXPECT_EQ(std::string(raw, n), "<" + text + ">");
    char back[2048];
    std::memset(back, 0x0c, sizeof back);
    n = ReadSetting("OutputSCP", "ExportApplication", "", back, 2047, profile.file.c_str());
    if (n == length && text == back) return "whole";
    return std::string(back, n).compare(0, 1, "<") == 0 ? "bracket lost" : "cut";
}

// ExportApplication as the setup dialog and EndBtc read it (at most 1,023 characters).
std::string ExportReadRow(FakePlatform&, size_t length) {
    RealProfile profile;
    const std::string text = Run(length, 'x');
    WriteSetting("OutputSCP", "ExportApplication", text.c_str(), profile.file.c_str());
    char* back = new char[1024];
    std::memset(back, 0x0c, 1024);
    uint32_t n = ReadSetting("OutputSCP", "ExportApplication", "", back, 1023, profile.file.c_str());
    std::string got(back, n);
    EXPECT_EQ(back[n], '\0');
    delete[] back;
    if (got == text) return "whole";
    EXPECT_EQ(got, text.substr(0, 1023));
    return got == text.substr(0, 1023) ? "cut to 1023" : "garbled";
}

// A stored value (as written by hand, brackets included) of `length`
// characters: the platform delivers at most 2,047 of them.
std::string ProfileReadRow(FakePlatform&, size_t length) {
    RealProfile profile;
    const std::string stored = "<" + Run(length - 2, 'w') + ">";
    g_platform.writeProfileString("OutputSCP", "ExportApplication", stored.c_str(), profile.file.c_str());
    char back[2048];
    std::memset(back, 0x0c, sizeof back);
    uint32_t n = ReadSetting("OutputSCP", "ExportApplication", "", back, 2047, profile.file.c_str());
    std::string got(back, n);
    if (got == stored.substr(1, length - 2)) return "whole";
    // Cut by the platform before the closing bracket: the value keeps its "<".
    EXPECT_EQ(got, stored.substr(0, 2047));
    return got == stored.substr(0, 2047) ? "cut to 2047" : "garbled";
}

// EndBtc starting an ExportApplication of `length` characters.
std::string ExportCommandRow(FakePlatform& fake, size_t length) {
    const std::string program = "C:\\" + Run(length - 7, 'p') + ".exe";
    fake.SetProfile("C:\\s.ini", "OutputSCP", "ExportApplication", "<" + program + ">");
    fake.programs[program] = 0;
    PluginOptions.docIndexEnabled = 1;
    OpenBatch(fake, "C:\\OUT", "B1");
    EndBtcRec end = MakeRecord<EndBtcRec>(kEndBtcSignature);
    EXPECT_EQ(OutputFormatProcess(EVENT_END_BTC, &end), 1);
    const std::string line = "\"" + program + "\" \"PLOXA,C:\\OUT\\B1\\INDEX.DAT,0\"";
    if (fake.commandLines == std::vector<std::string>{line}) {
        EXPECT_TRUE(fake.boxes.empty());
        return "whole";
    }
    return fake.commandLines.empty() ? "not started" : "garbled";
}

struct LimitRow {
    const char* limit;
    size_t length;
    const char* expected;
    std::function<std::string(FakePlatform&, size_t)> observe;
};

const LimitRow kLimits[] = {
    {"batch folder (StartBtc)", 255, "whole", BatchFolderRow},
    {"batch folder (StartBtc), too long to be listed", 256, "refused", BatchFolderRow},
    {"batch folder (StartBtc), too long to be listed", 259, "refused", BatchFolderRow},
    {"batch folder (StartBtc)", 260, "refused", BatchFolderRow},
    {"INDEX.DAT path", 259, "whole", IndexPathRow},
    {"INDEX.DAT path", 260, "refused", IndexPathRow},
    {"IMAGES.DAT path", 259, "whole", ImagesPathRow},
    {"IMAGES.DAT path", 260, "refused", ImagesPathRow},
    {"settings path (StartBtc)", 259, "whole", SettingsPathRow},
    {"settings path (StartBtc)", 260, "refused", SettingsPathRow},
    {"image file name", 259, "whole", ImageNameRow},
    {"image file name", 260, "refused", ImageNameRow},
    {"INDEX.DAT line", 2099, "whole", IndexLineRow},
    {"INDEX.DAT line", 2100, "refused", IndexLineRow},
    {"IMAGES.DAT line, the longest", 936, "whole", ImagesLineRow},
    {"settings write buffer", 1021, "whole", SettingWriteRow},
    {"settings write buffer", 1022, "whole", SettingWriteRow},
    {"settings write buffer", 1023, "whole", SettingWriteRow},
    {"settings write buffer", 1024, "whole", SettingWriteRow},
    {"ExportApplication read", 1023, "whole", ExportReadRow},
    {"ExportApplication read", 1024, "cut to 1023", ExportReadRow},
    {"profile read buffer", 2047, "whole", ProfileReadRow},
    {"profile read buffer", 2048, "cut to 2047", ProfileReadRow},
    {"export program at EndBtc", 1023, "whole", ExportCommandRow},
    {"FolderExists pattern", 259, "found", FolderExistsRow},
    {"FolderExists pattern", 260, "found", FolderExistsRow},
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
    {"batch-name check folder", 255, "whole", BatchNameRow},
    {"batch-name check folder, too long to be listed", 256, "refused", BatchNameRow},
    {"batch-name check folder, too long to be listed", 259, "refused", BatchNameRow},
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
