// Shared by the files of the posix backend; not seen above platform/.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// A Windows-style path as the OS takes it (paths.cpp): every '\' becomes '/' (not
// the second byte of a double-byte character),
// the last name loses the dots and blanks at its end, and a name that is there
// in other letters is taken as it is written on disk.
std::string PosixMapPath(const char* path);
// The two steps of PosixMapPath, for a caller that tries the name as written first.
std::string PosixSlashPath(const char* path);
std::string PosixMatchLetters(const std::string& slashed);

// False when the last name of `path` holds a character that Windows refuses in
// a name: < > : " | ? * or a control character (second bytes of double-byte
// characters are no characters of their own).
bool PosixNameCanBeMade(const char* path);

// Whether another program holds the file or folder at `mapped` open without
// sharing (sharing.cpp, PosixHoldFolder and PosixHoldFile).
bool PosixIsHeld(const std::string& mapped);

// Bookkeeping for PosixOpenHandleCount.
void PosixHandleOpened();
void PosixHandleClosed();

// One function per operation of the table (platform.h), each in the file of
// its concern.
namespace posix {
PLATFORM_OPERATIONS(PLATFORM_DECLARE_OPERATION)
}  // namespace posix
