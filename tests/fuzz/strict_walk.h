// A strict walker of a TIFF file's structure, independent of the component:
// header, the chain of directories (no loop, no overlap of the file's end),
// every entry's value bytes, and each page's image data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Kept in a namespace of its own: the component has page types of the same kind.
namespace fuzzwalk {

struct WalkedPage {
    uint32_t directory = 0;  // the file offset of its directory
    uint32_t width = 0;
    uint32_t length = 0;
    std::string imageData;  // the page's strips or tiles, concatenated in order
};

enum class Check {
    Chain,      // the directories and their links only
    Layout,     // and every entry's value and every page's image data inside the file
    Complete,   // and ImageWidth and ImageLength on every page
    AsReaders,  // as Complete, but a value past the end of the file that is not the image data's
                // is skipped with its entry, as readers skip it
};

// Walks `bytes`; returns false with `problem` set when the file fails `check`.
// `firstOnly` walks the first page and ignores the rest (and its link). A tag
// repeated in a directory counts by its first occurrence; entries of an unknown
// type are skipped, as readers skip them.
bool WalkTiffFile(const std::string& bytes, bool firstOnly, Check check, std::vector<WalkedPage>* pages,
                  std::string* problem);

}  // namespace fuzzwalk
