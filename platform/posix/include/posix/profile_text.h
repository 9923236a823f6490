// The profile-file rules of the posix backend over a text in memory: the same
// code that its profile read and write run over a file's bytes, offered on its
// own so that the parser can be tried fast (the settings fuzz target).
#pragma once

#include <cstdint>
#include <string>

// GetPrivateProfileStringA over `text`, the bytes of a profile file (empty for
// a missing one): at most size - 1 characters and a NUL in `buffer`.
uint32_t ProfileTextGetString(const std::string& text, const char* section, const char* key, const char* defaultText,
                              char* buffer, uint32_t size);

// WritePrivateProfileStringA's edit of `text` (section not NULL): value NULL
// removes the key, key NULL the section. False when the text is unchanged
// because there was nothing to remove.
bool ProfileTextWriteString(std::string* text, const char* section, const char* key, const char* value);
