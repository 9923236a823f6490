#include "component/tiff_file.h"

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    FileCloser f(std::fopen(path, "rb"));
    if (!f.file) return false;
    long size = FileSize(f.file);
    if (size < 0 || size > kMaxWholeFile) return false;
    bytes.resize(size_t(size));
    return size == 0 || ReadAt(f.file, 0, bytes.data(), bytes.size());
}

bool ReadAt(std::FILE* file, uint32_t offset, void* buffer, size_t length) {
    if (offset > 0x7FFFFFFFu || std::fseek(file, long(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, length, file) == length;
}

bool WriteAt(std::FILE* file, uint32_t offset, const void* buffer, size_t length) {
    if (offset > 0x7FFFFFFFu || std::fseek(file, long(offset), SEEK_SET) != 0) return false;
    return std::fwrite(buffer, 1, length, file) == length;
}

long FileSize(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    return std::ftell(file);
}
