// The two calls outside batch processing: the folder preview and the batch-name check.
#pragma once

#include <cstdint>

struct DisplayRec;
struct BtcValidateRec;

// Adds the preview lines to the record's list box; an invalid record adds nothing.
void ShowBatchPreview(const DisplayRec* record);

// 1 when no folder of the proposed name exists under the output folder, else 0.
int32_t CheckBatchName(const BtcValidateRec* record);
