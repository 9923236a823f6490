// The posix backend's table: portable stand-ins for every platform operation.
#include "backend.h"

#define POSIX_ENTRY(result, name, parameters, kind, failure) posix::name,
const PlatformOps kDefaultPlatform = {PLATFORM_OPERATIONS(POSIX_ENTRY)};
#undef POSIX_ENTRY

PlatformOps g_platform = kDefaultPlatform;

void* moduleInstance = nullptr;

namespace {
int openHandles = 0;
}

void PosixHandleOpened() {
    ++openHandles;
}
void PosixHandleClosed() {
    --openHandles;
}
int PosixOpenHandleCount() {
    return openHandles;
}
