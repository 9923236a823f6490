// The posix backend's profile-file rules, against what the platform's
// GetPrivateProfileStringA and WritePrivateProfileStringA give.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using std::string;
// Fills the buffers before a read. No expected text in the read table contains this byte, so a
// byte that still has this value after the call was not written.
const char kPoison = 0x0C;

// A folder in which no entry can be made or removed (root included), or not.
bool SetImmutable(const string& folder, bool immutable) {
    // The flags belong to an open file, so the folder is opened just to reach them. Any failed
    // step makes the result false, for instance on a file system without such flags or for a user
    // who may not set them.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Changes one bit in the flags just read, so that the others are written back as they were.
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// Gives each test a new folder of its own with file_ as the one path under test. The file does not
// exist until a test puts it there, and the folder is listed to find anything left beside it.
class ProfileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X characters.
        char pattern[] = "/tmp/profile-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        file_ = folder_ + "/s.ini";
    }
    void TearDown() override {
        // Has to come first: while the folder is immutable, none of its entries can be removed.
        SetImmutable(folder_, false);
        for (const string& name : Names()) {
            const string path = folder_ + "/" + name;
            // unlink fails on a folder, which some tests put in the file's place, and rmdir then
            // removes it. A symbolic link is removed itself, not its target.
            if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
        }
        ::rmdir(folder_.c_str());
    }
    // The path as the logic hands it over: with backslashes.
    string WinPath() const {
        string path = file_;
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }
    void Put(const string& bytes) {
        // Binary mode keeps the bytes as given, and trunc drops a longer earlier text. An existing
        // file is rewritten where it is, so it keeps its inode and mode.
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // A case starts from these bytes, or from no file at all (nullptr).
    void Begin(const char* initial) {
        if (initial) Put(initial);
        else
            ::unlink(file_.c_str());
    }
    bool Exists() const {
        struct stat st;
        return ::stat(file_.c_str(), &st) == 0;
    }
    // A missing file gives an empty string, just as an empty file does. Tests that need to tell
    // the two apart ask Exists as well.
    string Bytes() const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The names in the folder, sorted.
    std::vector<string> Names() const {
        std::vector<string> names;
        DIR* dir = ::opendir(folder_.c_str());
        // If the folder cannot be opened, the loop ends at once and the list is empty.
        while (dirent* entry = dir ? ::readdir(dir) : nullptr)
            if (string(entry->d_name) != "." && string(entry->d_name) != "..") names.push_back(entry->d_name);
        if (dir) ::closedir(dir);
        // readdir gives no fixed order, so without sorting the lists could not be compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    ProfileReplacement Replace(const char* section, const char* key, const char* value) const {
        return kDefaultPlatform.replaceProfileString(section, key, value, WinPath().c_str());
    }
    string folder_, file_;
};

struct ReadCase {
    const char* label;
    const char* file;  // nullptr: no file
    // A null section asks for the list of section names, and a null key for the list of keys in
    // the section.
    const char* section;
    const char* key;
    const char* defaultText;
    // The size the reader is told, which in many rows is far more than the 64 bytes ReadTable
    // really has. A new row must therefore deliver no more than 64 bytes, its terminators
    // included.
    uint32_t size;
    // The count without the final NUL. A list counts the NUL after each name: key and dq give 4 +
    // 3 = 7. A list that is cut ends in two NULs, so size 10 leaves 8: key, dq and the s of
    // second.
    uint32_t result;
    string delivered;  // the bytes written, terminator(s) included; empty: nothing written
};

