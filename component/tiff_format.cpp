/*
 * Recognises a classic or BigTIFF header and takes from it the byte order, the layout and the
 * offset of the first directory.
 */
#include "component/tiff_format.h"

bool ParseTiffHeader(const uint8_t* bytes, size_t size, TiffHeader& header) {
    if (bytes == nullptr || size < kClassicHeaderBytes) return false;
    if (bytes[0] == 'I' && bytes[1] == 'I') header.order = ByteOrder::Little;
    else if (bytes[0] == 'M' && bytes[1] == 'M')
        header.order = ByteOrder::Big;
    else
        return false;
    // Read in the order just found: 2A 00 after "II" and 00 2A after "MM" both give 42.
    const uint16_t version = Get16(bytes + 2, header.order);
    if (version == kClassicVersion) {
        header.big = false;
        header.first = Get32(bytes + 4, header.order);
        return true;
    }
    // BigTIFF: the size of an offset (8), a reserved 0, then the first directory.
    if (version != kBigVersion || size < kBigHeaderBytes || Get16(bytes + 4, header.order) != 8 ||
        Get16(bytes + 6, header.order) != 0)
        return false;
    header.big = true;
    // The offset is passed on unchecked; ReadTiffDirectory tests it against the file.
    header.first = Get64(bytes + 8, header.order);
    return true;
}
