// The component's page appender over arbitrary source pages and arbitrary
// existing documents, through temp files. The low bit of the first byte picks
// the case; the rest is the page (0) or the existing document (1). Whenever an
// operation reports success, the document must be a TIFF whose every page can
// be walked, holding the pages it had plus the new one with its image data
// unchanged; the page file is never modified.
#include <cstdint>
#include <string>
#include <vector>

#include "component/multitiff.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/strict_walk.h"

namespace {

using fuzzwalk::WalkedPage;
using fuzzwalk::Check;
using fuzzwalk::WalkTiffFile;

void Put16(std::string* s, uint32_t v) {
    s->push_back(char(v & 0xff));
    s->push_back(char(v >> 8 & 0xff));
}
void Put32(std::string* s, uint32_t v) {
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

// A valid one-page little-endian TIFF: 16 by 2 pixels, bilevel, one strip.
std::string GoodPage() {
    std::string s("II*\0", 4);
    Put32(&s, 8 + 4);  // the strip (4 bytes) comes first, then the directory
    s += std::string("\xF0\x0F\xAA\x55", 4);
    const uint32_t entries[][4] = {
        {256, 3, 1, 16}, {257, 3, 1, 2},  {258, 3, 1, 1},   {259, 3, 1, 1}, {262, 3, 1, 0},
        {273, 4, 1, 8},  {277, 3, 1, 1},  {278, 3, 1, 2},   {279, 4, 1, 4},
    };
    Put16(&s, sizeof entries / sizeof entries[0]);
    for (const auto& e : entries) {
        Put16(&s, e[0]);
        Put16(&s, e[1]);
        Put32(&s, e[2]);
        if (e[1] == 3) Put16(&s, e[3]), Put16(&s, 0);
        else Put32(&s, e[3]);
    }
    Put32(&s, 0);
    return s;
}

std::vector<WalkedPage> MustWalk(const std::string& path, Check check) {
    std::string bytes, problem;
    std::vector<WalkedPage> pages;
    FUZZ_CHECK(ReadWholeFile(path, &bytes));
    if (!WalkTiffFile(bytes, false, check, &pages, &problem)) {
        fprintf(stderr, "document after a reported success: %s\n", problem.c_str());
        FuzzFail("the document is a TIFF that can be walked");
    }
    return pages;
}

bool SamePage(const WalkedPage& a, const WalkedPage& b) {
    return a.width == b.width && a.length == b.length && a.imageData == b.imageData;
}

void SourcePage(const uint8_t* data, size_t size, const std::string& page, const std::string& doc) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(WriteWholeFile(page, bytes.data(), bytes.size()));
    RemoveFile(doc);
    int32_t started = StartMultiTiff(doc.c_str(), page.c_str());
    std::string after;
    FUZZ_CHECK(ReadWholeFile(page, &after) && after == bytes);
    if (started < 0) return;

    // A page that was taken must itself have a readable first page; and then
    // the document is a TIFF as complete as that page. BigTIFF pages and
    // uncompressed pages without byte counts are beyond this walker: for them the
    // document must still be complete, its two pages alike.
    std::vector<WalkedPage> source;
    std::string problem;
    const bool bigTiff = bytes.compare(0, 4, std::string("II+\0", 4)) == 0 ||
                         bytes.compare(0, 4, std::string("MM\0+", 4)) == 0;
    if (!WalkTiffFile(bytes, true, Check::Complete, &source, &problem)) {
        if (!bigTiff && problem != "no byte counts") {
            fprintf(stderr, "page taken although: %s\n", problem.c_str());
            FuzzFail("only a readable page with its dimensions is taken");
        }
        std::vector<WalkedPage> pages = MustWalk(doc, Check::Complete);
        FUZZ_CHECK(pages.size() == 1);
        FUZZ_CHECK(AppendMultiTiff(doc.c_str(), page.c_str()) >= 0);
        std::vector<WalkedPage> two = MustWalk(doc, Check::Complete);
        FUZZ_CHECK(two.size() == 2 && SamePage(two[0], pages[0]) && SamePage(two[1], pages[0]));
        return;
    }
    std::vector<WalkedPage> pages = MustWalk(doc, Check::Complete);
    FUZZ_CHECK(pages.size() == 1 && SamePage(pages[0], source[0]));

    int32_t appended = AppendMultiTiff(doc.c_str(), page.c_str());
    FUZZ_CHECK(appended >= 0);  // the same page went in once, so it goes in again
    pages = MustWalk(doc, Check::Complete);
    FUZZ_CHECK(pages.size() == 2 && SamePage(pages[0], source[0]) && SamePage(pages[1], source[0]));
}

void ExistingDocument(const uint8_t* data, size_t size, const std::string& page, const std::string& doc) {
    static const std::string good = GoodPage();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(WriteWholeFile(doc, bytes.data(), bytes.size()));
    FUZZ_CHECK(WriteWholeFile(page, good.data(), good.size()));
    int32_t appended = AppendMultiTiff(doc.c_str(), page.c_str());
    std::string after;
    FUZZ_CHECK(ReadWholeFile(page, &after) && after == good);
    if (appended < 0) return;

    // The append walks the existing chain but does not judge the pages on it:
    // a sound document stays sound with one page more, and any other still
    // leads along its chain to the new page.
    std::vector<WalkedPage> before, pages, goodPages;
    std::string problem;
    FUZZ_CHECK(WalkTiffFile(good, true, Check::Complete, &goodPages, &problem));
    if (WalkTiffFile(bytes, false, Check::Complete, &before, &problem)) {
        pages = MustWalk(doc, Check::Complete);
        FUZZ_CHECK(pages.size() == before.size() + 1);
        for (size_t i = 0; i < before.size(); ++i) FUZZ_CHECK(SamePage(pages[i], before[i]));
        FUZZ_CHECK(SamePage(pages.back(), goodPages[0]));
    } else {
        pages = MustWalk(doc, Check::Chain);
        // Seen from its own directory, the chain's last page is the new one, complete.
        std::string after;
        FUZZ_CHECK(ReadWholeFile(doc, &after));
        uint32_t last = pages.back().directory;
        bool little = after[0] == 'I';
        for (int i = 0; i < 4; ++i) after[4 + i] = char(last >> (little ? 8 * i : 24 - 8 * i));
        std::vector<WalkedPage> tail;
        if (!WalkTiffFile(after, true, Check::Complete, &tail, &problem)) {
            fprintf(stderr, "the appended page: %s\n", problem.c_str());
            FuzzFail("the appended page is complete");
        }
        FUZZ_CHECK(SamePage(tail[0], goodPages[0]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    static const std::string page = FuzzTempPath("page.tif");
    static const std::string doc = FuzzTempPath("document.tif");
    if (data[0] & 1) ExistingDocument(data + 1, size - 1, page, doc);
    else SourcePage(data + 1, size - 1, page, doc);
    return 0;
}
