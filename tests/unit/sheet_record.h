// The XferImg record of one sheet as the host hands it over, shared by the tests that play whole
// batches.
#pragma once

#include <cstring>

#include "records/records.h"

// The paths stay the caller's: they must outlive the record.
inline XferImgRec SheetRecord(int32_t side0, const char* image0, int32_t side1, const char* image1) {
    XferImgRec record;
    std::memset(&record, 0, sizeof record);
    record.header = {kXferImgSignature, 1};
    record.valueA = 3;
    record.valueB = 4;
    record.sideNumber[0] = side0;
    record.sideNumber[1] = side1;
    record.sideText[0] = "00000000000";
    record.sideText[1] = "00000000001";
    record.sideImagePath[0] = image0;
    record.sideImagePath[1] = image1;
    return record;
}
