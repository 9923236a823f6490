// The installer's list of installed files: its hash, its reading, and that the uninstaller's
// removal takes only the files that are still the ones installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/test_files.h"
#include "tools/install-files/manifest.h"
#include "tools/install-files/sha256.h"

namespace fs = std::filesystem;
using testfiles::FreshTestFolder;
using testfiles::ReadBytes;
using testfiles::WriteBytes;

namespace {

// Hashes the whole text in one Add. The list lines and the piecewise test take their expected
// hashes from here, so only the fixed digests in the next test check the result against values
// from outside the code.
std::string HashOf(const std::string& bytes) {
    Sha256 h;
    h.Add(bytes.data(), bytes.size());
    return h.Hex();
}

// Published test vectors, and lengths around the padding's block edges (55, 56, 64 bytes).
TEST(InstallFiles, Sha256KnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // Padding adds one marker byte and an eight-byte length. 55 bytes therefore fill one 64-byte
    // block exactly (55 + 1 + 8), the 56-byte text spills into a second block, and 64 bytes need a
    // second block made of padding alone.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(HashOf(c.input), c.digest) << c.input.size() << " bytes";
}

// Fed in pieces of any size, the digest is the same as fed whole.
TEST(InstallFiles, Sha256InPieces) {
    std::string bytes;
    // 7 is odd, so the low byte runs through all 256 values before it repeats. The 1000 bytes make
    // fifteen full blocks and a tail of 40.
    for (int i = 0; i < 1000; ++i) bytes += char(i * 7);
    // The sizes fall just short of, on and just past a 64-byte block, so partial blocks have to be
    // carried from one Add to the next.
    for (size_t piece : {1u, 3u, 63u, 64u, 65u, 999u}) {
        Sha256 h;
        // The last piece is cut to what is left: with 999 the calls add 999 bytes and then 1.
        for (size_t at = 0; at < bytes.size(); at += piece)
            h.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(h.Hex(), HashOf(bytes)) << "pieces of " << piece;
    }
}

// Builds one list line: the hash, two blanks, the path with backslashes, CR LF. `bytes` is the
// content as installed, so a test makes a file count as changed by writing something else to disk.
std::string Line(const std::string& bytes, const std::string& path) {
    return HashOf(bytes) + "  " + path + "\r\n";
}

TEST(InstallFiles, ListRefusedWhole) {
    const fs::path dir = FreshTestFolder("install_files");
    const std::string good = Line("x", "salvenor\\README.md");
    // Apart from the two hash cases, each bad line carries a well-formed hash of 64 digits, so the
    // separator or the path is what gets it refused. "a\..\..\host.dll" goes down one folder and
    // up two, ending outside the root; "a/../b.txt" would stay inside and is refused all the same.
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"one blank", std::string(64, '0') + " a.txt\n"},
        {"upper-case hash", std::string(64, 'A') + "  a.txt\n"},
        {"short hash", std::string(63, '0') + "  a.txt\n"},
        {"no path", std::string(64, '0') + "  \n"},
        {"parent", std::string(64, '0') + "  ..\\host.dll\n"},
        {"parent inside", std::string(64, '0') + "  a\\..\\..\\host.dll\n"},
        {"dot", std::string(64, '0') + "  .\\a.txt\n"},
        {"absolute", std::string(64, '0') + "  \\windows\\a.txt\n"},
        {"drive", std::string(64, '0') + "  C:\\a.txt\n"},
        {"slash", std::string(64, '0') + "  a/../b.txt\n"},
        {"double separator", std::string(64, '0') + "  a\\\\b.txt\n"},
        {"trailing separator", std::string(64, '0') + "  a\\\n"},
        {"not ASCII", std::string(64, '0') + "  caf\xc3\xa9.txt\n"},
    };
    for (const auto& c : cases) {
        // A bad line anywhere refuses the good ones too.
        WriteBytes(dir / "list", good + c.text);
        std::vector<ManifestEntry> entries;
        std::string error;
        const bool read = ReadManifest((dir / "list").string(), entries, error);
        // With nothing appended the list is just the good line and must be read. This shows that
        // the refusals of the other cases come from their second line.
        if (std::string(c.why) == "empty") {
            EXPECT_TRUE(read) << c.why;
            continue;
        }
        EXPECT_FALSE(read) << c.why;
        EXPECT_NE(error.find("line 2"), std::string::npos) << c.why << ": " << error;
    }
    // A list with no lines at all is refused, and with a different message from a file that cannot
    // be opened.
    WriteBytes(dir / "list", "");
    std::vector<ManifestEntry> entries;
    std::string error;
    EXPECT_FALSE(ReadManifest((dir / "list").string(), entries, error));
    EXPECT_NE(error.find("lists no file"), std::string::npos) << error;
    EXPECT_FALSE(ReadManifest((dir / "missing").string(), entries, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// Selects which of the three manifest operations RunOn calls; all take the same root, entries and
// report stream.
enum class Run { Check, Remove, Unchanged };

// Reads a list and runs `run` on `root`, with the report in `report`.
ManifestResult RunOn(const fs::path& root, const std::string& list, Run run, std::string& report) {
    // The list and the report lie beside `root`, not in it, so they neither take a name there nor
    // keep a folder from being emptied. `root` must therefore be a subfolder of the test's own
    // folder.
    const fs::path listFile = root.parent_path() / "list";
    WriteBytes(listFile, list);
    std::vector<ManifestEntry> entries;
    std::string error;
    // A refused list ends the run before the root is touched and leaves `report` as it was. No
    // caller expects this result, so a mistake in a test's list shows up as a failure.
    if (!ReadManifest(listFile.string(), entries, error)) return kManifestRefused;
    const fs::path reportFile = root.parent_path() / "report";
    // Opening with "wb" empties the file, so a second run's report holds only its own lines.
    std::FILE* out = std::fopen(reportFile.c_str(), "wb");
    const ManifestResult r = run == Run::Remove      ? RemoveUnchanged(root.string(), entries, out)
                             : run == Run::Unchanged ? CheckUnchanged(root.string(), entries, out)
                                                     : CheckNamesFree(root.string(), entries, out);
    // Closing flushes the buffered lines; read any earlier, the report could come back short.
    std::fclose(out);
    report = ReadBytes(reportFile);
    return r;
}

TEST(InstallFiles, CheckReportsEveryTakenName) {
    const fs::path root = FreshTestFolder("install_files") / "host";
    fs::create_directories(root / "salvenor");
    WriteBytes(root / "README.md", "the host's own");
    // Neither file has the content its list line was hashed from: the check goes by name alone,
    // whatever the file holds.
    WriteBytes(root / "salvenor.dll", "an older copy put there by hand");
    const std::string list = Line("a", "salvenor.dll") + Line("b", "imageprocess.dll") + Line("c", "README.md") +
                             Line("d", "salvenor\\docs\\install.md");
    std::string report;
    EXPECT_EQ(RunOn(root, list, Run::Check, report), kManifestKept);
    EXPECT_NE(report.find((root / "salvenor.dll").string() + ": already there"), std::string::npos) << report;
    EXPECT_NE(report.find((root / "README.md").string() + ": already there"), std::string::npos) << report;
    EXPECT_EQ(report.find("imageprocess.dll"), std::string::npos) << report;
    EXPECT_EQ(ReadBytes(root / "README.md"), "the host's own");

    fs::remove(root / "README.md");
    fs::remove(root / "salvenor.dll");
    // The folder salvenor still exists here, though a listed path runs through it. Only the listed
    // file names have to be free, not the folders above them.
    EXPECT_EQ(RunOn(root, list, Run::Check, report), kManifestDone);
    EXPECT_EQ(report, "");
}

TEST(InstallFiles, RemoveTakesOnlyUnchangedFiles) {
    // The files cover each outcome: two listed and unchanged, one listed but edited, one listed
    // but absent (imageprocess.dll), and two that are not listed at all.
    const fs::path root = FreshTestFolder("install_files") / "host";
    fs::create_directories(root / "salvenor" / "docs");
    fs::create_directories(root / "salvenor" / "tools" / "smoke");
    WriteBytes(root / "salvenor.dll", "plug-in");
    WriteBytes(root / "host.dll", "the host's own");
    WriteBytes(root / "salvenor" / "docs" / "install.md", "edited by the integrator");
    WriteBytes(root / "salvenor" / "tools" / "smoke" / "smoke.cmd", "smoke");
    WriteBytes(root / "salvenor" / "tools" / "notes.txt", "the integrator's own, beside ours");
    const std::string list = Line("plug-in", "salvenor.dll") + Line("component", "imageprocess.dll") +
                             Line("guide", "salvenor\\docs\\install.md") +
                             Line("smoke", "salvenor\\tools\\smoke\\smoke.cmd");
    std::string report;
    EXPECT_EQ(RunOn(root, list, Run::Remove, report), kManifestKept);
    EXPECT_FALSE(fs::exists(root / "salvenor.dll"));
    // Only smoke goes at this point: tools still holds notes.txt, and docs holds the edited guide.
    EXPECT_FALSE(fs::exists(root / "salvenor" / "tools" / "smoke")) << "an emptied folder is removed";
    EXPECT_EQ(ReadBytes(root / "salvenor" / "docs" / "install.md"), "edited by the integrator");
    EXPECT_EQ(ReadBytes(root / "salvenor" / "tools" / "notes.txt"), "the integrator's own, beside ours");
    EXPECT_EQ(ReadBytes(root / "host.dll"), "the host's own");
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_NE(report.find("install.md: changed since it was installed, kept"), std::string::npos) << report;
    EXPECT_NE(report.find("salvenor.dll: removed"), std::string::npos) << report;
    EXPECT_EQ(report.find("imageprocess.dll"), std::string::npos) << "a file gone already is no news: " << report;

    // Run again once the changed file is gone too: done, and the folders are all removed.
    fs::remove(root / "salvenor" / "docs" / "install.md");
    fs::remove(root / "salvenor" / "tools" / "notes.txt");
    // This run finds no listed file left to delete, yet docs, tools and salvenor must go. Clearing
    // folders therefore cannot depend on having removed a file in the same run.
    EXPECT_EQ(RunOn(root, list, Run::Remove, report), kManifestDone);
    EXPECT_FALSE(fs::exists(root / "salvenor"));
    EXPECT_TRUE(fs::exists(root / "host.dll"));
}

// A listed name that cannot be read as a file (here a folder of the same name) is kept and
// makes the removal fail, so the uninstaller keeps its entry for another run.
TEST(InstallFiles, RemoveReportsWhatItCannotRead) {
    const fs::path root = FreshTestFolder("install_files") / "host";
    fs::create_directories(root / "tools" / "export-check.exe");
    WriteBytes(root / "tools" / "export-check.exe" / "inside", "someone's");
    WriteBytes(root / "salvenor.dll", "plug-in");
    std::string report;
    // The unreadable name is listed first, so the removal of salvenor.dll shows that the run
    // carries on after a failure, and the result still reports that failure.
    EXPECT_EQ(RunOn(root, Line("x", "tools\\export-check.exe") + Line("plug-in", "salvenor.dll"), Run::Remove, report),
              kManifestFailed);
    EXPECT_NE(report.find("export-check.exe: cannot be read, kept"), std::string::npos) << report;
    EXPECT_TRUE(fs::exists(root / "tools" / "export-check.exe" / "inside"));
    EXPECT_FALSE(fs::exists(root / "salvenor.dll")) << "the others are removed all the same";
}

// Before an upgrade removes anything, the installed files are checked: one changed or
// unreadable file is told, and nothing in the folder is touched whatever the answer.
TEST(InstallFiles, UnchangedTellsBeforeAnythingGoes) {
    const struct {
        const char* what;
        const char* guide;  // the installed guide's content now; nullptr: deleted; "/": a folder
        ManifestResult result;
        const char* told;  // in the report, or nullptr for an empty one
    } cases[] = {
        {"all as installed", "guide", kManifestDone, nullptr},
        {"one deleted by hand", nullptr, kManifestDone, nullptr},
        {"one edited", "guide, with the integrator's notes", kManifestKept,
         "install.md: changed since it was installed\n"},
        {"one unreadable", "/", kManifestFailed, "install.md: cannot be read\n"},
    };
    // Each case needs the previous guide gone: the second writes none, and the last makes a folder
    // where the third wrote a file.
    for (const auto& c : cases) {
        const fs::path root = FreshTestFolder("install_files") / "host";
        fs::create_directories(root / "salvenor" / "docs");
        WriteBytes(root / "salvenor.dll", "plug-in");
        const fs::path guide = root / "salvenor" / "docs" / "install.md";
        // The null test has to come first, because a std::string cannot be built from a null
        // pointer.
        if (c.guide != nullptr && std::string(c.guide) == "/") fs::create_directories(guide);
        else if (c.guide != nullptr)
            WriteBytes(guide, c.guide);
        std::string report;
        // The guide's hash is that of the text "guide", so only the first case has a matching file
        // on disk.
        const std::string list = Line("plug-in", "salvenor.dll") + Line("guide", "salvenor\\docs\\install.md");
        EXPECT_EQ(RunOn(root, list, Run::Unchanged, report), c.result) << c.what;
        // A file deleted by hand counts as unchanged: the result is kManifestDone and the report
        // stays empty.
        if (c.told == nullptr) EXPECT_EQ(report, "") << c.what;
        else
            EXPECT_NE(report.find(c.told), std::string::npos) << c.what << ": " << report;
        // An unchanged file is not mentioned, even when another one is reported.
        EXPECT_EQ(report.find("salvenor.dll"), std::string::npos) << c.what << ": " << report;
        EXPECT_EQ(ReadBytes(root / "salvenor.dll"), "plug-in") << c.what;
        // The deleted guide and the one that is a folder have no content to compare.
        if (c.guide != nullptr && std::string(c.guide) != "/") {
            EXPECT_EQ(ReadBytes(guide), c.guide) << c.what;
        }
    }
}

}  // namespace
