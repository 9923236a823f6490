#pragma once

#include <cstdint>

struct XferImgRec;

// XferImg for an Open batch whose record is valid. Returns 1 or 0.
int32_t TransferImages(const XferImgRec* record);