// 40 characters, the same as the long key of kSample. Size 41 therefore holds it with its NUL, and
// size 40 delivers 39.
const string kLongValue = "0123456789012345678901234567890123456789";
// Many rows read this one text, so a change here can alter several results. Main occurs twice,
// differing in case, and extra stands only in the second one, which shows that a lookup stops at
// the first.
const char* const kSample =
    "[Main]\r\n"
    "key =  a b  \r\n"
    "\t tabbed\t=\t v \t\r\n"
    "empty=\r\n"
    "dq=\"abc\"\r\n"
    "sq='abc'\r\n"
    "openq=\"abc\r\n"
    "closeq=abc\"\r\n"
    "closes=abc'\r\n"
    "padq=  \"  abc  \"  \r\n"
    "inner=\"a\"b\"\r\n"
    "angle=<  x  >\r\n"
    "semi=abc ; tail\r\n"
    "semi2=abc;def\r\n"
    ";commented=yes\r\n"
    "#hash=yes\r\n"
    "no equals here\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "long=0123456789012345678901234567890123456789\r\n"
    "lead=x\r\n"
    "\r\n"
    "  [ Spaced ]  \r\n"
    "s=1\r\n"
    "[Tail] junk\r\n"
    "t=2\r\n"
    "[main]\r\n"
    "extra=3\r\n";

// The expected strings carry explicit lengths because they contain NULs. The quoted rows fix the
// order of cutting and unquoting: dq holds "abc" with its quotes, size 5 gives abc, but size 4
// gives only ab although abc and its NUL would fit. A default is also trimmed at its end and
// unquoted, except that a single blank stays.
const ReadCase kReads[] = {
    {"missing file, default", nullptr, "Main", "key", "DEF", 2048, 3, string("DEF\0", 4)},
    {"missing file, empty default", nullptr, "Main", "key", "", 2048, 0, string("\0", 1)},
    {"missing file, NULL default", nullptr, "Main", "key", nullptr, 2048, 0, string("\0", 1)},
    {"missing section", kSample, "Nope", "key", "DEF", 2048, 3, string("DEF\0", 4)},
    {"missing key", kSample, "Main", "nope", "DEF", 2048, 3, string("DEF\0", 4)},
    {"default: trailing blanks cut", nullptr, "Main", "key", "  DEF  ", 2048, 5, string("  DEF\0", 6)},
    {"default: one blank stays", nullptr, "Main", "key", " ", 2048, 1, string(" \0", 2)},
    {"default: quotes stripped", nullptr, "Main", "key", "\"DEF\"", 2048, 3, string("DEF\0", 4)},
    {"default cut to size", nullptr, "Main", "key", "DEFAULT", 4, 3, string("DEF\0", 4)},
    {"key and value trimmed", kSample, "Main", "key", "", 2048, 3, string("a b\0", 4)},
    {"tabs trimmed too", kSample, "Main", "tabbed", "", 2048, 1, string("v\0", 2)},
    {"names without case", kSample, "MAIN", "KEY", "", 2048, 3, string("a b\0", 4)},
    {"lookup names trimmed", kSample, " Main ", "key ", "", 2048, 3, string("a b\0", 4)},
    {"double quotes", kSample, "Main", "dq", "", 2048, 3, string("abc\0", 4)},
    {"single quotes", kSample, "Main", "sq", "", 2048, 3, string("abc\0", 4)},
    {"opening quote alone", kSample, "Main", "openq", "", 2048, 4, string("\"abc\0", 5)},
    {"closing quote alone", kSample, "Main", "closeq", "", 2048, 4, string("abc\"\0", 5)},
    {"closing apostrophe alone", kSample, "Main", "closes", "", 2048, 4, string("abc'\0", 5)},
    {"trim, then one pair", kSample, "Main", "padq", "", 2048, 7, string("  abc  \0", 8)},
    {"inner quote kept", kSample, "Main", "inner", "", 2048, 3, string("a\"b\0", 4)},
    {"angle brackets verbatim", kSample, "Main", "angle", "", 2048, 7, string("<  x  >\0", 8)},
    {"no inline comment", kSample, "Main", "semi", "", 2048, 10, string("abc ; tail\0", 11)},
    {"no inline comment, no blank", kSample, "Main", "semi2", "", 2048, 7, string("abc;def\0", 8)},
    {"empty value is not the default", kSample, "Main", "empty", "DEF", 2048, 0, string("\0", 1)},
    {"a comment answers to its whole name", kSample, "Main", ";commented", "DEF", 2048, 3, string("yes\0", 4)},
    {"semicolon line is a comment (bare)", kSample, "Main", "commented", "DEF", 2048, 3, string("DEF\0", 4)},
    {"hash line is a key", kSample, "Main", "#hash", "", 2048, 3, string("yes\0", 4)},
    {"line without =", kSample, "Main", "no equals here", "DEF", 2048, 3, string("DEF\0", 4)},
    {"first duplicate wins", kSample, "Main", "DUP", "", 2048, 5, string("first\0", 6)},
    {"only the first section", kSample, "Main", "extra", "DEF", 2048, 3, string("DEF\0", 4)},
    {"spaced section", kSample, "Spaced", "s", "", 2048, 1, string("1\0", 2)},
    {"junk after section", kSample, "Tail", "t", "", 2048, 1, string("2\0", 2)},
    {"size 10", kSample, "Main", "long", "", 10, 9, string("012345678\0", 10)},
    {"size 2", kSample, "Main", "long", "", 2, 1, string("0\0", 2)},
    {"size 1", kSample, "Main", "long", "", 1, 0, string("\0", 1)},
    {"size 0 leaves the buffer", kSample, "Main", "long", "", 0, 0, string()},
    {"exact size", kSample, "Main", "long", "", 41, 40, kLongValue + string("\0", 1)},
    {"one short", kSample, "Main", "long", "", 40, 39, kLongValue.substr(0, 39) + string("\0", 1)},
    {"quoted, size 5", kSample, "Main", "dq", "", 5, 3, string("abc\0", 4)},
    {"quoted, size 4: cut first", kSample, "Main", "dq", "", 4, 2, string("ab\0", 3)},
    {"quoted, size 3", kSample, "Main", "dq", "", 3, 2, string("ab\0", 3)},
    {"LF only", "[A]\nk=v\nl=w", "A", "l", "", 2048, 1, string("w\0", 2)},
    {"CR only", "[A]\rk=v\rl=w", "A", "l", "", 2048, 1, string("w\0", 2)},
    {"keys of a section", "[A]\r\nkey=1\r\nno equals\r\n;c=1\r\ndq=2\r\n[B]\r\nb=1\r\n", "A", nullptr, "", 2048, 7,
     string("key\0dq\0\0", 8)},
    {"keys, both duplicates", "[A]\r\nDup=1\r\ndup=2\r\n", "A", nullptr, "", 2048, 8, string("Dup\0dup\0\0", 9)},
    {"keys, list cut: two NULs", "[A]\r\nkey=1\r\ndq=2\r\nsecond=3\r\n", "A", nullptr, "", 10, 8,
     string("key\0dq\0s\0\0", 10)},
    {"sections, repeated listed twice", "[Main]\r\na=1\r\n[main]\r\nb=2\r\n", nullptr, "a", "", 2048, 10,
     string("Main\0main\0\0", 11)},
    {"sections, list cut", "[Alpha]\r\n[Beta]\r\n", nullptr, nullptr, "", 10, 8, string("Alpha\0Be\0\0", 10)},
    {"sections of a missing file", nullptr, nullptr, nullptr, "DEF", 2048, 0, string("\0\0", 2)},
    {"keys of a missing section", "[A]\r\nk=1\r\n", "B", nullptr, "DEF", 2048, 0, string("\0\0", 2)},
};

