// Bounded formatting with the platform's wsprintf rules (%s %c %d %i %u %lu %ld
// %x %X, flags '-' and '0', width, precision; %s of a null pointer is "(null)";
// an unknown conversion copies its character and uses no argument).
#pragma once

#include <cstdarg>
#include <cstddef>

// Writes at most size - 1 characters and a NUL into buffer (size > 0).
// Returns the length that the whole text needs, so a result >= size means it was cut.
size_t FormatTextV(char* buffer, size_t size, const char* format, va_list args);
size_t FormatText(char* buffer, size_t size, const char* format, ...);

// True when the whole text fit; on false the buffer holds an empty text.
// For paths and lines that must never be cut.
bool FormatWhole(char* buffer, size_t size, const char* format, ...);
