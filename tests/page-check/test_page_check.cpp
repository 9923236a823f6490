// page-check over a table of pages: what it prints for each of the three ways a page goes
// into a document, what it says is left out, and its exit code; each verdict held against
// what a start and an append with the same page give, so that the tool and the component
// cannot disagree.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "component/multitiff.h"
#include "tests/unit/test_files.h"
#include "tests/unit/tiff_builder.h"

namespace fs = std::filesystem;
using namespace tiffbuild;

namespace {

// The source folder is a compile-time macro, so the fixtures are found whatever the working
// directory is.
const fs::path kFixtures = fs::path(SALVENOR_SOURCE_DIR) / "tests" / "fixtures";

// Bytes that climb by 7 from a start set by the seed: seed 1 gives 13, 20, 27, seed 2 starts at
// 26. Different seeds keep the strips of one file distinguishable.
std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + seed * 13) & 0xFF);
    return s;
}

// A page of 8 x 8 8-bit gray samples in one strip, its entries edited by `edit` before the
// directory is written, its bytes by `patch` after.
using Edit = std::function<void(Builder&, std::vector<Value>&)>;
using Patch = std::function<void(Builder&, uint64_t ifd)>;
// The strip is stored first because the directory needs its offset, and the patch runs last so
// that it can overwrite anything, the link to the first directory included. Edits address entries
// by position: 0 is tag 256, 2 is 258, 3 is 259, 5 is 273, 7 is 278 and 8 is 279, so erasing one
// shifts those behind it.
std::string GrayWith(Edit edit, Patch patch = {}, bool big = false, bool little = true) {
    Builder b(little, big);
    std::vector<Value> v = GrayPage(8, 8, 8, b.Data(Pattern(64, 1)), 64);
    if (edit) edit(b, v);
    const uint64_t ifd = b.Directory(v);
    b.SetFirst(ifd);
    if (patch) patch(b, ifd);
    return b.Bytes();
}

// The 4-byte field of `tag` in the directory at `ifd` set to `value`; `count` sets the count.
Patch SetField(uint16_t tag, uint64_t value, bool count = false) {
    // In a classic entry the 4-byte count sits just before the 4-byte value field, hence the step
    // back by 4. A BigTIFF entry has 8-byte fields, so this fits classic pages only. The arguments
    // are captured by copy because the patch runs after this function has returned.
    return [=](Builder& b, uint64_t ifd) { b.Patch(b.FieldOf(ifd, tag) - (count ? 4 : 0), value, 4); };
}

// The new entries go behind the page's own, which leaves the positions that other edits rely on
// unchanged.
Edit Add(std::vector<Value> extra) {
    return [=](Builder&, std::vector<Value>& v) { v.insert(v.end(), extra.begin(), extra.end()); };
}

// SubIFDs nested `depth` levels below the page.
Edit Nested(int depth) {
    // Built from the innermost directory outwards, since each one must hold the offset of the one
    // below it. The deepest has no pointer, and the page gets the offset of level 1. All levels
    // share one strip of 16 bytes, enough for 4 x 4 samples of 8 bits.
    return [=](Builder& b, std::vector<Value>& v) {
        const uint64_t strip = b.Data(Pattern(16, 2));
        uint64_t inner = 0;
        for (int level = depth; level >= 1; --level) {
            std::vector<Value> sub = GrayPage(4, 4, 8, strip, 16);
            if (inner) sub.push_back(Typed(330, 13, {inner}));
            inner = b.Directory(sub);
        }
        v.push_back(Typed(330, 13, {inner}));
    };
}

// What the component does with the page one way: 0 kept, else the result, check and tag.
struct Verdict {
    // The defaults describe a kept page, so a default-made verdict needs no arguments; the check
    // and tag carry meaning only for a refusal.
    int32_t result = kTiffOk;
    TiffCheck check = TiffCheck::None;
    uint16_t tag = 0;
};
const Verdict kKept;