TEST_F(ProfileFiles, ReadTable) {
    for (const ReadCase& c : kReads) {
        SCOPED_TRACE(c.label);
        if (c.file) Put(c.file);
        else
            ::unlink(file_.c_str());
        char buffer[64];
        std::memset(buffer, kPoison, sizeof buffer);
        uint32_t result = kDefaultPlatform.getProfileString(c.section, c.key, c.defaultText, buffer, c.size,
                                                            WinPath().c_str());
        EXPECT_EQ(result, c.result);
        // Compares by length and not as a C string, so that the NULs inside a list and at its end
        // are checked too.
        EXPECT_EQ(string(buffer, c.delivered.size()), c.delivered);
        // Everything behind the delivered bytes must be untouched, even where the size would have
        // allowed more. ASSERT stops at the first wrong byte instead of reporting each one.
        for (size_t i = c.delivered.size(); i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], kPoison) << "byte " << i;
    }
}

TEST_F(ProfileFiles, NulInsideValueEndsIt) {
    // The length 14 is needed because a string made from the literal alone would end at the NUL.
    // The read gives ab, and the fourth byte still holds the fill, so cd was not copied behind the
    // terminator.
    Put(string("[A]\r\nk=ab\0cd\r\n", 14));
    char buffer[8];
    std::memset(buffer, kPoison, sizeof buffer);
    EXPECT_EQ(kDefaultPlatform.getProfileString("A", "k", "", buffer, sizeof buffer, WinPath().c_str()), 2u);
    EXPECT_EQ(string(buffer, 4), string("ab\0\x0C", 4));
}

