// The settings store over the posix backend's profile files.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"
#include "posix/posix_host.h"
#include "records/state.h"
#include "tests/unit/fake_platform.h"

namespace {

using std::string;

// Each test runs the settings functions over a real file in its own temporary folder. The same
// file goes by two names: Put and Bytes reach it directly through file_ with slashes, while the
// code under test gets path(), the same name with backslashes, so the tests also need the posix
// backend to resolve the backslash form.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the assertion below can stop SetUp: gtest still calls TearDown after a
        // failed SetUp, and that restores from saved_.
        saved_ = g_platform;
        g_platform = kDefaultPlatform;
        char pattern[] = "/tmp/settings-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        file_ = folder_ + "/settings.ini";
        path_ = file_;
        for (char& c : path_)
            if (c == '/') c = '\\';
    }
    void TearDown() override {
        ::unlink(file_.c_str());
        ::rmdir(folder_.c_str());
        // This also undoes a test that swaps a single entry of g_platform, as
        // IntegerReadKeepsNineteenCharacters does.
        g_platform = saved_;
    }
    // Binary mode keeps the bytes as given, and the old content is dropped. The stream closes on
    // return, so a read that follows sees the whole text.
    void Put(const string& bytes) {
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Gives the raw bytes, so the tests can compare line ends and brackets exactly. A missing file
    // gives the same empty string as an empty one.
    string Bytes() const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    const char* path() const { return path_.c_str(); }

    PlatformOps saved_;
    string folder_, file_, path_;
};

struct StoredCase {
    const char* label;
    const char* stored;  // the value as the file holds it; nullptr: no key
    // Both the return value of ReadSetting and the length of text.
    uint32_t count;
    const char* text;
    int32_t integer;  // ReadSettingInt with the default 77
};

// One pair of brackets comes off, and only if both ends are there: <<7>> reads as <7>, while a
// lone < or <12 stays as it is. The integer read also passes over a remaining opening bracket,
// which is why those rows give 7 and 12. The default 77 shows up only where the text is empty;
// text without a number gives 0. In the 25-digit row the first 19 characters are 17 zeros and 42,
// hence 42.
const StoredCase kStored[] = {
    {"missing key", nullptr, 0, "", 77},
    {"empty value", "", 0, "", 77},
    {"empty brackets", "<>", 0, "", 77},
    {"a lone <", "<", 1, "<", 0},
    {"a lone >", ">", 1, ">", 0},
    {"double brackets", "<<7>>", 3, "<7>", 7},
    {"open bracket only", "<12", 3, "<12", 12},
    {"no brackets", "42", 2, "42", 42},
    {"negative", "<-1>", 2, "-1", -1},
    {"blanks at the ends", "<  a b  >", 7, "  a b  ", 0},
    {"quotes at the ends", "<\"q\">", 3, "\"q\"", 0},
    {"blank before the number", "< 12>", 3, " 12", 12},
    {"plus sign", "<+5>", 2, "+5", 5},
    {"number then text", "<12abc>", 5, "12abc", 12},
    {"text: 0, not the default", "<abc>", 3, "abc", 0},
    {"25 digits: the first 19 count", "<0000000000000000042123456>", 25, "0000000000000000042123456", 42},
    {"beyond 32 bits", "<99999999999>", 11, "99999999999", INT32_MAX},
    {"beyond 64 bits: the clamp holds at every digit", "<9999999999999999999>", 19, "9999999999999999999", INT32_MAX},
    {"beyond 32 bits, negative", "<-99999999999>", 12, "-99999999999", INT32_MIN},
    {"lowest", "<-2147483648>", 11, "-2147483648", INT32_MIN},
};

