// Native figures: the posix backend's own bookkeeping of what it holds open,
// the process's file descriptors and its memory as the kernel accounts it.
#include <dirent.h>

#include <cstdio>
#include <cstring>

#include "host/resources.h"
#include "posix/posix_host.h"

namespace {

// Entries of /proc/self/fd, less the descriptor that reads them.
int OpenDescriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.') ++count;
    closedir(folder);
    return count - 1;
}

// VmRSS and VmSize from /proc/self/status, in KiB; false when either is missing.
bool Memory(long* residentKb, long* virtualKb) {
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr) return false;
    *residentKb = *virtualKb = -1;
    char line[256];
    while (fgets(line, sizeof line, status)) {
        if (strncmp(line, "VmRSS:", 6) == 0) sscanf(line + 6, "%ld", residentKb);
        if (strncmp(line, "VmSize:", 7) == 0) sscanf(line + 7, "%ld", virtualKb);
    }
    fclose(status);
    return *residentKb >= 0 && *virtualKb >= 0;
}

}  // namespace

bool HostResourceFigures(std::string* figures, std::string* error) {
    int descriptors = OpenDescriptors();
    long residentKb = 0, virtualKb = 0;
    if (descriptors < 0 || !Memory(&residentKb, &virtualKb)) {
        *error = "cannot read /proc/self";
        return false;
    }
    char text[160];
    snprintf(text, sizeof text, "backend-handles=%d fds=%d rss-kb=%ld vm-kb=%ld", PosixOpenHandleCount(), descriptors,
             residentKb, virtualKb);
    *figures = text;
    return true;
}
