// Every file call of the component failing at each of its uses, and every transfer cut
// short, for every page kind of the corpus begun as a document and appended to one: the
// document is as it was, byte for byte, or whole with the new page, and nothing else is
// left in its folder or open.
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "component/multitiff.h"
#include "component/tiff_note.h"
#include "tests/unit/file_call_faults.h"
#include "tests/unit/test_files.h"
#include "tests/unit/tiff_builder.h"
#include "tests/unit/tiff_reader.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = fs::path(SALVENOR_SOURCE_DIR) / "tests" / "fixtures" / "corpus";

using testfiles::ReadBytes;
using testfiles::WriteBytes;

struct FileCall {
    const char* name;
    void (*arm)(int k);
    int* calls;
};
#define FILE_CALL(result, name, parameters, kind, failure) \
    {#name, &FailNthCall<&FileLayerCalls::name>, &CountdownEntry<&FileLayerCalls::name>::calls},
const FileCall kFileCalls[] = {FILE_LAYER_CALLS(FILE_CALL)};
#undef FILE_CALL
static_assert(sizeof kFileCalls / sizeof kFileCalls[0] == sizeof(FileLayerCalls) / sizeof(void*),
              "every file call is injected");

// How the document is there before the call: none of the component's (a file that the name
// held, which a new document replaces), or begun by the component in either byte order, or a
// plain TIFF of one page made elsewhere (no note: the append walks it).
enum class Before { EarlierFile, LittleDocument, BigDocument, PlainTiff };
struct Way {
    const char* name;
    Before before;
};
const Way kWays[] = {
    {"as first page", Before::EarlierFile},
    {"after a little-endian page", Before::LittleDocument},
    {"after a big-endian page", Before::BigDocument},
    {"after a page made elsewhere", Before::PlainTiff},
};

int OpenDescriptors() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++n;
        closedir(dir);
    }
    return n;
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Whole with the new page: the document's bytes, save that its note may be as it was or cut
// (a note that does not match costs the next append a walk, and nothing else).
bool WholeWithPage(const std::string& doc, const std::string& after) {
    if (doc.size() != after.size() || doc.size() < kNoteEnd) return doc == after;
    return doc.compare(0, 16, after, 0, 16) == 0 && doc.compare(kNoteEnd, std::string::npos, after, kNoteEnd) == 0;
}