TEST_F(Settings, ReadsStoredForms) {
    for (const StoredCase& c : kStored) {
        SCOPED_TRACE(c.label);
        // Without a stored value the section still exists and holds another key, so the row tests
        // a missing key and not a missing section.
        Put(c.stored ? string("[S]\r\nk=") + c.stored + "\r\n" : string("[S]\r\nother=<1>\r\n"));
        char text[64];
        std::memset(text, 0x0C, sizeof text);
        EXPECT_EQ(ReadSetting("S", "k", "", text, 40, path()), c.count);
        EXPECT_STREQ(text, c.text);
        // The NUL sits at text[count]; the filler right behind it must survive, which shows that
        // the read wrote nothing past its terminator.
        EXPECT_EQ(text[c.count + 1], 0x0C);
        EXPECT_EQ(ReadSettingInt("S", "k", 77, path()), c.integer);
    }
}

// The first read comes before any Put, so there is no file at all. The second finds the key
// DocIndex, but under another section, and must give the default 1 and not the 0 stored there.
TEST_F(Settings, MissingFileAndSection) {
    char text[8];
    std::memset(text, 0x0C, sizeof text);
    EXPECT_EQ(ReadSetting("OutputSCP", "ExportApplication", "", text, 7, path()), 0u);
    EXPECT_STREQ(text, "");
    Put("[Other]\r\nDocIndex=<0>\r\n");
    EXPECT_EQ(ReadSettingInt("OutputSPTIF", "DocIndex", 1, path()), 1);
}

// The maximum counts characters without the final NUL and applies after the brackets are gone: 5
// keeps abcde, not <abcd. With 0 only the NUL is written, at text[0], and text[1] keeps its
// filler.
TEST_F(Settings, MaximumCutsTheKeptText) {
    Put("[S]\r\nk=<abcdef>\r\n");
    const uint32_t maxima[] = {0, 1, 5, 6, 7};
    for (uint32_t maximum : maxima) {
        char text[16];
        std::memset(text, 0x0C, sizeof text);
        uint32_t kept = maximum < 6 ? maximum : 6;
        EXPECT_EQ(ReadSetting("S", "k", "", text, maximum, path()), kept);
        EXPECT_EQ(string(text), string("abcdef").substr(0, kept));
        EXPECT_EQ(text[kept + 1], 0x0C) << maximum;
    }
}

// The brackets protect blanks and quotes at the ends, which a profile read would otherwise strip.
// Quoted is written last but joins the existing OutputSCP section after its last key, so it comes
// before OutputSPTIF in the file.
TEST_F(Settings, WritesBetweenBrackets) {
    WriteSetting("OutputSCP", "ExportApplication", "  C:\\a b\\x.exe  ", path());
    WriteSettingInt("OutputSPTIF", "LastImage", -1, path());
    WriteSettingInt("OutputSPTIF", "ResetType", INT32_MIN, path());
    WriteSetting("OutputSCP", "Quoted", "\"q\"", path());
    EXPECT_EQ(Bytes(),
              "[OutputSCP]\r\nExportApplication=<  C:\\a b\\x.exe  >\r\nQuoted=<\"q\">\r\n"
              "[OutputSPTIF]\r\nLastImage=<-1>\r\nResetType=<-2147483648>\r\n");
    char text[64];
    EXPECT_EQ(ReadSetting("OutputSCP", "ExportApplication", "", text, 63, path()), 16u);
    EXPECT_STREQ(text, "  C:\\a b\\x.exe  ");
    EXPECT_EQ(ReadSetting("OutputSCP", "Quoted", "", text, 63, path()), 3u);
    EXPECT_STREQ(text, "\"q\"");
    EXPECT_EQ(ReadSettingInt("OutputSPTIF", "LastImage", 0, path()), -1);
    EXPECT_EQ(ReadSettingInt("OutputSPTIF", "ResetType", 0, path()), INT32_MIN);
}

