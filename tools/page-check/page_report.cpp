/*
 * Asks the component to judge one page file once for each way a document can take it, and prints
 * the answers as text. ReportPage goes through kUses, prints kept or refused for each use, and
 * saves the left-out entries from the first use that keeps the page. Those are printed once, after
 * all the verdicts, through PrintLeftOut.
 */
#include "tools/page-check/page_report.h"

#include <vector>

#include "component/tiff_verdict.h"

namespace {

struct Use {
    PageUse use;
    const char* as;
};
// The order here is the order of the printed verdicts, and `as` completes the line "  <as>: kept".
const Use kUses[] = {
    {PageUse::First, "as the first page"},
    {PageUse::AfterLittle, "as a later page of a little-endian document"},
    {PageUse::AfterBig, "as a later page of a big-endian document"},
};

// ", tag N" where a tag is named, else nothing.
void PrintTag(std::FILE* out, uint16_t tag) {
    // Tag 0 stands for no tag.
    if (tag != 0) std::fprintf(out, ", tag %u", unsigned(tag));
}

// What each kind of left-out entry is, after its tag.
const char* WhatItIs(LeftOutKind kind) {
    switch (kind) {
    case LeftOutKind::Directory: return "a pointer to a directory that cannot be read";
    case LeftOutKind::ChainLink: return "the link of its chain to a directory that cannot be read";
    case LeftOutKind::Value: return "its value lies past the end of the file";
    case LeftOutKind::UnknownType: return "of a field type that TIFF does not define";
    case LeftOutKind::Repeated: return "a second copy of the tag in one directory";
    case LeftOutKind::FreeSpace: return "the free space of the page file";
    case LeftOutKind::JpegStream: return "a JPEG interchange stream outside the file";
    // PrintLeftOut handles this kind before it calls here, because it concerns the whole file and
    // has no tag to print.
    case LeftOutKind::LaterPages: break;
    }
    return "";
}

void PrintLeftOut(std::FILE* out, const LeftOut& l) {
    if (l.kind == LeftOutKind::LaterPages) {
        std::fprintf(out, "  left out: the file's later pages (a document takes the first page of a file)\n");
        return;
    }
    std::fprintf(out, "  left out: tag %u, %s", unsigned(l.tag), WhatItIs(l.kind));
    // The reason in brackets appears only when a check is named, with its own tag, which may
    // differ from the entry's.
    if (l.why != TiffCheck::None) {
        std::fprintf(out, " (%s", TiffCheckName(l.why));
        PrintTag(out, l.whyTag);
        std::fprintf(out, ")");
    }
    std::fprintf(out, "\n");
}

}  // namespace

bool ReportPage(const char* path, std::FILE* out) {
    std::fprintf(out, "page-check: %s\n", path);
    bool everyWay = true, listed = false;
    std::vector<LeftOut> leftOut;
    for (const Use& u : kUses) {
        std::vector<LeftOut> here;
        const TiffOutcome r = JudgeTiffPage(path, u.use, &here);
        if (r.result != kTiffOk) {
            everyWay = false;
            std::fprintf(out, "  %s: refused, %d (%s", u.as, int(r.result), TiffCheckName(r.check));
            PrintTag(out, r.tag);
            std::fprintf(out, ")\n");
            // Skips the saving below, so a refused use never supplies the list. If the first use
            // is refused and the second keeps the page, the second one's list is printed; if all
            // refuse, none is.
            continue;
        }
        std::fprintf(out, "  %s: kept\n", u.as);
        // What is left out is the same in each way that keeps the page.
        if (!listed) leftOut = here, listed = true;
    }
    for (const LeftOut& l : leftOut) PrintLeftOut(out, l);
    return everyWay;
}
