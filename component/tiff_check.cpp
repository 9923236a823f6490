/*
 * Maps each reason for refusing a page or document to a short fixed phrase. The phrases carry no
 * tag number: a TiffOutcome keeps the tag beside its check, so a message that should name the
 * entry has to add it. The results are string literals, valid for the whole run and not to be
 * freed.
 */
#include "component/multitiff.h"

const char* TiffCheckName(TiffCheck check) {
    switch (check) {
    case TiffCheck::None: return "none";
    case TiffCheck::Argument: return "missing path";
    case TiffCheck::OwnDocument: return "page is the document";
    case TiffCheck::PageOpen: return "page not opened";
    case TiffCheck::PageRead: return "page read failed";
    case TiffCheck::Header: return "no TIFF header";
    case TiffCheck::DirectoryPlace: return "directory outside the file";
    case TiffCheck::EntryCount: return "too many entries";
    case TiffCheck::Metadata: return "too much metadata";
    case TiffCheck::WideValue: return "value past 32 bits";
    case TiffCheck::ValueOutside: return "value past the end";
    case TiffCheck::Loop: return "directory loop";
    case TiffCheck::Depth: return "directories nested too deep";
    case TiffCheck::DirectoryCount: return "too many directories";
    case TiffCheck::ImageBlocks: return "no image blocks";
    case TiffCheck::ByteCounts: return "byte counts do not match";
    case TiffCheck::NoByteCounts: return "no byte counts";
    case TiffCheck::BlockOutside: return "image data past the end";
    case TiffCheck::Turn: return "samples cannot be turned";
    case TiffCheck::JpegTable: return "JPEG table outside the file";
    case TiffCheck::Dimensions: return "no image dimensions";
    case TiffCheck::DocumentOpen: return "document not opened";
    case TiffCheck::DocumentHeader: return "document not a classic TIFF";
    case TiffCheck::DocumentChain: return "document chain broken";
    case TiffCheck::DocumentLink: return "document link covered";
    case TiffCheck::DocumentSize: return "document too large";
    case TiffCheck::DocumentImageData: return "document image data outside";
    case TiffCheck::Write: return "write failed";
    case TiffCheck::Memory: return "out of memory";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new check without a phrase. Only a value that matches no case gets here.
    return "unknown";
}