TEST_F(Settings, NoValueRemovesTheKey) {
    Put("[OutputSPTIF]\r\nDocIndex=<0>\r\nImgIndex=<0>\r\n");
    WriteSetting("OutputSPTIF", "DocIndex", nullptr, path());
    EXPECT_EQ(Bytes(), "[OutputSPTIF]\r\nImgIndex=<0>\r\n");
    EXPECT_EQ(ReadSettingInt("OutputSPTIF", "DocIndex", 1, path()), 1);
    // Removing a key that is not there must leave the file byte for byte as it was.
    WriteSetting("OutputSPTIF", "Missing", nullptr, path());
    EXPECT_EQ(Bytes(), "[OutputSPTIF]\r\nImgIndex=<0>\r\n");
}

// The neighbours hold forms that a parse and rewrite could easily alter: blanks at the ends,
// quotes, a semicolon and an equals sign inside a value. The new value must also take the old
// one's place in the line order.
TEST_F(Settings, OtherKeysOfTheSectionStayByteForByte) {
    const string before =
        "[OutputSCP]\r\nServerName=  srv  \r\nUserName=\"u\"\r\nPassword=p;w=1\r\nDatabase=<db>\r\n"
        "ExportApplication=<old>\r\n";
    Put(before);
    WriteSetting("OutputSCP", "ExportApplication", "new", path());
    string after = before;
    after.replace(after.find("<old>"), 5, "<new>");
    EXPECT_EQ(Bytes(), after);
}

// Texts whose wrapped form passes 1,023 characters are stored whole and read back as written.
TEST_F(Settings, LongTextsStoredWhole) {
    // With the two brackets these take 1,023, 1,024, 1,025, 2,002 and 2,047 characters. The last
    // is the longest wrapped form that still arrives with its closing bracket.
    const size_t lengths[] = {1021, 1022, 1023, 2000, 2045};
    for (size_t length : lengths) {
        string value(length, 'p');
        // The ends differ from the middle, so a text that lost its first or last character cannot
        // pass for the whole one.
        value[0] = 'C';
        value[length - 1] = 'e';
        WriteSetting("OutputSCP", "ExportApplication", value.c_str(), path());
        EXPECT_EQ(Bytes(), "[OutputSCP]\r\nExportApplication=<" + value + ">\r\n") << length;
        string text(2100, '\x0C');
        EXPECT_EQ(ReadSetting("OutputSCP", "ExportApplication", "", &text[0], 2047, path()), length);
        EXPECT_EQ(string(text.c_str()), value) << length;
        std::memset(&text[0], 0x0C, text.size());
        EXPECT_EQ(ReadSetting("OutputSCP", "ExportApplication", "", &text[0], 1023, path()),
                  length < 1023 ? length : 1023u);
        EXPECT_EQ(string(text.c_str()), value.substr(0, 1023)) << length;
    }
}

// Past 2,047 delivered characters the closing bracket is lost, so the opening one stays.
TEST_F(Settings, TextBeyondTheReadBuffer) {
    // 2,046 characters and two brackets make 2,048, one more than is delivered. What arrives is
    // the opening bracket and all 2,046 x, which is 2,047 characters.
    string value(2046, 'x');
    WriteSetting("S", "k", value.c_str(), path());
    string text(2100, '\x0C');
    EXPECT_EQ(ReadSetting("S", "k", "", &text[0], 2047, path()), 2047u);
    EXPECT_EQ(string(text.c_str()), "<" + value);
}

struct DoubleByteCase {
    const char* label;
    uint32_t codePage;
    string stored;  // between the brackets
    uint32_t maximum;
    string kept;  // the destination's bytes before its final NUL
};