// One row: how to make the page, what is expected of it, and what the report adds. The page is a
// function, so its bytes, 16 MiB in one row, are built only when the loop reaches the row.
struct Case {
    const char* what;
    std::function<std::string()> page;  // empty: no file at all
    // Expected when the page starts a document, is appended to a little-endian one, and is
    // appended to a big-endian one.
    Verdict first, little, big;
    std::vector<std::string> leftOut;  // the report's lines after "  left out: "
};

// Tag 0 stands for a refusal that is not about one tag; the printed line then names none.
Verdict Refusal(int32_t result, TiffCheck check, uint16_t tag = 0) {
    return {result, check, tag};
}

std::vector<Case> Cases() {
    // 1 GiB: past the end of every file built in this table, yet small enough for a 32-bit offset
    // field. The rows capture it by value because they run after this function has returned.
    const uint64_t far = uint64_t(1) << 30;
    const Verdict blocks = Refusal(kTiffPageInvalid, TiffCheck::BlockOutside, 273);
    return {
        {"an 8-bit gray page", [] { return GrayWith({}); }, kKept, kKept, kKept, {}},
        {"16-bit samples, turned for a big-endian document",
         [] { return GrayWith([](Builder&, std::vector<Value>& v) { v[2] = Short(258, {16}); }); },
         kKept,
         kKept,
         kKept,
         {}},
        {"an XMP packet past the end of the file",
         [] { return GrayWith(Add({Bytes(700, 1, std::string(40, 'x'))}), SetField(700, 4000, true)); },
         kKept,
         kKept,
         kKept,
         {"tag 700, its value lies past the end of the file"}},
        {"a SubIFD whose strip lies past the end",
         [far] {
             // The SubIFD itself can be read and only its strip is out of reach, so the report
             // names the pointer, tag 330, and gives tag 273 as the cause. The page's own image is
             // intact and is kept.
             return GrayWith([far](Builder& b, std::vector<Value>& v) {
                 v.push_back(Typed(330, 13, {b.Directory(GrayPage(4, 4, 8, far, 16))}));
             });
         },
         kKept,
         kKept,
         kKept,
         {"tag 330, a pointer to a directory that cannot be read (image data past the end, tag 273)"}},
        {"a chain of SubIFDs whose link cannot be followed",
         [far] {
             return GrayWith([far](Builder& b, std::vector<Value>& v) {
                 // Here the SubIFD and its strip are sound, and the bad offset is its link to a
                 // next directory. That separates a broken chain from a broken first pointer,
                 // which is reported in other words.
                 const uint64_t strip = b.Data(Pattern(16, 3));
                 v.push_back(Typed(330, 13, {b.Directory(GrayPage(4, 4, 8, strip, 16), far)}));
             });
         },
         kKept,
         kKept,
         kKept,
         {"tag 330, the link of its chain to a directory that cannot be read (directory outside the file)"}},
        {"a tag of a type that TIFF does not define",
         [] { return GrayWith(Add({Bytes(65000, 99, "abcd")})); },
         kKept,
         kKept,
         kKept,
         {"tag 65000, of a field type that TIFF does not define"}},
        {"a tag twice",
         [] {
             // The explicit length of 4 puts the terminating NUL into the ASCII value.
             return GrayWith(Add({Bytes(305, 2, std::string("one\0", 4)), Bytes(305, 2, std::string("two\0", 4))}));
         },
         kKept,
         kKept,
         kKept,
         {"tag 305, a second copy of the tag in one directory"}},
        {"free-space lists",
         [] {
             return GrayWith(Add({Long(288, {8}), Long(289, {4})}));
         },
         kKept,
         kKept,
         kKept,
         {"tag 288, the free space of the page file", "tag 289, the free space of the page file"}},
        {"a JPEG interchange stream outside the file",
         [far] { return GrayWith(Add({Long(513, {far})})); },
         kKept,
         kKept,
         kKept,
         {"tag 513, a JPEG interchange stream outside the file"}},
        {"a file of two pages",
         [] {
             // The second page is written first because the first page's directory has to hold its
             // offset as the link.
             Builder b(true);
             const uint64_t second = b.Directory(GrayPage(8, 8, 8, b.Data(Pattern(64, 4)), 64));
             b.SetFirst(b.Directory(GrayPage(8, 8, 8, b.Data(Pattern(64, 5)), 64), second));
             return b.Bytes();
         },
         kKept,
         kKept,
         kKept,
         {"the file's later pages (a document takes the first page of a file)"}},
        {"no file",
         {},
         Refusal(kTiffPageUnreadable, TiffCheck::PageOpen),
         Refusal(kTiffPageUnreadable, TiffCheck::PageOpen),
         Refusal(kTiffPageUnreadable, TiffCheck::PageOpen),
         {}},
        {"not a TIFF",
         [] { return std::string("a text file, not an image"); },
         Refusal(kTiffPageInvalid, TiffCheck::Header),
         Refusal(kTiffPageInvalid, TiffCheck::Header),
         Refusal(kTiffPageInvalid, TiffCheck::Header),
         {}},
        {"a first directory past the end",
         [] { return GrayWith({}, [](Builder& b, uint64_t) { b.SetFirst(uint64_t(1) << 30); }); },
         Refusal(kTiffPageInvalid, TiffCheck::DirectoryPlace),
         Refusal(kTiffPageInvalid, TiffCheck::DirectoryPlace),
         Refusal(kTiffPageInvalid, TiffCheck::DirectoryPlace),
         {}},
        {"a BigTIFF directory of 65,536 entries",
         [] {
             return GrayWith(
                 [](Builder&, std::vector<Value>& v) {
                     // A classic directory counts its entries in two bytes, at most 65,535, so
                     // 65,536 of them need BigTIFF. The tag wraps to 0 after 65,535 and then
                     // repeats some of the page's own tags, which does not matter: the expected
                     // refusal is about the number of entries.
                     for (uint32_t tag = 1000; v.size() < 65536; ++tag) v.push_back(Short(uint16_t(tag), {0}));
                 },
                 {}, true);
         },
         Refusal(kTiffPageUnsupported, TiffCheck::EntryCount),
         Refusal(kTiffPageUnsupported, TiffCheck::EntryCount),
         Refusal(kTiffPageUnsupported, TiffCheck::EntryCount),
         {}},
        {"more than 16 MiB of values",
         [] { return GrayWith(Add({Bytes(37510, 7, std::string(16u << 20, 'm'))})); },
         Refusal(kTiffPageInvalid, TiffCheck::Metadata, 37510),
         Refusal(kTiffPageInvalid, TiffCheck::Metadata, 37510),
         Refusal(kTiffPageInvalid, TiffCheck::Metadata, 37510),
         {}},
        {"a BigTIFF LONG8 past 32 bits",
         [] { return GrayWith(Add({Typed(65000, 16, {uint64_t(1) << 32})}), {}, true); },
         Refusal(kTiffPageUnsupported, TiffCheck::WideValue, 65000),
         Refusal(kTiffPageUnsupported, TiffCheck::WideValue, 65000),
         Refusal(kTiffPageUnsupported, TiffCheck::WideValue, 65000),
         {}},
        {"strip byte counts past the end",
         [] {
             return GrayWith(
                 [](Builder& b, std::vector<Value>& v) {
                     // Two strips of 4 rows, 32 bytes each. Two LONG counts take 8 bytes and do
                     // not fit in the entry, so its field holds an offset; raising the count to
                     // 4000 then claims 16,000 bytes, well past the end of the file.
                     v[5] = Long(273, {b.Data(Pattern(32, 6)), b.Data(Pattern(32, 7))});
                     v[7] = Short(278, {4});
                     v[8] = Long(279, {32, 32});
                 },
                 SetField(279, 4000, true));
         },
         Refusal(kTiffPageInvalid, TiffCheck::ValueOutside, 279),
         Refusal(kTiffPageInvalid, TiffCheck::ValueOutside, 279),
         Refusal(kTiffPageInvalid, TiffCheck::ValueOutside, 279),
         {}},
        {"an EXIF pointer to the page itself",
         [] {
             // The 8 only holds the place: the page's own offset is known once its directory has
             // been written, and the patch then puts it in.
             return GrayWith(Add({Long(34665, {8})}), [](Builder& b, uint64_t ifd) { SetField(34665, ifd)(b, ifd); });
         },
         Refusal(kTiffPageInvalid, TiffCheck::Loop, 34665),
         Refusal(kTiffPageInvalid, TiffCheck::Loop, 34665),
         Refusal(kTiffPageInvalid, TiffCheck::Loop, 34665),
         {}},
        {"SubIFDs nested 33 levels",
         [] { return GrayWith(Nested(33)); },
         Refusal(kTiffPageUnsupported, TiffCheck::Depth, 330),
         Refusal(kTiffPageUnsupported, TiffCheck::Depth, 330),
         Refusal(kTiffPageUnsupported, TiffCheck::Depth, 330),
         {}},
        {"65,536 SubIFD pointers, none readable",
         [far] {
             // Pointers 2 apart, so all differ and none can be taken for a directory met before.
             // The last is 1 GiB + 131,070, still within 32 bits.
             std::vector<uint64_t> subs;
             for (uint64_t i = 0; i < 65536; ++i) subs.push_back(far + 2 * i);
             return GrayWith(Add({Typed(330, 13, subs)}));
         },
         Refusal(kTiffPageUnsupported, TiffCheck::DirectoryCount, 330),
         Refusal(kTiffPageUnsupported, TiffCheck::DirectoryCount, 330),
         Refusal(kTiffPageUnsupported, TiffCheck::DirectoryCount, 330),
         {}},
        {"no strips or tiles",
         [] { return GrayWith([](Builder&, std::vector<Value>& v) { v.erase(v.begin() + 5); }); },
         Refusal(kTiffPageInvalid, TiffCheck::ImageBlocks),
         Refusal(kTiffPageInvalid, TiffCheck::ImageBlocks),
         Refusal(kTiffPageInvalid, TiffCheck::ImageBlocks),
         {}},
        {"two byte counts for one strip",
         [] { return GrayWith([](Builder&, std::vector<Value>& v) {
                  // The two counts add up to the strip's 64 bytes, so only their number, against
                  // one offset, is wrong.
                  v[8] = Long(279, {32, 32});
              }); },
         Refusal(kTiffPageInvalid, TiffCheck::ByteCounts, 279),
         Refusal(kTiffPageInvalid, TiffCheck::ByteCounts, 279),
         Refusal(kTiffPageInvalid, TiffCheck::ByteCounts, 279),
         {}},
        {"LZW without byte counts",
         [] {
             // Compression 5 is LZW. The length of a compressed strip does not follow from the
             // page's dimensions, so it cannot be worked out when the counts are missing.
             return GrayWith([](Builder&, std::vector<Value>& v) {
                 v[3] = Short(259, {5});
                 v.erase(v.begin() + 8);
             });
         },
         Refusal(kTiffPageUnsupported, TiffCheck::NoByteCounts, 279),
         Refusal(kTiffPageUnsupported, TiffCheck::NoByteCounts, 279),
         Refusal(kTiffPageUnsupported, TiffCheck::NoByteCounts, 279),
         {}},
        {"a strip past the end", [far] { return GrayWith({}, SetField(273, far)); }, blocks, blocks, blocks, {}},
        {"16-bit LZW samples",
         [] {
             // A little-endian page: only the big-endian document needs its 16-bit samples turned,
             // and that is refused for LZW data, while the uncompressed 16-bit page above is kept
             // in all three ways.
             return GrayWith([](Builder&, std::vector<Value>& v) {
                 v[2] = Short(258, {16});
                 v[3] = Short(259, {5});
             });
         },
         kKept,
         kKept,
         Refusal(kTiffPageUnsupported, TiffCheck::Turn, 258),
         {}},
        {"16-bit LZW samples, big-endian",
         [] {
             // The mirror of the row before: the last argument writes the page big-endian, so the
             // little-endian document is now the one that refuses.
             return GrayWith(
                 [](Builder&, std::vector<Value>& v) {
                     v[2] = Short(258, {16});
                     v[3] = Short(259, {5});
                 },
                 {}, false, false);
         },
         kKept,
         Refusal(kTiffPageUnsupported, TiffCheck::Turn, 258),
         kKept,
         {}},
        {"a JPEG table past the end",
         [far] { return GrayWith(Add({Long(520, {far})})); },
         Refusal(kTiffPageInvalid, TiffCheck::JpegTable, 520),
         Refusal(kTiffPageInvalid, TiffCheck::JpegTable, 520),
         Refusal(kTiffPageInvalid, TiffCheck::JpegTable, 520),
         {}},
        {"no ImageWidth",
         [] { return GrayWith([](Builder&, std::vector<Value>& v) { v.erase(v.begin()); }); },
         Refusal(kTiffPageInvalid, TiffCheck::Dimensions, 256),
         Refusal(kTiffPageInvalid, TiffCheck::Dimensions, 256),
         Refusal(kTiffPageInvalid, TiffCheck::Dimensions, 256),
         {}},
    };
}