TEST_F(ProfileFiles, ReadsLongValueWhole) {
    string value(2047, 'v');
    // The file's value is 2048 characters, one more than size 2048 can hold beside the NUL. The x
    // is therefore cut, and buffer[2048], the first byte past the size, must keep its fill.
    Put("[A]\r\nk=" + value + "x\r\n");
    std::vector<char> buffer(2100, kPoison);
    EXPECT_EQ(kDefaultPlatform.getProfileString("A", "k", "", buffer.data(), 2048, WinPath().c_str()), 2047u);
    EXPECT_EQ(string(buffer.data()), value);
    EXPECT_EQ(buffer[2048], kPoison);
}

// Each step runs on the file the previous one left.
struct WriteStep {
    const char* section;
    const char* key;
    // Null removes the key, and a null key removes the whole section. An empty string is a value
    // and leaves a line such as e= behind.
    const char* value;
    int result;
    const char* fileAfter;  // nullptr: no file
};

struct WriteCase {
    const char* label;
    const char* initial;  // nullptr: no file
    std::vector<WriteStep> steps;
};

// Names are matched without case but keep the spelling of the file: writing A changes the line a=.
// Removing what is not there still gives 1. A new key goes before the blank lines that end its
// section, so k4=4 stands above the blank line before [B]. Added lines end in CR LF even in an LF
// file, and a last line without a break, such as x=1, gets one first.
const WriteCase kWrites[] = {
    {"build up a file",
     nullptr,
     {{"S1", "a", "1", 1, "[S1]\r\na=1\r\n"},
      {"S1", "b", "2", 1, "[S1]\r\na=1\r\nb=2\r\n"},
      {"S2", "c", "3", 1, "[S1]\r\na=1\r\nb=2\r\n[S2]\r\nc=3\r\n"},
      {"S1", "a", "changed", 1, "[S1]\r\na=changed\r\nb=2\r\n[S2]\r\nc=3\r\n"},
      {"S1", "A", "upper", 1, "[S1]\r\na=upper\r\nb=2\r\n[S2]\r\nc=3\r\n"},
      {"s1", "d", "4", 1, "[S1]\r\na=upper\r\nb=2\r\nd=4\r\n[S2]\r\nc=3\r\n"},
      {"S1", "b", nullptr, 1, "[S1]\r\na=upper\r\nd=4\r\n[S2]\r\nc=3\r\n"},
      {"S1", "b", nullptr, 1, "[S1]\r\na=upper\r\nd=4\r\n[S2]\r\nc=3\r\n"},
      {"S1", nullptr, nullptr, 1, "[S2]\r\nc=3\r\n"},
      {"S9", nullptr, nullptr, 1, "[S2]\r\nc=3\r\n"},
      {"S2", "c", nullptr, 1, "[S2]\r\n"}}},
    {"values",
     nullptr,
     {{"S1", "pad", "  padded  ", 1, "[S1]\r\npad=padded  \r\n"},
      {"S1", "q", "\"quoted\"", 1, "[S1]\r\npad=padded  \r\nq=\"quoted\"\r\n"},
      {"S1", "e", "", 1, "[S1]\r\npad=padded  \r\nq=\"quoted\"\r\ne=\r\n"},
      {"S1", "w", "<x>", 1, "[S1]\r\npad=padded  \r\nq=\"quoted\"\r\ne=\r\nw=<x>\r\n"}}},
    {"removing from a missing file leaves an empty one", nullptr, {{"S", "k", nullptr, 1, ""}}},
    {"removing a section of a missing file", nullptr, {{"S", nullptr, nullptr, 1, ""}}},
    {"no section: refused", nullptr, {{nullptr, "k", "v", 0, nullptr}}},
    {"unrelated bytes stay",
     "; head\n[A]\nk1=v1\n\nno equals\n  k3  =  v3  \n\n[B]\nx=1",
     {{"A", "k1", "new", 1, "; head\n[A]\nk1=new\n\nno equals\n  k3  =  v3  \n\n[B]\nx=1"},
      {"A", "k4", "4", 1, "; head\n[A]\nk1=new\n\nno equals\n  k3  =  v3  \nk4=4\r\n\n[B]\nx=1"},
      {"B", "y", "2", 1, "; head\n[A]\nk1=new\n\nno equals\n  k3  =  v3  \nk4=4\r\n\n[B]\nx=1\r\ny=2\r\n"},
      {"C", "z", "3", 1,
       "; head\n[A]\nk1=new\n\nno equals\n  k3  =  v3  \nk4=4\r\n\n[B]\nx=1\r\ny=2\r\n[C]\r\nz=3\r\n"}}},
    {"new section after a last line without a break",
     "[A]\r\nk=v",
     {{"B", "k", "w", 1, "[A]\r\nk=v\r\n[B]\r\nk=w\r\n"}}},
    {"the first of two sections",
     "[Main]\r\na=1\r\n[main]\r\nb=2\r\n",
     {{"MAIN", "b", "x", 1, "[Main]\r\na=1\r\nb=x\r\n[main]\r\nb=2\r\n"},
      {"main", nullptr, nullptr, 1, "[main]\r\nb=2\r\n"}}},
    {"NUL bytes before the first section stay", "Data \0 before\r\n[s]\r\nk=1\r\n", {{"s", "k", "2", 1, nullptr}}},
};

