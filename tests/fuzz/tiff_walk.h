// A strict walker of a TIFF file's structure, independent of the component:
// header, the chain of directories (no loop, no overlap of the file's end),
// every entry's value bytes, and each page's image data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TiffPage {
    uint32_t width = 0;
    uint32_t length = 0;
    std::string imageData;   // the page's strips or tiles, concatenated in order
};

// Walks `bytes`; returns false with `problem` set when the file is not a TIFF
// whose every page can be read. `firstOnly` walks the first page and ignores the rest.
bool WalkTiff(const std::string& bytes, bool firstOnly, std::vector<TiffPage>* pages, std::string* problem);