// Must stay above kDoubleByte, whose initialiser uses it: objects of one source file are
// initialised in the order of their definitions.
const string kRunOfA(1022, 'a');
// Pairs are counted from the start of the text, not judged by the last byte. Three bytes 0x81 cut
// to 2 are one whole pair and stay; with room for 3 the third is a lead byte without its partner
// and becomes NUL. That NUL still counts in the returned length, so the row expects 3 and not 2.
const DoubleByteCase kDoubleByte[] = {
    {"1,022 a and a pair, 932: the lead byte becomes NUL", 932, kRunOfA + "\x82\xA0", 1023, kRunOfA + string(1, '\0')},
    {"1,022 a and a pair, 932, room for both", 932, kRunOfA + "\x82\xA0", 1024, kRunOfA + "\x82\xA0"},
    {"1,022 a and a pair, 1252: bytes are characters", 1252, kRunOfA + "\x82\xA0", 1023, kRunOfA + "\x82"},
    {"two pairs cut after three bytes", 932, "\x82\xA0\x82\xA2", 3, string("\x82\xA0") + string(1, '\0')},
    {"two pairs cut after two bytes", 932, "\x82\xA0\x82\xA2", 2, "\x82\xA0"},
    {"a trail byte in the lead range stays paired", 932, "\x81\x81\x81", 2, "\x81\x81"},
    {"and the third byte is a lead alone", 932, "\x81\x81\x81", 3, string("\x81\x81") + string(1, '\0')},
    {"single-byte katakana are no lead bytes", 932, "\xB1\xB2", 1, "\xB1"},
    {"upper lead range", 932, "a\xE0\x40", 2, string("a") + string(1, '\0')},
    {"0xFD is no lead byte in 932", 932, "a\xFD\x40", 2, "a\xFD"},
};

// The copy of a kept value never ends with half a double-byte character.
TEST_F(Settings, DoubleByteCharactersAreNeverSplit) {
    for (const DoubleByteCase& c : kDoubleByte) {
        SCOPED_TRACE(c.label);
        PosixSetCodePage(c.codePage);
        Put("[S]\r\nk=<" + c.stored + ">\r\n");
        string text(c.maximum + 8, '\x0C');
        EXPECT_EQ(ReadSetting("S", "k", "", &text[0], c.maximum, path()), c.kept.size());
        // Compared by length and not as a C string, because the kept bytes may themselves end in a
        // NUL.
        EXPECT_EQ(text.substr(0, c.kept.size()), c.kept);
        EXPECT_EQ(text[c.kept.size()], '\0');
        EXPECT_EQ(text[c.kept.size() + 1], '\x0C');
    }
    // TearDown does not put the code page back, so the test does. The loop uses only EXPECT
    // checks, so a failing row cannot skip this line.
    PosixSetCodePage(1252);
}

uint32_t seenSize;
// Stands in for a profile read whose value fills the buffer to its end: size - 1 characters and a
// NUL. It notes the size it was offered in seenSize for the test to check.
uint32_t FullBufferReader(const char*, const char*, const char*, char* buffer, uint32_t size, const char*) {
    seenSize = size;
    std::memset(buffer, '7', size - 1);
    buffer[size - 1] = '\0';
    return size - 1;
}

TEST_F(Settings, IntegerReadKeepsNineteenCharacters) {
    g_platform.getProfileString = FullBufferReader;
    char text[32];
    std::memset(text, 0x0C, sizeof text);
    EXPECT_EQ(ReadSetting("S", "k", "", text, 19, path()), 19u);
    // The read goes through a buffer of 2,048 bytes even though the caller wants 19 characters;
    // the cut comes afterwards.
    EXPECT_EQ(seenSize, 2048u);
    EXPECT_EQ(string(text), string(19, '7'));
    EXPECT_EQ(text[20], 0x0C);
    // Nineteen sevens still fit in 64 bits but not in 32, so the result is clamped.
    EXPECT_EQ(ReadSettingInt("S", "k", 5, path()), INT32_MAX);
}

// The way of a settings write: the file replaced whole; the platform's writer,
// which empties the file first (here it is cut off after 10 bytes), only for a
// file that cannot be replaced; and no second try in place after a new file
// that could not be written, which would cut the file.
struct WayCase {
    const char* label;
    const char* initial;    // nullptr: no file
    bool held;              // held open elsewhere: it cannot be replaced
    bool replacementFails;  // the new file cannot be written
    long cutAfter;          // the in-place write keeps this many bytes and fails; -1: it works
    const char* after;      // nullptr: no file
    size_t writes;          // the writes that reach the platform
};

