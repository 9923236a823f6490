#pragma once

#include <cstddef>
#include <cstdint>

struct EndDocRec;

// Writes the encoded index slots of `fields` at `output`, then a NUL; returns the
// bytes written without the NUL. Writes at most `capacity` bytes including the NUL
// and returns SIZE_MAX (output holds an empty text) when the encoding does not fit.
size_t EncodeIndexFields(char* output, size_t capacity, const char* fields);

// EndDoc for an Open batch whose record is valid: appends the INDEX.DAT line. Returns 1.
int32_t WriteDocumentIndexLine(const EndDocRec* record);