// Runs every step of the write table in order, each case begun by `begin`.
template <class Begin, class Step>
void EachWriteStep(Begin begin, Step step) {
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.label);
        // Runs once for a case and not for each step, because every later step builds on the file
        // left by the one before.
        begin(c.initial);
        for (const WriteStep& s : c.steps) {
            // The step that removes a section has no key, so the trace needs a text in its place.
            SCOPED_TRACE(s.key ? s.key : "(no key)");
            step(s);
        }
    }
}

TEST_F(ProfileFiles, WriteTable) {
    EachWriteStep([&](const char* initial) { Begin(initial); },
                  [&](const WriteStep& s) {
                      EXPECT_EQ(kDefaultPlatform.writeProfileString(s.section, s.key, s.value, WinPath().c_str()),
                                s.result);
                      if (s.fileAfter) {
                          EXPECT_TRUE(Exists());
                          EXPECT_EQ(Bytes(), s.fileAfter);
                      } else if (s.result == 0) {
                          EXPECT_FALSE(Exists());
                      }
                  });
}

// Every step of the write table once more replacing the file whole: the bytes
// are those that the writer leaves in place, in a new file with the old one's
// mode (a missing file: the writer's), and nothing is left beside it. A file
// that the step does not change is not written again; a removal from a missing
// one is left to the writer.
TEST_F(ProfileFiles, ReplacementLeavesTheWritersBytes) {
    // The mask can be read only by setting it, so it is set to 0 for a moment and put back at
    // once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EachWriteStep(
        [&](const char* initial) { Begin(initial); },
        [&](const WriteStep& s) {
            const bool existed = Exists();
            const string before = Bytes();
            struct stat old = {};
            if (existed) {
                // 0640 is not what a new file gets under the common mask 022, which is 0644, so
                // finding it later shows that the mode was taken over. A failed ASSERT leaves only
                // this lambda, and the loop goes on with the next step.
                ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
            }
            ::stat(file_.c_str(), &old);
            const ProfileReplacement got = Replace(s.section, s.key, s.value);
            const string replaced = Bytes();
            // Checked right after the replacement, so that a temporary file left in the folder
            // shows up as a second name.
            EXPECT_EQ(Names(), Exists() ? std::vector<string>{"s.ini"} : std::vector<string>{});
            struct stat now = {};
            ::stat(file_.c_str(), &now);
            // This result is also expected when nothing changes. Removing the absent key b reports
            // PROFILE_REPLACED, yet the text and the inode stay the same.
            if (existed && s.section) {
                EXPECT_EQ(got, PROFILE_REPLACED);
                EXPECT_EQ(now.st_mode & 07777, 0640u);
                EXPECT_EQ(now.st_ino != old.st_ino, replaced != before) << "a new file exactly when the text changes";
            } else if (s.section && s.key && s.value) {
                EXPECT_EQ(got, PROFILE_REPLACED) << "a missing file is made whole, then named";
                EXPECT_EQ(now.st_mode & 07777, 0666u & ~mask);
            } else {
                // Reached in the table by a missing section name and by removals from a missing
                // file. The call must then leave even the absence of the file as it was.
                EXPECT_EQ(got, PROFILE_IN_PLACE);
                EXPECT_EQ(Exists(), existed);
                EXPECT_EQ(replaced, before);
            }
            // Puts the state before the replacement back, so that the writer does the same step
            // from the same bytes. Its result is also what the next step starts from.
            if (existed) Put(before);
            else
                ::unlink(file_.c_str());
            EXPECT_EQ(kDefaultPlatform.writeProfileString(s.section, s.key, s.value, WinPath().c_str()), s.result);
            // Only then is there a replaced text to compare. After PROFILE_IN_PLACE the writer
            // alone has made the change, for instance an empty file where there was none.
            if (got == PROFILE_REPLACED) {
                EXPECT_EQ(Bytes(), replaced);
            }
        });
}

