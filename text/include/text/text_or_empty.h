// The host may leave any text of its records null; the plug-in reads a null
// text as an empty one.
#pragma once

inline const char* TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}
