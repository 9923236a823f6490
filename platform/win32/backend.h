// The win32 backend's operations, one file per concern; platform_table.cpp
// puts them into the one table.
#pragma once

#include "platform/platform.h"

// One function per operation of the table (platform.h), each in the file of its
// concern: profile and user (win32_user.cpp), files, folders and listings
// (win32_files.cpp), processes (win32_process.cpp), the component
// (win32_component.cpp), the dialog (win32_dialog.cpp).
namespace win32 {
PLATFORM_OPERATIONS(PLATFORM_DECLARE_OPERATION)
}  // namespace win32