// Files that a new one may not take the place of: the writer edits them where
// they are. Each leaves the file and its folder as they were.
struct InPlaceCase {
    const char* label;
    // Receives the full path of the file. It is a plain function pointer, so the lambdas in the
    // table can capture nothing and have to derive other paths from this one.
    bool (*make)(const string& file);  // false: this system cannot make the case
};


void WriteBytes(const string& path, const string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
// Holds the key k that the test asks to change to 2, so the way the file is made, and not a lack
// of anything to change, keeps it in place.
const string kSmall = "[A]\r\nk=1\r\n";
const InPlaceCase kInPlace[] = {
    {"a symbolic link: a rename would put a file in its place",
     [](const string& file) {
         WriteBytes(file + ".target", kSmall);
         return ::symlink((file + ".target").c_str(), file.c_str()) == 0;
     }},
    {"a file of two names: a rename would part them",
     [](const string& file) {
         WriteBytes(file, kSmall);
         return ::link(file.c_str(), (file + ".other").c_str()) == 0;
     }},
    {"UTF-16: the platform's writer keeps its encoding",
     [](const string& file) {
         // 12 bytes: the mark FF FE, then the five characters [A], CR and LF at two bytes each.
         // The explicit length keeps the NULs among them.
         WriteBytes(file, string("\xFF\xFE[\0A\0]\0\r\0\n\0", 12));
         return true;
     }},
    {"larger than is read whole",
     [](const string& file) {
         // The section and key stand in front, and the 17 MiB of semicolons behind them form one
         // comment line, so the size is what sets this file apart.
         WriteBytes(file, kSmall + string(17u << 20, ';'));
         return true;
     }},
    {"a folder", [](const string& file) { return ::mkdir(file.c_str(), 0755) == 0; }},
    {"a folder where no new file can be made",
     [](const string& file) {
         WriteBytes(file, kSmall);
         // The file has to be written first, since nothing can be made in the folder once the flag
         // is set. Where the flag cannot be set this gives false and the case is passed over.
         return SetImmutable(file.substr(0, file.rfind('/')), true);
     }},
};

TEST_F(ProfileFiles, FilesLeftToTheWriter) {
    for (const InPlaceCase& c : kInPlace) {
        SCOPED_TRACE(c.label);
        // Removes the folder with all that the last case left, such as s.ini.target or
        // s.ini.other. The same path is then made again, so file_ stays valid and the fixture can
        // clean up as usual at the end.
        TearDown();
        ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
        if (!c.make(file_)) {
            std::printf("not made here: %s\n", c.label);
            continue;
        }
        // Taken after the case is made, so that its link target or second name belongs to the
        // expected list.
        const std::vector<string> names = Names();
        const string before = Bytes();
        EXPECT_EQ(Replace("A", "k", "2"), PROFILE_IN_PLACE);
        EXPECT_EQ(Names(), names);
        EXPECT_EQ(Bytes(), before);
        SetImmutable(folder_, false);
    }
}

// Writes stop past `limit` bytes of a file, as on a full disk.
struct FileSizeLimit {
    struct rlimit saved;
    // Past the limit the system sends SIGXFSZ, which would end the process. With the signal
    // ignored, the write fails with an error that the code under test can see. The limit covers
    // every file the process writes, so keep its scope short.
    explicit FileSizeLimit(rlim_t limit) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Only the soft limit is lowered. The hard one stays, and so the destructor may raise the
        // soft limit to its old value again.
        struct rlimit cut = saved;
        cut.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &cut);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
};

