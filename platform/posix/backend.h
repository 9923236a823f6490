// Shared by the files of the posix backend; not seen above platform/.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// A Windows-style path as the OS takes it: every '\' becomes '/'.
std::string PosixMapPath(const char* path);

// Bookkeeping for PosixOpenHandleCount.
void PosixHandleOpened();
void PosixHandleClosed();

// One function per operation of the table (platform.h), each in the file of
// its concern.
namespace posix {
PLATFORM_OPERATIONS(PLATFORM_DECLARE_OPERATION)
}  // namespace posix