class FileCallFaults : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testfiles::FreshTestFolder("file_call_faults");
        doc_ = (dir_ / "00000001.TIF").string();
        page_ = (dir_ / "page.tif").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The document as `way` has it before the call, and the page file.
    void Prepare(const Way& way, const std::string& page) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteBytes(page_, page);
        const std::string first =
            (kCorpus / (way.before == Before::BigDocument ? "be_gray8.tif" : "le_gray8.tif")).string();
        if (way.before == Before::EarlierFile || way.before == Before::PlainTiff) WriteBytes(doc_, ReadBytes(first));
        if (way.before == Before::LittleDocument || way.before == Before::BigDocument) {
            FileCallsRestored plain;
            g_fileCalls = kDefaultFileCalls;
            ASSERT_EQ(StartMultiTiff(doc_.c_str(), first.c_str()), kTiffOk);
        }
    }
    int32_t Call(const Way& way) {
        return way.before == Before::EarlierFile ? StartMultiTiff(doc_.c_str(), page_.c_str())
                                                 : AppendMultiTiff(doc_.c_str(), page_.c_str());
    }

    // What one faulty call left, against the document before it and after a call without a fault.
    std::vector<std::string> Problems(int32_t result, const std::string& before, const std::string& after, bool added,
                                      const std::set<std::string>& names, int descriptors) {
        std::vector<std::string> found;
        const std::string doc = ReadBytes(doc_);
        const bool whole = added && WholeWithPage(doc, after);
        if (result == kTiffOk && !whole) found.push_back("succeeded without the whole new page");
        if (result != kTiffOk && doc != before && !whole)
            found.push_back("failed and left a document neither as it was nor whole with the page (" +
                            std::to_string(before.size()) + " bytes before, " + std::to_string(doc.size()) + " now)");
        if (Names(dir_) != names) found.push_back("left a spare file behind");
        if (OpenDescriptors() != descriptors) found.push_back("left a file open");
        return found;
    }

    // Every call failing at each of its uses, then every transfer cut at each of its uses;
    // the problems found, each with the page kind, the way and the fault.
    void Sweep(const fs::path& kind, const Way& way, std::vector<std::string>& problems, int& runs) {
        const std::string page = ReadBytes(kind);
        Prepare(way, page);
        const std::string before = ReadBytes(doc_);
        const std::set<std::string> names = Names(dir_);
        const int descriptors = OpenDescriptors();
        FileCallsRestored restored;
        for (const FileCall& call : kFileCalls) call.arm(0);
        const bool added = Call(way) == kTiffOk;
        // A plain page is kept every way; were it refused, every faulty run would pass unchecked.
        if (kind.filename() == "le_gray8.tif") {
            EXPECT_TRUE(added) << way.name << ": the call without a fault";
        }
        const std::string after = ReadBytes(doc_);
        std::vector<int> uses;
        for (const FileCall& call : kFileCalls) uses.push_back(*call.calls);
        const std::string label = kind.filename().string() + " " + way.name + ", ";
        auto check = [&](const std::string& fault) {
            const int32_t result = Call(way);
            for (const std::string& p : Problems(result, before, after, added, names, descriptors))
                problems.push_back(label + fault + ": " + p);
            ++runs;
        };
        for (size_t c = 0; c < std::size(kFileCalls); ++c) {
            for (int k = 1; k <= uses[c]; ++k) {
                Prepare(way, page);
                g_fileCalls = kDefaultFileCalls;
                kFileCalls[c].arm(k);
                check(std::string(kFileCalls[c].name) + " failing at its use " + std::to_string(k));
            }
        }
        // Until the k-th transfer is past the last one that the call makes.
        for (CutTransfer how : {CutTransfer::Short, CutTransfer::Failed}) {
            for (int k = 1;; ++k) {
                Prepare(way, page);
                g_fileCalls = kDefaultFileCalls;
                TransferCut::Arm(k, how);
                check(std::string(how == CutTransfer::Short ? "a short" : "a failed") + " transfer at write " +
                      std::to_string(k));
                if (TransferCut::calls < k) break;
            }
        }
    }

    fs::path dir_;
    std::string doc_, page_;
};

std::vector<fs::path> PageKinds() {
    std::vector<fs::path> kinds;
    for (const auto& entry : fs::directory_iterator(kCorpus))
        if (entry.path().extension() == ".tif") kinds.push_back(entry.path());
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

TEST_F(FileCallFaults, EveryFileCallFailingAtEveryUseForEveryPageKind) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<fs::path> kinds = PageKinds();
    ASSERT_GE(kinds.size(), 40u);
    std::vector<std::string> problems;
    int runs = 0;
    for (const fs::path& kind : kinds)
        for (const Way& way : kWays) Sweep(kind, way, problems, runs);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d faulty calls over %zu page kinds in %.1f s, %zu problems\n", runs, kinds.size(), seconds,
                problems.size());
    for (size_t i = 0; i < problems.size() && i < 40; ++i) ADD_FAILURE() << problems[i];
}

// The document without its note's fields: a note that does not match costs the next append a
// walk, and nothing else.
std::string WithoutNote(std::string doc) {
    if (doc.size() >= kNoteEnd) std::fill(doc.begin() + 16, doc.begin() + kNoteEnd, '\0');
    return doc;
}

// What a kill may leave of an append: the document as it was, with bytes past its end at
// most, or whole with the new page.
bool AsItWasOrWhole(const std::string& doc, const std::string& before, const std::string& after) {
    const std::string d = WithoutNote(doc);
    return d == WithoutNote(after) ||
           (d.size() >= before.size() && d.compare(0, before.size(), WithoutNote(before)) == 0);
}

// A one-strip gray page two pixels wide of `strip` bytes (an even number).
std::string GrayPageFile(bool little, uint32_t strip) {
    tiffbuild::Builder b(little);
    const uint64_t data = b.Data(std::string(strip, '\x5a'));
    b.SetFirst(b.Directory(tiffbuild::GrayPage(2, strip / 2, 8, data, strip)));
    return b.Bytes();
}

// Where the link that an append rewrites lies: the last directory's, after its entries.
uint64_t LastLinkAt(const std::string& doc) {
    const std::vector<uint64_t> chain = tiffbuild::Chain(doc);
    tiffread::Directory d;
    if (chain.empty() || !tiffread::File(doc).ReadDirectory(chain.back(), d)) return 0;
    return d.offset + 2 + 12 * d.entries.size();
}