// A write cut off: the new file goes and the old one stays whole, where the
// writer in place, which empties the file first, leaves it cut as the platform's does.
TEST_F(ProfileFiles, AWriteCutOffLeavesTheFileOrCutsItInPlace) {
    // 324 bytes, of which the first 12 are the [Host] line and own=. A limit of 200 thus falls
    // within the h characters, long before the k that is to change.
    const string before = "[Host]\r\nown=" + string(300, 'h') + "\r\n[A]\r\nk=1\r\n";
    Put(before);
    {
        FileSizeLimit full(200);
        EXPECT_EQ(Replace("A", "k", "2"), PROFILE_NOT_WRITTEN);
    }
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Names(), std::vector<string>{"s.ini"});
    {
        FileSizeLimit full(200);
        EXPECT_EQ(kDefaultPlatform.writeProfileString("A", "k", "2", WinPath().c_str()), 0);
    }
    // The new text differs from the old only behind byte 200, so what the writer got out before
    // the limit equals the start of the old text.
    EXPECT_EQ(Bytes(), before.substr(0, 200));
}

TEST_F(ProfileFiles, NulBytesBeforeFirstSectionStay) {
    const string before("Data \0 before \0 first \0 section\r\n[section1]\r\nkey1=string1\r\n", 59);
    Put(before);
    EXPECT_EQ(kDefaultPlatform.writeProfileString("section1", "key1", "string2", WinPath().c_str()), 1);
    string after = before;
    // The last 9 bytes are string1 and its CR LF, so the 7 bytes from there are the old value. All
    // before them, NULs included, must come back unchanged.
    after.replace(after.size() - 9, 7, "string2");
    EXPECT_EQ(Bytes(), after);
}

TEST_F(ProfileFiles, WrittenValueReadsBack) {
    const char* values[] = {"padded  ", "\"quoted\"", "<  x  >", ""};
    for (const char* v : values) {
        ASSERT_EQ(kDefaultPlatform.writeProfileString("S", "k", v, WinPath().c_str()), 1);
        char buffer[32];
        std::memset(buffer, kPoison, sizeof buffer);
        // DEF would show that the key was not found. The empty value must therefore read back as
        // an empty text and not as the default.
        kDefaultPlatform.getProfileString("S", "k", "DEF", buffer, sizeof buffer, WinPath().c_str());
        // The reader trims the blanks at the end and drops enclosing quotes.
        string expected = v;
        if (expected == "\"quoted\"") expected = "quoted";
        if (expected == "padded  ") expected = "padded";
        EXPECT_EQ(string(buffer), expected) << v;
    }
}

