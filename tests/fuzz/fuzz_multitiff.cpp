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

using fuzzwalk::Check;
using fuzzwalk::WalkedPage;
using fuzzwalk::WalkTiffFile;

void Put(std::string* s, uint32_t v, int bytes, bool little) {
    for (int i = 0; i < bytes; ++i) s->push_back(char(v >> (8 * (little ? i : bytes - 1 - i)) & 0xff));
}

// A valid one-page TIFF in either byte order: 16 by 2 pixels, bilevel, one strip.
std::string GoodPage(bool little = true) {
    std::string s(little ? std::string("II*\0", 4) : std::string("MM\0*", 4));
    Put(&s, 8 + 4, 4, little);  // the strip (4 bytes) comes first, then the directory
    s += std::string("\xF0\x0F\xAA\x55", 4);
    const uint32_t entries[][4] = {
        {256, 3, 1, 16}, {257, 3, 1, 2}, {258, 3, 1, 1}, {259, 3, 1, 1}, {262, 3, 1, 0},
        {273, 4, 1, 8},  {277, 3, 1, 1}, {278, 3, 1, 2}, {279, 4, 1, 4},
    };
    Put(&s, sizeof entries / sizeof entries[0], 2, little);
    for (const auto& e : entries) {
        Put(&s, e[0], 2, little);
        Put(&s, e[1], 2, little);
        Put(&s, e[2], 4, little);
        if (e[1] == 3) Put(&s, e[3], 2, little), Put(&s, 0, 2, little);
        else
            Put(&s, e[3], 4, little);
    }
    Put(&s, 0, 4, little);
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
    if (!WalkTiffFile(bytes, true, Check::AsReaders, &source, &problem)) {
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

    // After a page of the other byte order the page's values are turned, and so are wide
    // uncompressed samples; such a page may be refused, but one taken leaves the document
    // complete, with the page's dimensions and as many bytes of image data.
    static const std::string otherOrder[2] = {GoodPage(false), GoodPage(true)};
    const std::string& first = otherOrder[bytes[0] == 'I' ? 0 : 1];
    FUZZ_CHECK(WriteWholeFile(doc, first.data(), first.size()));
    if (AppendMultiTiff(doc.c_str(), page.c_str()) >= 0) {
        pages = MustWalk(doc, Check::Complete);
        FUZZ_CHECK(pages.size() == 2 && pages[1].width == source[0].width && pages[1].length == source[0].length &&
                   pages[1].imageData.size() == source[0].imageData.size());
    } else {
        std::string now;
        FUZZ_CHECK(ReadWholeFile(doc, &now) && now == first);  // a refusal changes nothing
    }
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
    else
        SourcePage(data + 1, size - 1, page, doc);
    return 0;
}
