// The host's binary interface: the records it passes, laid out byte for byte.
// Both builds are 32-bit, so the pointer fields are 32-bit addresses.
#pragma once

#include <cstddef>
#include <cstdint>

// With 8-byte pointers every field after the first pointer would move away from the offset the
// host writes to.
static_assert(sizeof(void*) == 4, "the host records carry 32-bit pointers: build for 32-bit");

// The array type admits only four characters and their NUL. The first character goes into the
// lowest byte, so the text appears in reading order in little-endian memory: "v20M" is 76 32 30
// 4D, the number 0x4D303276. The uint8_t casts keep a character above 0x7F from spreading its sign
// into the higher bytes.
constexpr uint32_t MakeSignature(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// The four signatures ending in M belong to entry points with a record of their own, the five
// ending in O to the events of BATCH_EVENTS.
constexpr uint32_t kAppOpenSignature = MakeSignature("v20M");
constexpr uint32_t kAppSetupSignature = MakeSignature("x04M");
constexpr uint32_t kDisplaySignature = MakeSignature("w12M");
constexpr uint32_t kBtcValidateSignature = MakeSignature("G84M");
constexpr uint32_t kStartBtcSignature = MakeSignature("w10O");
constexpr uint32_t kStartDocSignature = MakeSignature("y30O");
constexpr uint32_t kXferImgSignature = MakeSignature("E80O");
constexpr uint32_t kEndDocSignature = MakeSignature("B50O");
constexpr uint32_t kEndBtcSignature = MakeSignature("x20O");
static_assert(kAppOpenSignature == 0x4D303276 && kXferImgSignature == 0x4F303845, "signature byte order");

// This must stay the first member of each record, since IsValidRecord reads it through an untyped
// pointer.
struct RecordHeader {
    uint32_t signature;
    uint32_t version;
};

// True when the record carries `signature` and version 1.
inline bool IsValidRecord(const void* record, uint32_t signature) {
    const RecordHeader* header = static_cast<const RecordHeader*>(record);
    // The null test must come first, as the other two read through the pointer. Nothing here tells
    // the record's real size.
    return header != nullptr && header->signature == signature && header->version == 1;
}

// The number in an unread field's name is its byte offset. These fields hold the later ones in
// place and must not be removed: 12 bytes from offset 12 end at 24, and one pointer more puts
// settingsPath at 28.
struct AppOpenRec {
    RecordHeader header;
    uint32_t unread8;
    uint8_t unread12[12];
    const char* unread24;
    const char* settingsPath;
    const char* unread32;
    const char* unread36;
    uint32_t unread40;
};

struct AppSetupRec {
    RecordHeader header;
    uint8_t unread8[8];
    const char* settingsPath;
    void* ownerWindow;
};

struct StartBtcRec {
    RecordHeader header;
    uint32_t unread8;
    uint32_t unread12;
    uint32_t unread16;
    void* unread20;
    const char* unread24;
    const char* outputRoot;
    const char* unread32;
    const char* unread36;
    const char* settingsPath;
    const char* unread44;
    const char* unread48;
    const char* batchName;
    uint8_t unread56[16];
    const char* unread72;
    const char* unread76;
    uint32_t unread80;
    uint32_t unread84;
    uint32_t unread88;
    uint32_t unread92;
    uint8_t unread96[40];
    // The 40 bytes from offset 96 end at 136, where this field starts.
    int32_t exportNumber;
};

struct StartDocRec {
    RecordHeader header;
    uint32_t unread8;
};

struct EndBtcRec {
    RecordHeader header;
};

struct XferImgRec {
    RecordHeader header;
    // Two numbers of the host's whose meaning the plug-in does not need: they
    // are carried unchanged into fields 3 and 5 of each IMAGES.DAT line, where
    // the export application reads them. Hence the neutral names.
    uint32_t valueA;
    uint32_t valueB;
    // Three arrays of two 4-byte entries follow one another, so they start at 16, 24 and 32.
    int32_t sideNumber[2];
    const char* sideText[2];
    const char* sideImagePath[2];
};

struct EndDocRec {
    RecordHeader header;
    uint8_t unread8[8];
    const char* indexFields;
};

struct DisplayRec {
    RecordHeader header;
    uint32_t unread8;
    const char* outputRoot;
    uint32_t unread16;
    const char* batchName;
    uint32_t unread24;
    uint32_t unread28;
    void* listBox;
};

// outputRoot directly follows the header here, at 8, whereas DisplayRec has it at 12; the two
// layouts are not interchangeable.
struct BtcValidateRec {
    RecordHeader header;
    const char* outputRoot;
    uint32_t unread12;
    const char* batchName;
};

// The checks cover the fields by offset, so a changed member or packing stops the build instead of
// shifting what is read.
static_assert(offsetof(AppOpenRec, settingsPath) == 28 && sizeof(AppOpenRec) == 44, "AppOpenRec");
static_assert(offsetof(AppSetupRec, settingsPath) == 16 && offsetof(AppSetupRec, ownerWindow) == 20, "AppSetupRec");
static_assert(offsetof(StartBtcRec, outputRoot) == 28 && offsetof(StartBtcRec, settingsPath) == 40 &&
                  offsetof(StartBtcRec, batchName) == 52 && offsetof(StartBtcRec, exportNumber) == 136 &&
                  sizeof(StartBtcRec) == 140,
              "StartBtcRec");
// Neither record has a named field to check beyond its header, so the size stands in for the
// offsets.
static_assert(sizeof(StartDocRec) == 12 && sizeof(EndBtcRec) == 8, "StartDocRec, EndBtcRec");
static_assert(offsetof(XferImgRec, valueA) == 8 && offsetof(XferImgRec, valueB) == 12 &&
                  offsetof(XferImgRec, sideNumber) == 16 && offsetof(XferImgRec, sideText) == 24 &&
                  offsetof(XferImgRec, sideImagePath) == 32,
              "XferImgRec");
static_assert(offsetof(EndDocRec, indexFields) == 16, "EndDocRec");
static_assert(offsetof(DisplayRec, outputRoot) == 12 && offsetof(DisplayRec, batchName) == 20 &&
                  offsetof(DisplayRec, listBox) == 32,
              "DisplayRec");
static_assert(offsetof(BtcValidateRec, outputRoot) == 8 && offsetof(BtcValidateRec, batchName) == 16, "BtcValidateRec");
