// The posix backend's stand-ins for files, listings, processes, messages and the
// setup dialog's controls, each against the platform behaviour the logic relies on.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "config/setup_dialog.h"
#include "platform/platform.h"
#include "posix/posix_host.h"
#include "tests/unit/test_files.h"

namespace {

using std::string;
using testfiles::FileSizeLimit;
// Calls under test go through this table. The Posix functions called by name are hooks with which
// a test sets conditions, answers for the user or looks inside.
const PlatformOps& P = kDefaultPlatform;

// Tests keep paths with slashes for their own direct checks and convert them here for the backend,
// so "/tmp/x" becomes "\tmp\x". A backslash already in the path stays, which no longer tells it
// from a separator.
string Win(const string& path) {
    string out = path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// Each test gets a folder of its own and must close every handle it opens, since the count taken
// in SetUp is compared again in TearDown.
class Backend : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/posix-backend-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The count is a baseline, not assumed to be zero, so handles that were open before the
        // test are not held against it.
        handles_ = PosixOpenHandleCount();
    }
    void TearDown() override {
        EXPECT_EQ(PosixOpenHandleCount(), handles_) << "a handle leaked";
        // Emptying a folder needs write permission on it, so that is given back before rm runs. A
        // failing chmod skips the rm, and the nonzero status then fails the test.
        string command = "chmod -R u+w '" + root_ + "' && rm -rf '" + root_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    string At(const string& name) const { return root_ + "/" + name; }
    // The stream closes when the function returns, so the bytes are written out before the backend
    // opens the file. Folders in the name must exist already; none are made here.
    void Put(const string& name, const string& bytes) {
        std::ofstream out(At(name), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Reads without the backend, so an error in its own read cannot hide one in its write. A
    // missing file gives an empty string too, so absence has to be checked with Exists.
    string Bytes(const string& name) const {
        std::ifstream in(At(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool Exists(const string& name) const {
        struct stat st;
        // lstat looks at the name itself and does not follow a link, so a link counts as existing
        // even when its target is gone.
        return ::lstat(At(name).c_str(), &st) == 0;
    }
    string root_;
    int handles_ = 0;
};

// Two open files are one file whatever spelling named each; a copy with the same
// bytes is another file, a second name of the file (a hard link) the same.
TEST_F(Backend, FileIdentityIsTheFileNotItsName) {
    ASSERT_EQ(::mkdir(At("B").c_str(), 0755), 0);
    Put("B/00000001.TIF", "II*");
    Put("B/00000002.TIF", "II*");
    ASSERT_EQ(::link(At("B/00000001.TIF").c_str(), At("B/linked.tif").c_str()), 0);
    const string document = Win(At("B/00000001.TIF"));
    const string folder = Win(At("B"));
    struct Case {
        string other;
        bool same;
    } cases[] = {
        {document, true},
        {folder + "\\.\\00000001.TIF", true},
        {folder + "\\\\00000001.TIF", true},
        {folder + "\\..\\B\\00000001.TIF", true},
        {At("B/00000001.TIF"), true},
        {folder + "\\00000001.tif", true},
        {folder + "\\linked.tif", true},
        {folder + "\\00000002.TIF", false},
    };
    FileHandle first = P.openFile(document.c_str(), FILE_OPEN_READ);
    ASSERT_NE(first, nullptr);
    FileIdentity a{};
    ASSERT_EQ(P.fileIdentity(first, &a), 1);
    for (const Case& c : cases) {
        FileHandle second = P.openFile(c.other.c_str(), FILE_OPEN_READ);
        ASSERT_NE(second, nullptr) << c.other;
        FileIdentity b{};
        EXPECT_EQ(P.fileIdentity(second, &b), 1) << c.other;
        EXPECT_EQ(a.volume == b.volume && a.index == b.index, c.same) << c.other;
        EXPECT_EQ(P.closeFile(second), 1);
    }
    EXPECT_EQ(P.closeFile(first), 1);
    EXPECT_EQ(P.fileIdentity(nullptr, &a), 0);
}

TEST_F(Backend, FilesWriteSeekReadReplace) {
    FileHandle f = P.openFile(Win(At("a.dat")).c_str(), FILE_CREATE_WRITE);
    ASSERT_NE(f, nullptr);
    // Starts at a value that no call here should report, so a count that is never stored shows up.
    uint32_t n = 99;
    EXPECT_EQ(P.writeFile(f, "hello world!!", 13, &n), 1);
    EXPECT_EQ(n, 13u);
    uint32_t size = 0;
    EXPECT_EQ(P.fileSize(f, &size), 1);
    EXPECT_EQ(size, 13u);
    // A cut leaves the position at the new end: the next write follows it.
    EXPECT_EQ(P.truncateFile(f, 10), 1);
    // After the cut to 10 bytes the file holds "hello worl", and this byte makes it "hello world",
    // 11 bytes. Had the position stayed at 13, the write would have left a gap and a size of 14.
    EXPECT_EQ(P.writeFile(f, "d", 1, &n), 1);
    EXPECT_EQ(P.fileSize(f, &size), 1);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(P.closeFile(f), 1);

    f = P.openFile(Win(At("a.dat")).c_str(), FILE_OPEN_READ);
    ASSERT_NE(f, nullptr);
    // Offset 6 skips "hello ", which leaves the five bytes of "world", fewer than the 16 asked
    // for. A short read must still report success, with the true count.
    EXPECT_EQ(P.seekFile(f, 6), 1);
    char buffer[16];
    std::memset(buffer, 0x0C, sizeof buffer);
    EXPECT_EQ(P.readFile(f, buffer, sizeof buffer, &n), 1);
    EXPECT_EQ(n, 5u);
    // The sixth byte is the filler from the memset: it must survive, which shows that the read
    // stored nothing past the five bytes it reported.
    EXPECT_EQ(string(buffer, 6), string("world\x0C"));
    EXPECT_EQ(P.readFile(f, buffer, sizeof buffer, &n), 1);
    EXPECT_EQ(n, 0u);  // at the end: success, nothing read
    EXPECT_EQ(P.closeFile(f), 1);

    f = P.openFile(Win(At("a.dat")).c_str(), FILE_CREATE_WRITE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(P.writeFile(f, "x", 1, &n), 1);
    EXPECT_EQ(P.closeFile(f), 1);
    EXPECT_EQ(Bytes("a.dat"), "x");  // replaced, not overwritten in place

    EXPECT_EQ(P.openFile(Win(At("missing.dat")).c_str(), FILE_OPEN_READ), nullptr);
    // Creating a file does not create the folder it is to lie in.
    EXPECT_EQ(P.openFile(Win(At("no/dir.dat")).c_str(), FILE_CREATE_WRITE), nullptr);
    EXPECT_EQ(P.openFile(Win(root_).c_str(), FILE_OPEN_READ), nullptr);  // a folder is not a file
}

TEST_F(Backend, CopyNeverOverwrites) {
    Put("src", "source bytes");
    Put("dst", "old");
    EXPECT_EQ(P.copyFileNoOverwrite(Win(At("src")).c_str(), Win(At("dst")).c_str()), 0);
    EXPECT_EQ(Bytes("dst"), "old");
    EXPECT_EQ(P.copyFileNoOverwrite(Win(At("src")).c_str(), Win(At("new")).c_str()), 1);
    EXPECT_EQ(Bytes("new"), "source bytes");
    // A missing source has to be noticed before a destination is created, or at least leave none
    // behind, as the next check demands.
    EXPECT_EQ(P.copyFileNoOverwrite(Win(At("missing")).c_str(), Win(At("new2")).c_str()), 0);
    EXPECT_FALSE(Exists("new2"));
    EXPECT_EQ(P.copyFileNoOverwrite(Win(At("src")).c_str(), Win(At("nodir/x")).c_str()), 0);

    // A page of several blocks arrives whole, whether the kernel moves it or, from another
    // kind of file system (/dev/shm), the blocks of the fallback do.
    std::string page(200001, '\0');
    // 131 is odd, so the first term alone repeats every 256 bytes, and swapped blocks of a round
    // size would look alike. The second term shifts the pattern every 977 bytes, so a block that
    // is lost, doubled or out of order changes the content.
    for (size_t i = 0; i < page.size(); ++i) page[i] = char(i * 131 + i / 977);
    Put("page", page);
    EXPECT_EQ(P.copyFileNoOverwrite(Win(At("page")).c_str(), Win(At("page-copy")).c_str()), 1);
    EXPECT_EQ(Bytes("page-copy"), page);
    // The process id keeps test runs that go on at the same time from sharing this file.
    const std::string shm = "/dev/shm/salvenor-copy-" + std::to_string(::getpid());
    // Where /dev/shm is missing or not writable, this part is skipped and does not fail. The loop
    // further down skips the same source for the same reason.
    if (FILE* f = std::fopen(shm.c_str(), "wb")) {
        std::fwrite(page.data(), 1, page.size(), f);
        std::fclose(f);
        EXPECT_EQ(P.copyFileNoOverwrite(Win(shm).c_str(), Win(At("shm-copy")).c_str()), 1);
        EXPECT_EQ(Bytes("shm-copy"), page);
    }

    // A copy that fails part way (files of this process may grow to 100,000 bytes only, a
    // disk that fills up) leaves no destination, so the same copy succeeds afterwards.
    const std::string sources[] = {At("page"), shm};
    for (size_t k = 0; k < 2; ++k) {
        const std::string& from = sources[k];
        if (!std::ifstream(from)) continue;
        const std::string to = At("cut-" + std::to_string(k));
        {
            // The page has 200,001 bytes, so it cannot fit under this limit. The inner block ends
            // the limit's life before the second copy, which needs to write the whole page.
            FileSizeLimit limit(100000);
            EXPECT_EQ(P.copyFileNoOverwrite(Win(from).c_str(), Win(to).c_str()), 0) << from;
        }
        struct stat st;
        EXPECT_NE(::lstat(to.c_str(), &st), 0) << from << ": a part of the copy was left";
        EXPECT_EQ(P.copyFileNoOverwrite(Win(from).c_str(), Win(to).c_str()), 1) << from;
        std::ifstream in(to, std::ios::binary);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 200,001 bytes.
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == page) << from;
    }
    // This file lies outside root_, so TearDown would not remove it. If it was never made, the
    // call fails without effect.
    std::remove(shm.c_str());
}

// A write that the disk cuts (files of this process may grow to `limit` bytes
// only) succeeds with the count of the bytes that fit, as measured under Wine;
// the next write fails, having written nothing.
TEST_F(Backend, AWriteThatTheDiskCutsTellsWhatItWrote) {
    struct Case {
        rlim_t limit;
        uint32_t size;
        int first;
        uint32_t firstCount;
    } cases[] = {
        {4, 10, 1, 4},
        {9, 10, 1, 9},
        {10, 10, 1, 10},
        {0, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const string name = "cut-" + std::to_string(c.limit);
        FileHandle file = P.openFile(Win(At(name)).c_str(), FILE_CREATE_WRITE);
        ASSERT_NE(file, nullptr);
        uint32_t written = 99;
        {
            FileSizeLimit limit(c.limit);
            EXPECT_EQ(P.writeFile(file, "0123456789", c.size, &written), c.first);
            EXPECT_EQ(written, c.firstCount);
            written = 99;
            EXPECT_EQ(P.writeFile(file, "ab", 2, &written), 0);
            EXPECT_EQ(written, 0u);
        }
        EXPECT_EQ(P.closeFile(file), 1);
        EXPECT_EQ(Bytes(name), string("0123456789").substr(0, c.firstCount));
    }
}

// A file that another program holds open without sharing: it does not open for
// reading or writing (nor is it emptied), is not copied and not deleted; each of
// its spellings is the same file; let go, it is as before.
TEST_F(Backend, HeldFiles) {
    Put("held.txt", "kept");
    Put("other.txt", "other");
    EXPECT_FALSE(PosixHoldFile(Win(At("missing")).c_str(), 1));
    ASSERT_EQ(::mkdir(At("sub").c_str(), 0777), 0);
    EXPECT_FALSE(PosixHoldFile(Win(At("sub")).c_str(), 1));
    ASSERT_TRUE(PosixHoldFile(Win(At("held.txt")).c_str(), 1));
    for (const string& name :
         {Win(At("held.txt")), Win(At("HELD.TXT")), Win(At("held.txt.")), Win(root_) + "\\.\\held.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(P.openFile(name.c_str(), FILE_OPEN_READ), nullptr);
        EXPECT_EQ(P.openFile(name.c_str(), FILE_CREATE_WRITE), nullptr);
        EXPECT_EQ(P.copyFileNoOverwrite(name.c_str(), Win(At("copy.txt")).c_str()), 0);
        EXPECT_FALSE(Exists("copy.txt"));
        EXPECT_EQ(P.deleteFile(name.c_str()), 0);
        EXPECT_EQ(Bytes("held.txt"), "kept");
        EXPECT_EQ(P.pathKind(name.c_str()), PATH_FILE);
    }
    // A settings file held so: read as empty, written neither whole nor in place.
    const string settings = "[S]\r\nk=old\r\n";
    Put("held.ini", settings);
    ASSERT_TRUE(PosixHoldFile(Win(At("held.ini")).c_str(), 1));
    char value[16];
    EXPECT_EQ(P.getProfileString("S", "k", "none", value, sizeof value, Win(At("held.ini")).c_str()), 4u);
    EXPECT_STREQ(value, "none");
    EXPECT_EQ(P.replaceProfileString("S", "k", "new", Win(At("held.ini")).c_str()), PROFILE_IN_PLACE);
    EXPECT_EQ(P.writeProfileString("S", "k", "new", Win(At("held.ini")).c_str()), 0);
    EXPECT_EQ(Bytes("held.ini"), settings);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), std::filesystem::directory_iterator()), 4)
        << "nothing left beside it";
    ASSERT_TRUE(PosixHoldFile(Win(At("held.ini")).c_str(), 0));
    EXPECT_EQ(P.getProfileString("S", "k", "none", value, sizeof value, Win(At("held.ini")).c_str()), 3u);
    FileHandle other = P.openFile(Win(At("other.txt")).c_str(), FILE_OPEN_READ);  // only that file is held
    EXPECT_NE(other, nullptr);
    if (other != nullptr) P.closeFile(other);
    ASSERT_TRUE(PosixHoldFile(Win(At("held.txt")).c_str(), 0));
    EXPECT_EQ(P.copyFileNoOverwrite(Win(At("held.txt")).c_str(), Win(At("copy.txt")).c_str()), 1);
    EXPECT_EQ(Bytes("copy.txt"), "kept");
    EXPECT_EQ(P.deleteFile(Win(At("held.txt")).c_str()), 1);
}

TEST_F(Backend, DeleteAndFolders) {
    Put("plain", "1");
    Put("readonly", "2");
    ASSERT_EQ(::chmod(At("readonly").c_str(), 0444), 0);
    // On POSIX, unlinking depends on the permissions of the folder and not on those of the file,
    // so the mode 0444 would not stop it. The refusal must come from a check in the backend.
    EXPECT_EQ(P.deleteFile(Win(At("readonly")).c_str()), 0);
    EXPECT_TRUE(Exists("readonly"));
    EXPECT_EQ(P.deleteFile(Win(At("plain")).c_str()), 1);
    EXPECT_FALSE(Exists("plain"));
    EXPECT_EQ(P.deleteFile(Win(At("plain")).c_str()), 0);

    EXPECT_EQ(P.createFolder(Win(At("f")).c_str()), 1);
    EXPECT_EQ(P.createFolder(Win(At("f")).c_str()), 0);
    EXPECT_EQ(P.createFolder(Win(At("x/y")).c_str()), 0);  // one level only
    EXPECT_EQ(P.deleteFile(Win(At("f")).c_str()), 0);      // a folder is not a file
    Put("f/inside", "3");
    EXPECT_EQ(P.removeFolder(Win(At("f")).c_str()), 0);  // not empty
    // A link to a folder is removed itself; what it points to stays.
    ASSERT_EQ(::symlink(At("f").c_str(), At("link").c_str()), 0);
    // What a link points to decides which call may remove it: deleteFile refuses a link to a
    // folder, and removeFolder accepts it even though the folder behind it is not empty.
    EXPECT_EQ(P.deleteFile(Win(At("link")).c_str()), 0);
    EXPECT_EQ(P.removeFolder(Win(At("link")).c_str()), 1);
    EXPECT_FALSE(Exists("link"));
    EXPECT_EQ(Bytes("f/inside"), "3");
    EXPECT_EQ(P.deleteFile(Win(At("f/inside")).c_str()), 1);
    EXPECT_EQ(P.removeFolder(Win(At("f")).c_str()), 1);
    EXPECT_EQ(P.removeFolder(Win(At("f")).c_str()), 0);
}

// Runs a whole search and closes it. The vector is empty when the search could not start, and
// started tells the caller so; a search that did start gives at least one entry.
std::vector<FindEntry> List(const string& pattern, bool* started) {
    std::vector<FindEntry> entries;
    FindEntry entry;
    // The filler makes a field that findFirst leaves unset visible, because zeroed memory could
    // pass for a correct 0 flag.
    std::memset(&entry, 0x0C, sizeof entry);
    FindHandle find = P.findFirst(pattern.c_str(), &entry);
    *started = find != nullptr;
    if (!find) return entries;
    // findFirst has already filled the first entry, so it is stored before findNext overwrites the
    // same buffer.
    do entries.push_back(entry);
    while (P.findNext(find, &entry));
    EXPECT_EQ(P.findClose(find), 1);
    return entries;
}

TEST_F(Backend, Listings) {
    Put("file.txt", "1");
    ASSERT_EQ(::mkdir(At("sub").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(At("empty").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(At("sub").c_str(), At("dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(At("file.txt").c_str(), At("filelink").c_str()), 0);
    bool started = false;
    std::vector<FindEntry> all = List(Win(root_) + "\\*.*", &started);
    ASSERT_TRUE(started);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_STREQ(all[0].name, ".");
    EXPECT_STREQ(all[1].name, "..");
    struct Expect {
        const char* name;
        int folder;
        int link;
    };
    const Expect expected[] = {
        {"file.txt", 0, 0}, {"sub", 1, 0}, {"empty", 1, 0}, {"dirlink", 1, 1}, {"filelink", 0, 1}};
    for (const Expect& e : expected) {
        auto it = std::find_if(all.begin(), all.end(), [&](const FindEntry& f) { return string(f.name) == e.name; });
        ASSERT_NE(it, all.end()) << e.name;
        EXPECT_EQ(it->isFolder, e.folder) << e.name;
        EXPECT_EQ(it->isReparsePoint, e.link) << e.name;
    }
    std::vector<FindEntry> empty = List(Win(At("empty")) + "\\*.*", &started);
    ASSERT_TRUE(started);
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(List(Win(At("empty")) + "\\*", &started).size(), 2u);

    const string failing[] = {Win(At("file.txt")) + "\\*.*", Win(At("missing")) + "\\*.*", Win(At("empty")) + "\\*.txt",
                              Win(At("empty")) + "\\", Win(At("missing"))};
    for (const string& pattern : failing) {
        List(pattern, &started);
        EXPECT_FALSE(started) << pattern;
    }
    std::vector<FindEntry> one = List(Win(At("empty")), &started);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_STREQ(one[0].name, "empty");
    EXPECT_EQ(one[0].isFolder, 1);
    std::vector<FindEntry> txt = List(Win(root_) + "\\*.TXT", &started);
    ASSERT_EQ(txt.size(), 1u);
    EXPECT_STREQ(txt[0].name, "file.txt");
    // A trailing ".*" matches a name without a dot too: "sub.*" finds "sub".
    std::vector<FindEntry> noDot = List(Win(root_) + "\\SUB.*", &started);
    ASSERT_EQ(noDot.size(), 1u);
    EXPECT_STREQ(noDot[0].name, "sub");
}

// What is at a path, as the platform's attributes tell it: a name in other letters or
// with a dot at its end is the same name; a link answers for what it points to.
TEST_F(Backend, PathKinds) {
    Put("file.txt", "1");
    ASSERT_EQ(::mkdir(At("sub").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(At("sub").c_str(), At("dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(At("file.txt").c_str(), At("filelink").c_str()), 0);
    ASSERT_EQ(::symlink(At("loop").c_str(), At("loop").c_str()), 0);
    struct Case {
        const char* name;
        PathKind kind;
    } cases[] = {
        {"file.txt", PATH_FILE},        {"FILE.TXT", PATH_FILE}, {"sub", PATH_FOLDER},   {"SUB.", PATH_FOLDER},
        {"dirlink", PATH_FOLDER},       {"filelink", PATH_FILE}, {"missing", PATH_NONE}, {"missing/inside", PATH_NONE},
        {"file.txt/inside", PATH_NONE}, {"loop", PATH_UNKNOWN},  {"", PATH_FOLDER},  // the test's own folder
    };
    for (const Case& c : cases) EXPECT_EQ(P.pathKind(Win(At(c.name)).c_str()), c.kind) << c.name;
    EXPECT_EQ(P.pathKind(""), PATH_NONE);
}

// A folder that another program holds open without sharing: not listed, not removed,
// but there; each of its spellings is the same folder; let go, it is as before.
TEST_F(Backend, HeldFolders) {
    ASSERT_EQ(::mkdir(At("held").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(At("other").c_str(), 0777), 0);
    EXPECT_FALSE(PosixHoldFolder(Win(At("missing")).c_str(), 1));
    Put("file", "1");
    EXPECT_FALSE(PosixHoldFolder(Win(At("file")).c_str(), 1));
    ASSERT_TRUE(PosixHoldFolder(Win(At("held")).c_str(), 1));
    bool started = true;
    for (const string& pattern : {Win(At("held")) + "\\*.*", Win(At("HELD.")) + "\\*", Win(root_) + "\\.\\held\\*.*"}) {
        List(pattern, &started);
        EXPECT_FALSE(started) << pattern;
    }
    EXPECT_EQ(P.pathKind(Win(At("held")).c_str()), PATH_FOLDER);
    EXPECT_EQ(P.removeFolder(Win(At("Held")).c_str()), 0);
    EXPECT_TRUE(Exists("held"));
    EXPECT_EQ(List(Win(At("other")) + "\\*.*", &started).size(), 2u);  // only that folder is held
    EXPECT_EQ(List(Win(root_) + "\\*.*", &started).size(), 5u);        // and its parent lists it
    ASSERT_TRUE(PosixHoldFolder(Win(At("held")).c_str(), 0));
    EXPECT_EQ(List(Win(At("held")) + "\\*.*", &started).size(), 2u);
    EXPECT_EQ(P.removeFolder(Win(At("held")).c_str()), 1);
    EXPECT_EQ(P.removeFolder(Win(At("other")).c_str()), 1);
}

// Under a double-byte code page the second byte of a character is no separator and no
// refused character: "\x95\x5C" is one name (its second byte that of '\\'), "\x83\x7C" too
// (that of '|'). Under 1252 the same bytes are two characters each.
TEST_F(Backend, DoubleByteNames) {
    struct Case {
        const char* label;
        uint32_t codePage;
        string name;
        int made;
        const char* onDisk;  // the name made in the root, "" for none
    } cases[] = {
        {"second byte of '\\', 932", 932, "\x95\x5C", 1, "\x95\x5C"},
        {"second byte of '|', 932", 932, "\x83\x7C", 1, "\x83\x7C"},
        {"a '|' after a pair, 932", 932, "\x83\x7C|", 0, ""},
        {"second byte of '\\' in 936", 936, "\xB1\x5C", 1, "\xB1\x5C"},
        {"second byte of '\\' in 949", 949, "\xB0\x5C", 1, "\xB0\x5C"},
        {"second byte of '\\' in 950", 950, "\xB3\x5C", 1, "\xB3\x5C"},
        {"'|' in 1252", 1252, "\x83\x7C", 0, ""},
        {"'\\' in 1252: the first byte is a folder of its own", 1252, "\x95\x5C", 1, "\x95"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PosixSetCodePage(c.codePage);
        EXPECT_EQ(P.createFolder((Win(root_) + "\\" + c.name).c_str()), c.made);
        bool started = false;
        std::vector<FindEntry> all = List(Win(root_) + "\\*.*", &started);
        std::vector<string> names;
        for (const FindEntry& entry : all)
            if (string(entry.name) != "." && string(entry.name) != "..") names.push_back(entry.name);
        EXPECT_EQ(names, *c.onDisk ? std::vector<string>{c.onDisk} : std::vector<string>{});
        // A file in it is found through the same path, second byte and all.
        if (c.made && c.codePage != 1252) {
            const string file = Win(root_) + "\\" + c.name + "\\page.tif";
            FileHandle f = P.openFile(file.c_str(), FILE_CREATE_WRITE);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(P.closeFile(f), 1);
            EXPECT_TRUE(Exists(string(c.onDisk) + "/page.tif"));
            EXPECT_EQ(P.deleteFile(file.c_str()), 1);
        }
        if (*c.onDisk) {
            EXPECT_EQ(P.removeFolder((Win(root_) + "\\" + c.onDisk).c_str()), 1);
        }
    }
    PosixSetCodePage(1252);
}

// For a row with created 0, the exit code is not looked at, as there is no process to ask.
struct ProcessCase {
    const char* label;
    string commandLine;
    int created;
    uint32_t exitCode;
};

TEST_F(Backend, Processes) {
    // A copy of the shell in a folder with spaces stands in for a program there.
    ASSERT_EQ(::mkdir(At("dir with spaces").c_str(), 0777), 0);
    string copy = "cp /bin/sh '" + At("dir with spaces/child prog") + "'";
    ASSERT_EQ(system(copy.c_str()), 0);
    string child = "\"" + Win(At("dir with spaces/child prog")) + "\"";
    // With "sh -c", the word after the script becomes $0. The script exits with 7 only if "exit
    // code 7" arrived as one argument, and with 5 only if the empty one arrived; had it been
    // dropped, $0 would be the shell's own name. An exit status has eight bits, so -1 leaves the
    // child as 255 and is expected back as 0xFFFFFFFF, while 3 stays 3.
    const ProcessCase cases[] = {
        {"exit 0", "\"\\bin\\sh\" \"-c\" \"exit 0\"", 1, 0},
        {"exit 3", "\"\\bin\\sh\" \"-c\" \"exit 3\"", 1, 3},
        {"exit -1", "\"\\bin\\sh\" \"-c\" \"exit 255\"", 1, 0xFFFFFFFFu},
        {"path and argument with spaces",
         child + " \"-c\" \"[ \\\"$0\\\" = 'exit code 7' ] && exit 7\" \"exit code 7\"", 1, 7},
        {"empty argument stays a token", child + " \"-c\" \"[ -z \\\"$0\\\" ] && exit 5\" \"\"", 1, 5},
        {"the .exe of the other build", "\"\\bin\\sh.exe\" \"-c\" \"exit 4\"", 1, 4},
        {"missing program", "\"" + Win(At("nope")) + "\" \"x\"", 0, 0},
        {"missing folder", "\"" + Win(At("nodir/nope.exe")) + "\" \"x\"", 0, 0},
        {"not a program", "\"" + Win(At("dir with spaces")) + "\" \"x\"", 0, 0},
        {"empty", "\"\" \"\"", 0, 0},
        {"nothing", "", 0, 0},
    };
    for (const ProcessCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<char> line(c.commandLine.begin(), c.commandLine.end());
        // The vector was filled from the string's iterators, which do not include the terminator,
        // so it is added here.
        line.push_back('\0');
        // Both handles start as non-null, so the check for a failed start proves that the call
        // cleared the process handle.
        ProcessInfo info{reinterpret_cast<void*>(1), reinterpret_cast<void*>(1)};
        ASSERT_EQ(P.createProcess(line.data(), 8, &info), c.created);
        if (!c.created) {
            EXPECT_EQ(info.process, nullptr);
            continue;
        }
        // The exit code is final only once the process has ended, so the wait comes first.
        EXPECT_EQ(P.waitProcess(info.process), 1);
        uint32_t code = 12345;
        EXPECT_EQ(P.getExitCode(info.process, &code), 1);
        EXPECT_EQ(code, c.exitCode);
        EXPECT_EQ(P.closeHandle(info.thread), 1);
        EXPECT_EQ(P.closeHandle(info.process), 1);
    }
}

TEST(BackendFormat, MessageLimit) {
    struct Case {
        size_t length;
        int result;
        size_t kept;
    };
    // Up to 1022 characters the result is the length. From 1023 on it is 1024, although 1023
    // characters are kept, so from there the result no longer tells how much text the buffer
    // holds.
    const Case cases[] = {{0, 0, 0}, {1022, 1022, 1022}, {1023, 1024, 1023}, {1100, 1024, 1023}};
    for (const Case& c : cases) {
        string text(c.length, 'm');
        std::vector<char> buffer(1100, 0x0C);
        // formatMessage takes a va_list, which only a variadic function can produce, so this
        // wrapper builds one from ordinary arguments.
        auto call = [&](const char* format, ...) {
            va_list args;
            va_start(args, format);
            int r = P.formatMessage(buffer.data(), format, args);
            va_end(args);
            return r;
        };
        EXPECT_EQ(call("%s", text.c_str()), c.result) << c.length;
        EXPECT_EQ(string(buffer.data()), text.substr(0, c.kept));
        // Index kept holds the terminator, so the filler must be intact from the next byte on. For
        // 1100 characters that is index 1024, which shows that no more than 1024 bytes are ever
        // written.
        for (size_t i = c.kept + 1; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0x0C) << c.length << " at " << i;
    }
}

string seenCaption, seenText;
uint32_t seenStyle;
// The answerer gets no context argument, so what it was given goes into the variables above. It
// receives the caption first, whereas messageBox takes the text first; the test checks that the
// two are not mixed up.
int Retry(const char* caption, const char* text, uint32_t style) {
    seenCaption = caption;
    seenText = text;
    seenStyle = style;
    return 4;
}

TEST(BackendUser, MessageBoxAnswerer) {
    // With no answerer set, the box answers 1 by itself.
    EXPECT_EQ(P.messageBox("t", "c", 0), 1);
    PosixSetMessageBoxAnswerer(Retry);
    EXPECT_EQ(P.messageBox("Cannot remove directory", "C:\\B", 5), 4);
    PosixSetMessageBoxAnswerer(nullptr);
    EXPECT_EQ(seenCaption, "C:\\B");
    EXPECT_EQ(seenText, "Cannot remove directory");
    EXPECT_EQ(seenStyle, 5u);
}

const char* answerPath = nullptr;
// Plays the user of the file dialog: a null answerPath is a cancel, anything else is the path
// picked.
int Answer(OpenFileRequest* request) {
    if (!answerPath) return 0;
    std::strcpy(request->file, answerPath);
    return 1;
}

TEST(BackendUser, OpenFileName) {
    PosixSetOpenFileAnswerer(Answer);
    char file[16], title[8];
    OpenFileRequest request{};
    request.file = file;
    request.fileSize = sizeof file;
    request.fileTitle = title;
    request.fileTitleSize = sizeof title;
    // The buffer has 16 bytes. The path of 15 characters just fits with its terminator, and the
    // one of 16 needs 17 bytes, so the call has to report 0.
    const struct {
        const char* path;
        int result;
    } cases[] = {{nullptr, 0}, {"C:\\d\\prog.exe", 1}, {"C:\\d\\fifteen.ex", 1}, {"C:\\d\\sixteen.exe", 0}};
    for (const auto& c : cases) {
        answerPath = c.path;
        // Cleared in each round, so that a path left from the row before cannot pass for this
        // row's result.
        std::memset(file, 0, sizeof file);
        EXPECT_EQ(P.getOpenFileName(&request), c.result) << (c.path ? c.path : "cancel");
        if (c.result) {
            EXPECT_STREQ(file, c.path);
        }
    }
    PosixSetOpenFileAnswerer(nullptr);
    EXPECT_EQ(P.getOpenFileName(&request), 0);
}

TEST(BackendComponent, Registration) {
    ComObject object = P.createImageProcess();
    ASSERT_NE(object, nullptr);
    P.releaseImageProcess(object);
    PosixSetComponentRegistered(0);
    EXPECT_EQ(P.createImageProcess(), nullptr);
    PosixSetComponentRegistered(1);
    int32_t value = 7;
    EXPECT_EQ(P.callImageProcess(nullptr, IMAGE_START, "a", "b", &value), kResultPointer);
    object = P.createImageProcess();
    EXPECT_EQ(P.callImageProcess(object, IMAGE_START, nullptr, "b", &value), kResultPointer);
    EXPECT_EQ(P.callImageProcess(object, IMAGE_APPEND, "a", nullptr, &value), kResultPointer);
    EXPECT_EQ(P.callImageProcess(object, IMAGE_APPEND, "a", "b", nullptr), kResultPointer);
    // An operation the component does not have, the slots of its two in the COM table among them.
    for (int unknown : {0, 3, 8, 9, -1})
        EXPECT_EQ(P.callImageProcess(object, ImageOperation(unknown), "a", "b", &value), kResultInvalidArgument)
            << unknown;
    EXPECT_EQ(value, 7);
    P.releaseImageProcess(object);
    EXPECT_EQ(P.comInitialize(), 1);
}

// The dialog model: what the procedure receives, and what a user can do.
std::vector<std::pair<uint32_t, uintptr_t>> received;
// Zero is a special case: Procedure then ends the dialog with 7 while it is still handling
// DIALOG_INIT.
int endOnCommand = -1;  // a command id that ends the dialog with 1
intptr_t Procedure(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Recorded before anything is acted on, so received holds the messages in their order of
    // arrival, including the one that ends the dialog.
    received.push_back({message, wParam});
    if (message == DIALOG_INIT) {
        EXPECT_EQ(lParam, 42);
        P.setCheck(dialog, 1003, 1);
        P.enableItem(dialog, 1006, 0);
        // The largest 32-bit value shows that the number is written as unsigned: a signed
        // conversion would put "-1" in the field.
        P.setItemUnsigned(dialog, 1006, 4294967295u);
        if (endOnCommand == 0) P.endDialog(dialog, 7);
    }
    if (message == DIALOG_COMMAND && static_cast<int>(wParam) == endOnCommand) P.endDialog(dialog, 1);
    if (message == DIALOG_COMMAND && wParam == 2) P.endDialog(dialog, 2);
    return 1;
}

// Acts as the user once DIALOG_INIT has been handled. Its clicks decide the list that
// ModelAndDriver expects, so a click added or moved here has to be matched there.
void Driver(DialogHandle dialog) {
    EXPECT_STREQ(PosixDialogGetText(dialog, 1006), "4294967295");
    EXPECT_EQ(PosixDialogIsEnabled(dialog, 1000), 0);
    EXPECT_EQ(PosixDialogIsEnabled(dialog, 1001), 0);
    PosixDialogClick(dialog, 1000);  // disabled: nothing
    EXPECT_EQ(P.getCheck(dialog, 1000), 0);
    // 1003 was checked during DIALOG_INIT. Clicking 1004 must clear it, as the two exclude each
    // other.
    PosixDialogClick(dialog, 1004);
    EXPECT_EQ(P.getCheck(dialog, 1003), 0);
    EXPECT_EQ(P.getCheck(dialog, 1004), 1);
    PosixDialogType(dialog, 1006, "123");  // as WM_SETTEXT: a disabled edit takes it
    EXPECT_STREQ(PosixDialogGetText(dialog, 1006), "123");
    PosixDialogType(dialog, 1008, "C:\\x.exe");
    // Once enabled, 1000 switches at each click, on and then off, and sends a command both times.
    P.enableItem(dialog, 1000, 1);
    PosixDialogClick(dialog, 1000);
    EXPECT_EQ(P.getCheck(dialog, 1000), 1);
    PosixDialogClick(dialog, 1000);
    EXPECT_EQ(P.getCheck(dialog, 1000), 0);
    char text[4];
    std::memset(text, 0x0C, sizeof text);
    // Four bytes hold three characters and the terminator, so "C:\x.exe" is cut to "C:\" and the
    // count leaves out the terminator.
    EXPECT_EQ(P.getItemText(dialog, 1008, text, sizeof text), 3u);
    EXPECT_STREQ(text, "C:\\");
    EXPECT_EQ(P.getItemText(dialog, 1008, text, 0), 0u);
    EXPECT_EQ(PosixDialogHasEnded(dialog), 0);
}

TEST(BackendDialog, ModelAndDriver) {
    // received and endOnCommand outlive a test, so each test sets them itself and does not depend
    // on the order of running.
    received.clear();
    endOnCommand = -1;
    PosixSetDialogDriver(Driver);
    // Driver returns with the dialog still open. A command 2 is then sent, and Procedure answers
    // it by ending the dialog with 2.
    EXPECT_EQ(P.runDialog(nullptr, &kSetupTemplate, nullptr, Procedure, 42), 2);  // left open: cancelled
    PosixSetDialogDriver(nullptr);
    // The click on the disabled 1000, the typed texts and the changes made through the platform
    // table send no command, so they are absent here.
    std::vector<std::pair<uint32_t, uintptr_t>> expected = {
        {DIALOG_INIT, 0}, {DIALOG_COMMAND, 1004}, {DIALOG_COMMAND, 1000}, {DIALOG_COMMAND, 1000}, {DIALOG_COMMAND, 2}};
    EXPECT_EQ(received, expected);
}

TEST(BackendDialog, EndedDuringInitAndUnknownTemplate) {
    received.clear();
    endOnCommand = 0;
    PosixSetDialogDriver(Driver);  // must not run
    EXPECT_EQ(P.runDialog(nullptr, &kSetupTemplate, nullptr, Procedure, 42), 7);
    PosixSetDialogDriver(nullptr);
    // One message means DIALOG_INIT alone: had Driver run, its clicks would have added commands.
    EXPECT_EQ(received.size(), 1u);
    const DialogTemplate empty = {"Other", nullptr, 0};  // no controls: cannot be created
    EXPECT_EQ(P.runDialog(nullptr, &empty, nullptr, Procedure, 42), -1);
    endOnCommand = -1;
}

// The field can only be read through the handle of a running dialog, so the checks take place
// while DIALOG_INIT is handled, and the dialog then ends itself with 1.
intptr_t Quiet(DialogHandle dialog, uint32_t message, uintptr_t, intptr_t) {
    if (message == DIALOG_INIT) {
        struct Case {
            const char* text;
            uint32_t value;
            int translated;
        };
        // As Wine reads the field (docs/portable-backend.md): digits up to the
        // first other character, a sign, negative values modulo 2^32.
        const Case cases[] = {{"", 0, 0},
                              {"0", 0, 1},
                              {"  42", 42, 1},
                              {"42 ", 42, 1},
                              {"-1", 4294967295u, 1},
                              {"+1", 1, 1},
                              {"12a", 12, 1},
                              {"4294967295", 4294967295u, 1},
                              {"4294967296", 0, 0},
                              {"99999999999999999999", 0, 0},
                              {"007", 7, 1}};
        // The flag is what tells a field holding "0" from an unreadable one, since both give the
        // value 0. 4294967295 is the largest number accepted; one more no longer fits in 32 bits
        // and counts as unreadable instead of wrapping to 0.
        for (const Case& c : cases) {
            P.setItemText(dialog, 1006, c.text);
            // Neither 0 nor 1, so a call that leaves the flag unset fails the check.
            int translated = 5;
            EXPECT_EQ(P.getItemUnsigned(dialog, 1006, &translated), c.value) << '"' << c.text << '"';
            EXPECT_EQ(translated, c.translated) << '"' << c.text << '"';
        }
        P.endDialog(dialog, 1);
    }
    return 1;
}

TEST(BackendDialog, UnsignedFieldRules) {
    // No driver is needed, as Quiet ends the dialog before a user could act. The result 1 also
    // proves that Quiet reached the end of its checks.
    EXPECT_EQ(P.runDialog(nullptr, &kSetupTemplate, nullptr, Quiet, 0), 1);
}

}  // namespace