// Documents begun with a page whose size puts the last directory's link, as the page's data and
// values alone would place it, at each even offset about the end of a 4 KiB page of the file.
// Past 64 KiB, so that each half of a link to a page after it is not 0.
struct LinkRow {
    const char* name;
    bool little;
    uint32_t linkInPage;
};
const LinkRow kLinkRows[] = {
    {"little-endian, link at 4090 of a page", true, 4090}, {"little-endian, link at 4092 of a page", true, 4092},
    {"little-endian, link at 4094 of a page", true, 4094}, {"little-endian, link at a page's start", true, 4096},
    {"big-endian, link at 4090 of a page", false, 4090},   {"big-endian, link at 4092 of a page", false, 4092},
    {"big-endian, link at 4094 of a page", false, 4094},   {"big-endian, link at a page's start", false, 4096},
};

class KilledAppends : public FileCallFaults {
protected:
    static constexpr uint32_t kProbe = 70000;
    // The first page of the row's document: a probe finds where a page of 70,000 bytes puts the
    // link, and the page grows by what moves it to the row's offset.
    std::string FirstPage(const LinkRow& row) {
        FileCallsRestored plain;
        g_fileCalls = kDefaultFileCalls;
        WriteBytes(page_, GrayPageFile(row.little, kProbe));
        fs::remove(doc_);
        if (StartMultiTiff(doc_.c_str(), page_.c_str()) != kTiffOk) return "";
        const uint64_t probe = LastLinkAt(ReadBytes(doc_));
        return GrayPageFile(row.little, uint32_t(kProbe + (row.linkInPage + 4096 * 2 - probe % 4096) % 4096));
    }
    void Begin(const std::string& first) {
        FileCallsRestored plain;
        g_fileCalls = kDefaultFileCalls;
        WriteBytes(page_, first);
        fs::remove(doc_);
        ASSERT_EQ(StartMultiTiff(doc_.c_str(), page_.c_str()), kTiffOk);
    }
    // A kill in the middle of each transfer of an append of `kind` to the row's document.
    void Kills(const LinkRow& row, const fs::path& kind, std::vector<std::string>& problems, int& runs) {
        const std::string first = FirstPage(row);
        ASSERT_FALSE(first.empty());
        Begin(first);
        const std::string before = ReadBytes(doc_);
        const std::string page = ReadBytes(kind);
        WriteBytes(page_, page);
        FileCallsRestored restored;
        TransferKill::Arm(0);
        AppendMultiTiff(doc_.c_str(), page_.c_str());
        const std::string after = ReadBytes(doc_);
        const int transfers = TransferKill::calls;
        for (int k = 1; k <= transfers; ++k) {
            g_fileCalls = kDefaultFileCalls;
            Begin(first);
            WriteBytes(page_, page);
            TransferKill::Arm(k);
            AppendMultiTiff(doc_.c_str(), page_.c_str());
            g_fileCalls = kDefaultFileCalls;
            if (!AsItWasOrWhole(ReadBytes(doc_), before, after))
                problems.push_back(kind.filename().string() + " after a page with the " + row.name +
                                   ", killed in transfer " + std::to_string(k) + " of " + std::to_string(transfers) +
                                   ": the document is neither as it was nor whole with the page");
            ++runs;
        }
    }
};

TEST_F(KilledAppends, AKillInTheMiddleOfAnyTransferLeavesTheDocumentAsItWasOrWhole) {
    std::vector<std::string> problems;
    int runs = 0;
    // Pages of one strip, of tiles, with a chain of SubIFDs, and one large enough for the copy
    // inside the OS.
    const fs::path samples = fs::path(SALVENOR_SOURCE_DIR) / "samples";
    const fs::path kinds[] = {kCorpus / "le_gray8.tif", kCorpus / "be_gray8.tif", kCorpus / "le_lzw_tiles.tif",
                              kCorpus / "le_subifd_chain.tif", samples / "gray8_small.tif"};
    for (const LinkRow& row : kLinkRows)
        for (const fs::path& kind : kinds) Kills(row, kind, problems, runs);
    EXPECT_GT(runs, 2 * int(std::size(kLinkRows) * std::size(kinds)));
    std::printf("%d killed appends, %zu problems\n", runs, problems.size());
    for (size_t i = 0; i < problems.size() && i < 40; ++i) ADD_FAILURE() << problems[i];
}

}  // namespace
