// How the component would take a page, found without writing anything: the same load and
// planner as a start or an append, so that a tool that reports it cannot disagree with them.
#pragma once

#include <vector>

#include "component/multitiff.h"
#include "component/tiff_plan.h"

enum class PageUse : uint8_t {
    First,        // as the first page of a new document, in the page's own byte order
    AfterLittle,  // as a later page of a little-endian document
    AfterBig,     // as a later page of a big-endian document
};

// The outcome that a start or an append with the page would have as far as the page
// decides it, and where it is taken, what the plan leaves out of it (`leftOut` may be null).
TiffOutcome JudgeTiffPage(const char* pagePath, PageUse use, std::vector<LeftOut>* leftOut);
