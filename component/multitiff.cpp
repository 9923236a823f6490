// The component's two operations. A document is a classic TIFF whose pages are the
// first directories of the page files, each with its data copied as it stands.
//
// Documents begun here are little-endian and carry a note right after the header:
// 8 bytes "MTIFLAST", the offset of the last directory and the file size that goes
// with it. An append that finds the note matching the file's size goes straight to
// the last directory; otherwise it walks the chain. Either way it writes the new page
// and its directory past the end first, and links them in with one 4-byte write last,
// so a failed append leaves the document as it was (with unreferenced bytes at most).
#include "component/multitiff.h"

#include <cstring>
#include <vector>

#include "component/tiff_file.h"
#include "component/tiff_page.h"

namespace {

constexpr uint8_t kNoteMagic[8] = {'M', 'T', 'I', 'F', 'L', 'A', 'S', 'T'};
constexpr uint32_t kNoteAt = 8;
constexpr uint32_t kFirstData = 24;     // header and note
constexpr uint32_t kMaxPages = 1u << 20;

// The page file read whole and its first directory parsed.
struct LoadedPage {
    std::vector<uint8_t> bytes;
    TiffPage page;
};

int32_t LoadPage(const char* path, LoadedPage& loaded) {
    if (!ReadWholeFile(path, loaded.bytes)) return kTiffPageUnreadable;
    ByteOrder order;
    uint32_t first;
    if (!ParseTiffHeader(loaded.bytes.data(), loaded.bytes.size(), order, first))
        return kTiffPageInvalid;
    return ParseTiffDirectory(loaded.bytes.data(), loaded.bytes.size(), order, first, loaded.page);
}

// Reads the directory at `offset` far enough to know its entry count and next pointer.
bool ReadLink(std::FILE* file, uint32_t size, ByteOrder order, uint32_t offset,
              uint16_t& count, uint32_t& next) {
    uint8_t word[4];
    if (offset < 8 || !InFile(offset, 2, size) || !ReadAt(file, offset, word, 2)) return false;
    count = Get16(word, order);
    if (count == 0 || !InFile(offset + 2u, uint64_t(count) * 12 + 4, size)) return false;
    if (!ReadAt(file, offset + 2u + 12u * count, word, 4)) return false;
    next = Get32(word, order);
    return true;
}

// Finds the last directory of the chain; constant memory, and a cycle ends the walk
// (the saved offset jumps ahead in doubling steps, so any loop comes back to it).
bool FindLastDirectory(std::FILE* file, uint32_t size, const uint8_t* head, ByteOrder order,
                       uint32_t first, uint32_t& last, uint16_t& lastCount) {
    uint16_t count;
    uint32_t next;
    if (first >= kFirstData && std::memcmp(head + kNoteAt, kNoteMagic, 8) == 0 &&
        Get32(head + 20, order) == size) {
        // Pages are written with their directory last, so the noted one ends the file.
        uint32_t noted = Get32(head + 16, order);
        if (ReadLink(file, size, order, noted, count, next) && next == 0 &&
            uint64_t(noted) + 6 + 12u * count == size) {
            last = noted;
            lastCount = count;
            return true;
        }
    }
    uint32_t offset = first, saved = first, power = 1, steps = 0;
    for (uint32_t pages = 0; pages < kMaxPages; ++pages) {
        if (!ReadLink(file, size, order, offset, count, next)) return false;
        if (next == 0) {
            last = offset;
            lastCount = count;
            return true;
        }
        if (next == saved) return false;
        offset = next;
        if (++steps == power) {
            saved = offset;
            power *= 2;
            steps = 0;
        }
    }
    return false;
}

}  // namespace

int32_t StartMultiTiff(const char* documentPath, const char* pagePath) {
    if (documentPath == nullptr || pagePath == nullptr) return kTiffBadArgument;
    // The page is read whole before the document is opened: both may be the same file.
    LoadedPage loaded;
    if (int32_t r = LoadPage(pagePath, loaded); r != kTiffOk) return r;
    std::vector<uint8_t> tail;
    uint32_t ifd = 0;
    if (int32_t r = BuildPageTail(loaded.page, ByteOrder::Little, kFirstData, tail, ifd); r != kTiffOk)
        return r;
    uint8_t head[kFirstData] = {'I', 'I', 42, 0};
    Put32(head + 4, ifd, ByteOrder::Little);
    std::memcpy(head + kNoteAt, kNoteMagic, 8);
    Put32(head + 16, ifd, ByteOrder::Little);
    Put32(head + 20, kFirstData + uint32_t(tail.size()), ByteOrder::Little);

    std::FILE* raw = std::fopen(documentPath, "wb");
    if (raw == nullptr) return kTiffWriteFailed;
    bool ok = std::fwrite(head, 1, sizeof head, raw) == sizeof head &&
              std::fwrite(tail.data(), 1, tail.size(), raw) == tail.size();
    ok = (std::fclose(raw) == 0) && ok;
    return ok ? kTiffOk : kTiffWriteFailed;
}

int32_t AppendMultiTiff(const char* documentPath, const char* pagePath) {
    if (documentPath == nullptr || pagePath == nullptr) return kTiffBadArgument;
    LoadedPage loaded;
    if (int32_t r = LoadPage(pagePath, loaded); r != kTiffOk) return r;

    FileCloser doc(std::fopen(documentPath, "r+b"));
    if (doc.file == nullptr) return kTiffDocumentUnreadable;
    long size = FileSize(doc.file);
    if (size < 8 || size > 0x7FFFFFF0L) return size < 0 ? kTiffDocumentUnreadable : kTiffDocumentInvalid;
    uint8_t head[kFirstData] = {};
    size_t headBytes = size < long(kFirstData) ? size_t(size) : kFirstData;
    if (!ReadAt(doc.file, 0, head, headBytes)) return kTiffDocumentUnreadable;
    ByteOrder order;
    uint32_t first;
    if (!ParseTiffHeader(head, headBytes, order, first)) return kTiffDocumentInvalid;
    uint32_t last = 0;
    uint16_t lastCount = 0;
    if (!FindLastDirectory(doc.file, uint32_t(size), head, order, first, last, lastCount))
        return kTiffDocumentInvalid;

    // The new page goes past the end, at an even offset, in the document's byte order.
    uint32_t end = uint32_t(size);
    uint32_t base = end + (end & 1u);
    std::vector<uint8_t> tail;
    uint32_t ifd = 0;
    if (int32_t r = BuildPageTail(loaded.page, order, base, tail, ifd); r != kTiffOk) return r;
    if (base != end) tail.insert(tail.begin(), 0);
    if (!WriteAt(doc.file, end, tail.data(), tail.size()) || std::fflush(doc.file) != 0)
        return kTiffWriteFailed;

    // The one write that makes the page part of the document.
    uint8_t link[4];
    Put32(link, ifd, order);
    if (!WriteAt(doc.file, last + 2u + 12u * lastCount, link, 4) || std::fflush(doc.file) != 0)
        return kTiffWriteFailed;

    if (first >= kFirstData && std::memcmp(head + kNoteAt, kNoteMagic, 8) == 0) {
        // A note that fails to update only costs the next append a walk.
        uint8_t note[8];
        Put32(note, ifd, order);
        Put32(note + 4, end + uint32_t(tail.size()), order);
        if (WriteAt(doc.file, 16, note, 8)) std::fflush(doc.file);
    }
    return kTiffOk;
}
