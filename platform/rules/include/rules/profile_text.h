// The platform's profile-file rules over a text in memory: what
// GetPrivateProfileStringA delivers (key and value trimmed, names without
// regard to case, one pair of enclosing quotes removed, only the first section
// of a name searched) and how WritePrivateProfileStringA edits a file. The
// posix backend runs them over a file's bytes, the unit tests' recording
// platform and the settings fuzz target over texts of their own.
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

// The key's value as its line holds it, trimmed, before the quote rule; false
// when the section or the key is not there.
bool ProfileTextFindValue(const std::string& text, const char* section, const char* key, std::string* value);

// WritePrivateProfileStringA on a file whose bytes are `text` (`exists` false:
// no file): what becomes of the file, `text` holding its new bytes.
enum ProfileWriteStep {
    PROFILE_FAILS,        // the call gives 0 and the file is left
    PROFILE_KEEPS_FILE,   // the call gives 1 and the file is left
    PROFILE_WRITES_FILE,  // the call gives 1 once `text` is written
};
ProfileWriteStep ProfileFileWrite(std::string* text, bool exists, const char* section, const char* key,
                                  const char* value);

// True when the platform would take `text` as UTF-16 (it begins with a UTF-16
// byte-order mark): it reads and writes such a file in UTF-16, which these
// rules do not model, so only the platform's own writer may edit it.
bool ProfileTextIsWide(const std::string& text);
