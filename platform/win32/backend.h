// The win32 backend's operations, one file per concern; table.cpp puts them
// into the one table.
#pragma once

#include "platform/platform.h"

// One function per operation of the table (platform.h), each in the file of its
// concern, with the same file names as the posix backend: profile.cpp,
// files.cpp, folders.cpp (and listings), process.cpp, user.cpp (formatter,
// message box, list box), component.cpp, dialog.cpp.
namespace win32 {
PLATFORM_OPERATIONS(PLATFORM_DECLARE_OPERATION)
}  // namespace win32
