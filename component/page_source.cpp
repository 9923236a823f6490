#include "component/page_source.h"

#include <cstring>

#include "component/tiff_bytes.h"

bool PageSource::Open(const char* path) {
    window_.clear();
    if (!file_.Open(path, LayerFile::Mode::Read) || !file_.Size(size_)) return false;
    window_.resize(size_t(size_ < kPageWindow ? size_ : kPageWindow));
    return window_.empty() || file_.ReadAt(0, window_.data(), window_.size());
}

const uint8_t* PageSource::InWindow(uint64_t offset, uint64_t length) const {
    return InFile(offset, length, window_.size()) ? window_.data() + offset : nullptr;
}

bool PageSource::Read(uint64_t offset, void* buffer, size_t length) {
    if (!InFile(offset, length, size_)) return false;
    if (length == 0) return true;
    if (const uint8_t* at = InWindow(offset, length)) {
        std::memcpy(buffer, at, length);
        return true;
    }
    return file_.ReadAt(offset, buffer, length);
}
