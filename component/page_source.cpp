/*
 * Serves reads of one page file from memory where it can. Open loads the first kPageWindow bytes,
 * or the whole of a smaller file, into the thread's window scratch buffer. Read tries that window,
 * then a small block kept from an earlier small read, and last the file itself. The window is
 * borrowed, so it holds good only until the same thread asks for that slot again.
 */
#include "component/page_source.h"

#include <algorithm>
#include <cstring>

#include "component/scratch.h"
#include "component/tiff_bytes.h"

bool PageSource::Open(const char* path) {
    window_ = nullptr;
    windowSize_ = 0;
    // Once emptied, it makes the next small read miss, whatever nearAt_ still holds.
    near_.clear();
    if (!file_.Open(path, LayerFile::Mode::Read) || !file_.Size(size_)) return false;
    windowSize_ = size_t(size_ < kPageWindow ? size_ : kPageWindow);
    uint8_t* window = ScratchBuffer(kScratchWindow, windowSize_);
    window_ = window;
    return windowSize_ == 0 || file_.ReadAt(0, window, windowSize_);
}

const uint8_t* PageSource::InWindow(uint64_t offset, uint64_t length) const {
    return InFile(offset, length, windowSize_) ? window_ + offset : nullptr;
}

bool PageSource::Read(uint64_t offset, void* buffer, size_t length) {
    if (!InFile(offset, length, size_)) return false;
    if (length == 0) return true;
    if (const uint8_t* at = InWindow(offset, length)) {
        std::memcpy(buffer, at, length);
        return true;
    }
    constexpr size_t kNear = 16u << 10;
    if (length <= kNear / 4) {
        if (offset < nearAt_ || offset + length > nearAt_ + near_.size()) {
            // From a little before, as values often precede their directory.
            nearAt_ = (offset > kNear / 4 ? offset - kNear / 4 : 0) & ~uint64_t(511);
            near_.resize(size_t(std::min<uint64_t>(kNear, size_ - nearAt_)));
            if (!file_.ReadAt(nearAt_, near_.data(), near_.size())) {
                near_.clear();
                return false;
            }
        }
        std::memcpy(buffer, near_.data() + (offset - nearAt_), length);
        return true;
    }
    return file_.ReadAt(offset, buffer, length);
}
