// The image-processing component's work: a multi-page TIFF page appender that
// copies each page's compressed data as it stands. Paths are the OS's own.
#pragma once

#include <cstdint>

// What an operation did: 0 success, every failure negative. A failure leaves the document
// (or what its name held before a start) as it was.
enum MultiTiffResult : int32_t {
    kTiffOk = 0,                   // the page is in the document, whole
    kTiffBadArgument = -1,         // a path is missing, or an append's page is the document itself
    kTiffPageUnreadable = -2,      // the page file cannot be opened or read
    kTiffPageInvalid = -3,         // not a TIFF, or a directory, value or strip it uses is broken
    kTiffPageUnsupported = -4,     // a page that cannot go into the document whole
    kTiffDocumentUnreadable = -5,  // the document cannot be opened or read
    kTiffDocumentInvalid = -6,     // not a classic TIFF, or its directory chain is broken
    kTiffWriteFailed = -7,         // writing the document failed
    kTiffTooLarge = -8,            // the document would pass 2 GiB - 1 bytes
    kTiffOutOfMemory = -9,         // memory ran out
};

// The check that gave a failure; TiffCheckName spells each one.
enum class TiffCheck : uint8_t {
    None,
    Argument,           // a path is missing
    OwnDocument,        // an append's page is the document itself, by whatever path it is named
    PageOpen,           // the page file cannot be opened or measured
    PageRead,           // a read of the page failed
    Header,             // no TIFF or BigTIFF header
    DirectoryPlace,     // a directory with no entries, or not wholly in the file
    EntryCount,         // a BigTIFF directory of more than 65,535 entries
    Metadata,           // more than 16 MiB of directories and values
    WideValue,          // a BigTIFF count or value past 32 bits (the tag says which)
    ValueOutside,       // a value of the tag lies past the end of the file
    Loop,               // a directory points back at one already read, or two share bytes
    Depth,              // directories nested deeper than the bound
    DirectoryCount,     // more directories than the bound
    ImageBlocks,        // no strips or tiles, or their offsets are not offsets
    ByteCounts,         // byte counts that do not match the offsets
    NoByteCounts,       // compressed data without byte counts
    BlockOutside,       // a strip or tile past the end of the file
    Turn,               // samples that cannot be turned to the other byte order
    JpegTable,          // an old-style JPEG table outside the file, or not an offset
    Dimensions,         // ImageWidth or ImageLength missing or 0
    DocumentOpen,       // the document cannot be opened or read
    DocumentHeader,     // the document is not a classic TIFF
    DocumentChain,      // a link of the chain is broken, loops, or is too long
    DocumentLink,       // something of the document lies over the link an append rewrites
    DocumentSize,       // the document would pass 2 GiB - 1 bytes
    DocumentImageData,  // a page of the document names strips or tiles it does not hold
    Write,              // a write, or the rename of the new document, failed
    Memory,             // memory ran out
};

// A result with the check that gave it, and the tag at fault where one tag is (else 0).
struct TiffOutcome {
    int32_t result = kTiffOk;
    TiffCheck check = TiffCheck::None;
    uint16_t tag = 0;
};

// A word or two for the check, as messages and tests name it.
const char* TiffCheckName(TiffCheck check);

// Begins `documentPath` with the single page of `pagePath`.
TiffOutcome StartMultiTiffWithReason(const char* documentPath, const char* pagePath);
// Appends the first page of `pagePath` after the pages of `documentPath`.
TiffOutcome AppendMultiTiffWithReason(const char* documentPath, const char* pagePath);

// The same, as a MultiTiffResult.
int32_t StartMultiTiff(const char* documentPath, const char* pagePath);
int32_t AppendMultiTiff(const char* documentPath, const char* pagePath);