// Binary and oversized files neither crash the reader nor get rewritten.
TEST_F(ProfileFiles, BinaryAndHugeFiles) {
    string binary;
    // 7919 is odd, so its multiples run through all 256 byte values in each 256 steps, NUL,
    // brackets and line breaks among them. The break added after the loop puts [Z] at the start of
    // a line.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
    binary += "\n[Z]\nk=found\n";
    Put(binary);
    char buffer[16];
    EXPECT_EQ(kDefaultPlatform.getProfileString("Z", "k", "", buffer, sizeof buffer, WinPath().c_str()), 5u);
    EXPECT_STREQ(buffer, "found");

    // 17 MiB is more than is read whole: the reader falls back to the default, and the writer
    // refuses with 0 instead of saving a file built from a part of it.
    string huge(17u << 20, '[');
    Put(huge);
    EXPECT_EQ(kDefaultPlatform.getProfileString("Z", "k", "DEF", buffer, sizeof buffer, WinPath().c_str()), 3u);
    EXPECT_EQ(kDefaultPlatform.writeProfileString("Z", "k", "v", WinPath().c_str()), 0);
    struct stat st;
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), huge.size());
}

TEST_F(ProfileFiles, FolderInsteadOfFile) {
    ASSERT_EQ(::mkdir(file_.c_str(), 0777), 0);
    char buffer[8];
    // A folder in the file's place reads like a missing file and gives the default, while a write
    // to it fails.
    EXPECT_EQ(kDefaultPlatform.getProfileString("A", "k", "D", buffer, sizeof buffer, WinPath().c_str()), 1u);
    EXPECT_STREQ(buffer, "D");
    EXPECT_EQ(kDefaultPlatform.writeProfileString("A", "k", "v", WinPath().c_str()), 0);
    ::rmdir(file_.c_str());
}

}  // namespace

namespace {

// Random bytes built from the characters that matter to the parser: the reader
// never writes past size and always ends what it delivers; the writer keeps the file readable.
TEST_F(ProfileFiles, RandomFilesStayBounded) {
    const char alphabet[] = "[]=;\"' \t\r\n\0abKk";
    // The seed is fixed, so every run makes the same 300 files and a round number in a failure can
    // be reproduced. One more or one fewer call of next changes all that follows.
    uint32_t seed = 12345;
    // The product wraps at 32 bits by design. The result comes from the upper bits, because the
    // low bits of such a generator repeat after short periods, and lies between 0 and 32767.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 300; ++round) {
        string bytes;
        size_t length = next() % 200;
        // The minus 1 leaves out the literal's own terminator, while the NUL written inside the
        // alphabet can still be drawn.
        for (size_t i = 0; i < length; ++i) bytes += alphabet[next() % (sizeof alphabet - 1)];
        Put(bytes);
        const char* sections[] = {"a", "b", "K", nullptr};
        const char* keys[] = {"k", "a", "", nullptr};
        const char* section = sections[next() % 4];
        const char* key = keys[next() % 4];
        // 0 to 11, well below the 32 bytes of the buffer, so there are always filled bytes behind
        // the size to check.
        uint32_t size = next() % 12;
        char buffer[32];
        std::memset(buffer, kPoison, sizeof buffer);
        uint32_t n = kDefaultPlatform.getProfileString(section, key, "dflt", buffer, size, WinPath().c_str());
        SCOPED_TRACE(round);
        // With size 0 there is no room even for a NUL, so only the count is checked here, and the
        // loop below then covers the whole buffer.
        if (size == 0) {
            EXPECT_EQ(n, 0u);
        } else {
            EXPECT_LT(n, size);
            EXPECT_EQ(buffer[n], '\0');
        }
        for (size_t i = size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], kPoison) << "byte " << i;
        // The writer refuses a null section, so only named ones are tried. Whether it sets v or
        // removes the key, it has to report 1 whatever the file holds.
        if (section) {
            EXPECT_EQ(kDefaultPlatform.writeProfileString(section, key ? key : "k", (next() % 2) ? "v" : nullptr,
                                                          WinPath().c_str()),
                      1);
        }
    }
}

}  // namespace
