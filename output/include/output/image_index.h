#pragma once

#include <cstddef>
#include <cstdint>

struct XferImgRec;

constexpr uint16_t kImageTag = 33535;
constexpr uint32_t kImageTagBlockSize = 512;

// Writes the extra fields made from `text` at `destination` followed by a NUL;
// returns the characters written without the NUL.
size_t AppendQuotedFields(char* destination, const char* text);

// Builds the IMAGES.DAT line of `side` into `line` (kLineBufferSize bytes) from
// the record and the 512-byte tag block; returns its length (with CR LF, no NUL).
size_t BuildImageIndexLine(char* line, const XferImgRec* record, int side, const uint8_t* tagBlock);

// Reads the side's tag block and writes its line to IMAGES.DAT. 1, or 0 after a write failure.
int32_t WriteImageIndexLine(const XferImgRec* record, int side);
// The same from a tag block that the caller has read (kImageTagBlockSize bytes).
int32_t WriteImageIndexLineFromTag(const XferImgRec* record, int side, const uint8_t* tagBlock);
