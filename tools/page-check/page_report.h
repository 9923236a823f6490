// What page-check prints for one page file: the component's verdict for each of the three
// ways a page goes into a document, and what the planner leaves out of it.
#pragma once

#include <cstdio>

// Prints the report of the page at `path` to `out`; true when every way keeps the page.
bool ReportPage(const char* path, std::FILE* out);