// The line that page-check prints for one way of taking a page.
std::string VerdictLine(const char* as, const Verdict& v) {
    // Must match the tool's text to the byte, since the whole output is compared. A refusal prints
    // the result's number, then the check's name in parentheses, followed by the tag when there is
    // one, as in ", tag 273".
    std::string line = std::string("  ") + as + ": ";
    if (v.result == kTiffOk) return line + "kept\n";
    line += "refused, " + std::to_string(v.result) + " (" + TiffCheckName(v.check);
    if (v.tag) line += ", tag " + std::to_string(v.tag);
    return line + ")\n";
}

// An exit of -1 means that the tool could not be started or did not end normally; no row expects
// it, so either case fails the test.
struct ToolRun {
    int exit = -1;
    std::string out;
};

ToolRun RunPageCheck(const std::vector<std::string>& pages) {
    // The quotes keep a path with spaces together as one argument of the shell.
    std::string command = PAGE_CHECK;
    for (const std::string& p : pages) command += " '" + p + "'";
    ToolRun run;
    // Error output is merged into the same pipe, so the usage text can be checked wherever the
    // tool prints it.
    FILE* f = popen((command + " 2>&1").c_str(), "r");
    if (!f) return run;
    char chunk[4096];
    // The pipe is read to its end before it is closed, so a long report cannot block the tool or
    // be cut short.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) run.out.append(chunk, n);
    const int status = pclose(f);
    // The status is in wait form, where an exit code of 1 usually reads as 256, so it has to be
    // unpacked before it is compared.
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// For a kept page the result alone decides; a refusal must also agree in its check and tag, so
// that being refused for another reason counts as a difference.
bool SameVerdict(const TiffOutcome& o, const Verdict& v) {
    return o.result == v.result && (v.result == kTiffOk || (o.check == v.check && o.tag == v.tag));
}

// Each test gets a fresh folder, so no document or page is left over from another test.
class PageCheck : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testfiles::FreshTestFolder("page_check"); }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Each row is tried twice: the tool's printed verdicts are compared with the table, then the
// component does the real start and both appends and is held to the same verdicts. Row checks do
// not stop the loop, and each failure names its row.
TEST_F(PageCheck, SaysHowEachPageIsTakenAsTheComponentTakesIt) {
    const std::string doc = (dir_ / "00000001.TIF").string();
    for (const Case& c : Cases()) {
        const std::string page = (dir_ / "page.tif").string();
        // The row without a file writes nothing, so the page of the row before must be gone.
        fs::remove(page);
        if (c.page) testfiles::WriteBytes(page, c.page());
        const ToolRun run = RunPageCheck({page});
        std::string expected = "page-check: " + page + "\n" + VerdictLine("as the first page", c.first) +
                               VerdictLine("as a later page of a little-endian document", c.little) +
                               VerdictLine("as a later page of a big-endian document", c.big);
        for (const std::string& l : c.leftOut) expected += "  left out: " + l + "\n";
        EXPECT_EQ(run.out, expected) << c.what;
        // One refusal among the three ways is enough for exit code 1: the 16-bit LZW page is kept
        // twice and refused once, so it exits with 1.
        const bool kept = c.first.result == kTiffOk && c.little.result == kTiffOk && c.big.result == kTiffOk;
        EXPECT_EQ(run.exit, kept ? 0 : 1) << c.what;
        // And the component, asked to do it, does what the tool said.
        fs::remove(doc);
        EXPECT_TRUE(SameVerdict(StartMultiTiffWithReason(doc.c_str(), page.c_str()), c.first)) << c.what;
        // The byte order of the fixture that starts the document decides which expected verdict
        // applies.
        const std::pair<const char*, Verdict> laters[] = {{"good_le.tif", c.little}, {"big_endian.tif", c.big}};
        for (const auto& [first, verdict] : laters) {
            // The document is started anew before each append, so neither the start above nor the
            // other append affects the verdict. If this fails the append would prove nothing, so
            // the test stops here.
            ASSERT_EQ(StartMultiTiff(doc.c_str(), (kFixtures / first).string().c_str()), kTiffOk);
            const TiffOutcome appended = AppendMultiTiffWithReason(doc.c_str(), page.c_str());
            EXPECT_TRUE(SameVerdict(appended, verdict))
                << c.what << " after " << first << ": " << appended.result << " " << TiffCheckName(appended.check);
        }
    }
}

