// The plug-in's exported entry points (cdecl, plain names).
#pragma once

#include <cstdint>

#ifdef _WIN32
#define SALVENOR_EXPORT extern "C" __declspec(dllexport)
#else
#define SALVENOR_EXPORT extern "C"
#endif
#define SALVENOR_CALL __cdecl

#ifndef _WIN32
#undef SALVENOR_CALL
#define SALVENOR_CALL __attribute__((cdecl))
#endif

SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatVersion();
SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatDescription(char* buffer);
SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatLabel(int32_t unused, char* buffer);
SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatMode(int32_t mode, uint32_t structureFlags);
SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatAppOpen(const void* record);
SALVENOR_EXPORT void SALVENOR_CALL OutputFormatAppClose();
SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatAppSetup(const void* record);
SALVENOR_EXPORT void SALVENOR_CALL OutputFormatDisplay(const void* record);
SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatBtcValidate(const void* record);
SALVENOR_EXPORT int32_t SALVENOR_CALL OutputFormatProcess(uint32_t eventCode, const void* record);

// Empty, and used by nothing here or in the host: it is exported (constructor
// and copy assignment, under their decorated names in salvenor.def) only so
// that the library's export table lists every name a host may look up.
class
#ifdef _WIN32
    __declspec(dllexport)
#endif
        CSalvenor {
public:
    CSalvenor();
    CSalvenor& operator=(const CSalvenor&);
};
