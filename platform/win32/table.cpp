// The live platform table of the win32 build: every entry is the real call.
#include "backend.h"

#define WIN32_ENTRY(result, name, parameters, kind, failure) win32::name,
const PlatformOps kDefaultPlatform = {PLATFORM_OPERATIONS(WIN32_ENTRY)};
#undef WIN32_ENTRY

PlatformOps g_platform = kDefaultPlatform;

void* moduleInstance = nullptr;
