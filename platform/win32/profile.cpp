// Profile files, with the platform's own rules.
#include <windows.h>

#include "backend.h"

uint32_t win32::getProfileString(const char* section, const char* key, const char* defaultText, char* buffer,
                                 uint32_t size, const char* file) {
    return GetPrivateProfileStringA(section, key, defaultText, buffer, size, file);
}

int win32::writeProfileString(const char* section, const char* key, const char* value, const char* file) {
    return WritePrivateProfileStringA(section, key, value, file) ? 1 : 0;
}
