// Profile files, with the platform's own rules.
#include <windows.h>

#include "backend.h"

namespace win32 {

// The count excludes the final NUL. With a section and key given, a value cut to fit returns size
// - 1.
uint32_t getProfileString(const char* section, const char* key, const char* defaultText, char* buffer, uint32_t size,
                          const char* file) {
    return GetPrivateProfileStringA(section, key, defaultText, buffer, size, file);
}

// A null value deletes the key; a null key deletes the whole section.
int writeProfileString(const char* section, const char* key, const char* value, const char* file) {
    return WritePrivateProfileStringA(section, key, value, file) ? 1 : 0;
}

}  // namespace win32