// A page too large for any document: the check that refuses it comes from the layout.
TEST_F(PageCheck, APageOfMoreThan2GiBIsRefusedAsTooLarge) {
    // The strip starts at 4096, leaving room for the header and directory, and 4096 + 0x7FFFF000
    // is 0x80000000, exactly 2 GiB. The count also covers the 32768 x 65535 = 2,147,450,880 bytes
    // of samples.
    Builder b(true);
    const uint64_t strip = 4096, count = 0x7FFFF000u;
    b.SetFirst(b.Directory(GrayPage(32768, 65535, 8, strip, count)));
    const std::string page = (dir_ / "large.tif").string();
    testfiles::WriteBytes(page, b.Bytes());
    // The file must reach the strip's end, or the page would be refused for image data outside the
    // file and not for its size.
    fs::resize_file(page, strip + count);  // sparse: the strip's bytes are never written
    const ToolRun run = RunPageCheck({page});
    const Verdict large = Refusal(kTiffTooLarge, TiffCheck::DocumentSize);
    EXPECT_EQ(run.out, "page-check: " + page + "\n" + VerdictLine("as the first page", large) +
                           VerdictLine("as a later page of a little-endian document", large) +
                           VerdictLine("as a later page of a big-endian document", large));
    EXPECT_EQ(run.exit, 1);
}

