// Files and folders that another program holds open without sharing, as a test
// or capture-host says (PosixHoldFolder, PosixHoldFile): while one is held, the
// operations that the platform's sharing violation stops fail on it.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "backend.h"
#include "posix/posix_host.h"

namespace {
// By their real paths.
std::vector<std::string>& Held() {
    static std::vector<std::string> held;
    return held;
}

std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string result(real);
    std::free(real);
    return result;
}

bool Hold(const char* path, int held, bool folder) {
    struct stat st;
    const std::string real = RealPath(PosixMapPath(path));
    if (real.empty() || ::stat(real.c_str(), &st) != 0 || S_ISDIR(st.st_mode) != folder) return false;
    std::vector<std::string>& paths = Held();
    paths.erase(std::remove(paths.begin(), paths.end(), real), paths.end());
    if (held) paths.push_back(real);
    return true;
}
}  // namespace

bool PosixIsHeld(const std::string& mapped) {
    if (Held().empty()) return false;
    const std::string real = RealPath(mapped);
    return std::find(Held().begin(), Held().end(), real) != Held().end();
}

bool PosixHoldFolder(const char* path, int held) {
    return Hold(path, held, true);
}

bool PosixHoldFile(const char* path, int held) {
    return Hold(path, held, false);
}