// Only the number changes between the two texts; the foreign section Host must survive.
// WriteLastImage(42) stores 41, the number before the one it is given.
const char* const kHostFile = "[Host]\r\nown=<1>\r\n[OutputSPTIF]\r\nLastImage=<7>\r\n";
const char* const kHostFileAfter = "[Host]\r\nown=<1>\r\n[OutputSPTIF]\r\nLastImage=<41>\r\n";
// The first row arms the cut at 10 bytes although it must not matter there: had the write gone in
// place, the file would end up as in the second row, whose 10 bytes are [Host], the line end and
// "ow".
const WayCase kWays[] = {
    {"replaced whole: the cutting writer is never reached", kHostFile, false, false, 10, kHostFileAfter, 1},
    {"held: the platform's writer, cut off", kHostFile, true, false, 10, "[Host]\r\now", 1},
    {"held: the platform's writer", kHostFile, true, false, -1, kHostFileAfter, 1},
    {"not written: the file stays", kHostFile, false, true, 10, kHostFile, 0},
    {"missing: made whole beside, then named", nullptr, false, false, 10, "[OutputSPTIF]\r\nLastImage=<41>\r\n", 1},
};

TEST(SettingsWay, EachWriteReplacesTheFileWhereItCan) {
    const char* const path = "C:\\HOST\\host.ini";
    for (const WayCase& c : kWays) {
        SCOPED_TRACE(c.label);
        FakePlatform fake;
        if (c.initial) fake.SetProfileText(path, c.initial);
        // Held under its lower-case name while the write uses C:\HOST\host.ini, so the held rows
        // work only if the two spellings mean the same file.
        if (c.held) fake.profilesHeld.insert("c:\\host\\host.ini");
        if (c.replacementFails) FailNthCall<&PlatformOps::replaceProfileString>(1);
        fake.profileCutAfter = c.cutAfter;
        WriteLastImage(42, path);
        string text;
        EXPECT_EQ(fake.ProfileText(path, &text), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(text, c.after);
        }
        EXPECT_EQ(fake.profileWrites.size(), c.writes) << "the platform writes once, or not at all";
    }
}

struct OptionsCase {
    const char* file;  // nullptr: no file
    int32_t docIndex, imgIndex, resetType;
    uint32_t nextImageNumber;
};

// The next image number is LastImage plus one in unsigned arithmetic: -1 gives 0, and 2147483647
// gives 2147483648 without overflow. A missing LastImage counts as 0 and gives 1. Values such as 5
// and 7 are taken as they stand, and empty brackets count as no value.
const OptionsCase kOptions[] = {
    {nullptr, 1, 1, 1, 1u},
    {"[OutputSPTIF]\r\nDocIndex=<5>\r\nImgIndex=<0>\r\nResetType=<7>\r\nLastImage=<-1>\r\n", 5, 0, 7, 0u},
    {"[OutputSPTIF]\r\nDocIndex=<>\r\nLastImage=<2147483647>\r\n", 1, 1, 1, 2147483648u},
};

TEST_F(Settings, LoadPluginOptions) {
    for (const OptionsCase& c : kOptions) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        if (c.file) Put(c.file);
        else
            ::unlink(file_.c_str());
        // Clears what the previous row loaded, so that stale options cannot satisfy this row's
        // checks.
        ResetModuleState();
        LoadPluginOptions(path());
        EXPECT_EQ(PluginOptions.docIndexEnabled, c.docIndex);
        EXPECT_EQ(PluginOptions.imgIndexEnabled, c.imgIndex);
        EXPECT_EQ(PluginOptions.resetType, c.resetType);
        EXPECT_EQ(PluginOptions.nextImageNumber, c.nextImageNumber);
    }
    ResetModuleState();
}

}  // namespace