// A page's refusal must show in the exit code wherever it stands in the list, and a call without
// pages has a code of its own.
TEST_F(PageCheck, ExitsByTheWorstPageAndTwoWithoutOne) {
    const std::string good = (dir_ / "good.tif").string(), bad = (dir_ / "bad.tif").string();
    testfiles::WriteBytes(good, GrayWith({}));
    testfiles::WriteBytes(bad, "not an image");
    struct Row {
        std::vector<std::string> pages;
        int exit;
    };
    // The bad page comes both last and first, so a good page after it must not reset the code to
    // 0.
    const Row rows[] = {{{good}, 0}, {{good, good}, 0}, {{good, bad}, 1}, {{bad, good}, 1}, {{}, 2}};
    for (const Row& r : rows) {
        const ToolRun run = RunPageCheck(r.pages);
        EXPECT_EQ(run.exit, r.exit) << r.pages.size() << " pages: " << run.out;
        size_t reports = 0;
        // Each report opens with this text, so counting it counts the reports. The usage line has
        // no colon after the tool's name and is not counted, which gives 0 for the row without
        // pages.
        for (size_t at = run.out.find("page-check: "); at != std::string::npos;
             at = run.out.find("page-check: ", at + 1))
            ++reports;
        EXPECT_EQ(reports, r.pages.size()) << "one report a page";
    }
    EXPECT_NE(RunPageCheck({}).out.find("usage: page-check PAGE..."), std::string::npos);
}

}  // namespace
