#include "component/tiff_verdict.h"

#include <new>

#include "component/page_source.h"
#include "component/tiff_note.h"
#include "component/tiff_page.h"

namespace {

TiffOutcome Judge(const char* pagePath, PageUse use, std::vector<LeftOut>* leftOut) {
    if (pagePath == nullptr) return Refused(kTiffBadArgument, TiffCheck::Argument);
    PageSource source;
    TiffHeader header;
    if (TiffOutcome r = LoadTiffPage(pagePath, source, header); Failed(r)) return r;
    const ByteOrder target = use == PageUse::First         ? header.order
                             : use == PageUse::AfterLittle ? ByteOrder::Little
                                                           : ByteOrder::Big;
    PagePlanner planner(source, header, target);
    if (TiffOutcome r = planner.ReadPage(); Failed(r)) return r;
    // From the end of the smallest document: a start's header and note.
    TailPlan plan;
    if (TiffOutcome r = planner.Layout(kNoteEnd, plan); Failed(r)) return r;
    if (leftOut) *leftOut = planner.LeftOutOfThePage();
    return {};
}

}  // namespace

TiffOutcome JudgeTiffPage(const char* pagePath, PageUse use, std::vector<LeftOut>* leftOut) {
    try {
        return Judge(pagePath, use, leftOut);
    } catch (const std::bad_alloc&) {
        return Refused(kTiffOutOfMemory, TiffCheck::Memory);
    }
}
