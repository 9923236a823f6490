#pragma once

#include <cstdint>

#include "platform/platform.h"

// Copies the value bytes of `tag` from the first IFD of a little-endian TIFF into
// buffer (zero-filled first). 1 when the tag was found, 0 otherwise.
int ReadTiffTag(FileHandle file, uint16_t tag, uint8_t* buffer, uint32_t size);
