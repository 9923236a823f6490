// IMAGES.DAT: one line per stored image side, from the transfer record and from
// the private tag of the side's own source image.
#include "output/image_index.h"

#include <cstring>

#include "output/index_file.h"
#include "output/tiff_tag_reader.h"
#include "records/records.h"
#include "records/state.h"
#include "text/format.h"
#include "text/text_or_empty.h"
#include "support/messages.h"

namespace {
constexpr uint32_t kExtraTextStart = 256;

const char* const kFixedFormat =
    "\"I06v\";\"01\";\"%010lu\";\"%010lu\";\"%010lu\";\"%010lu\";\"%5.5s\";\"%10.10s\";\"%10.10s\";"
    "\"%010lu\";\"%010lu\";\"%010lu\";\"%010lu\";\"%c\";\"%c\";\"%c\";\"%c\"";

bool IsSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The side code: five characters of sideText from position 10, padded on the left
// with blanks; five blanks when the text has no character beyond position 9.
// Reads at most 15 characters of the text. `*front` is set when position 10 is '0'.
void SideCode(const char* sideText, char code[6], bool* front) {
    std::memcpy(code, "     ", 6);
    *front = false;
    size_t length = 0;
    while (length < 11 && sideText[length] != '\0') ++length;
    if (length <= 10) return;
    *front = sideText[10] == '0';
    char taken[6];
    size_t n = 0;
    while (n < 5 && sideText[10 + n] != '\0') {
        taken[n] = sideText[10 + n];
        ++n;
    }
    std::memcpy(code + 5 - n, taken, n);
}

// A text of the block from `first` to `last`, stopping at a zero byte: leading
// blanks dropped, one blank added, right-aligned in ten and cut to its first ten.
void BlockText(const uint8_t* block, uint32_t first, uint32_t last, char out[11]) {
    char text[12];
    size_t n = 0;
    uint32_t i = first;
    while (i <= last && block[i] == ' ') ++i;
    for (; i <= last && block[i] != 0; ++i) text[n++] = char(block[i]);
    text[n++] = ' ';
    if (n > 10) n = 10;
    std::memset(out, ' ', 10);
    std::memcpy(out + 10 - n, text, n);
    out[10] = '\0';
}

// A decimal number at `at`, read as strtol reads a 32-bit long: white space,
// an optional sign, digits up to the first non-digit, never past the block's
// end; no digits give 0, and a value beyond the 32-bit signed range gives its
// nearer limit. The result is the value's 32 bits, so -5 shows as 4294967291.
uint32_t BlockNumber(const uint8_t* block, uint32_t at) {
    uint32_t i = at;
    while (i < kImageTagBlockSize && IsSpace(block[i])) ++i;
    bool negative = false;
    if (i < kImageTagBlockSize && (block[i] == '+' || block[i] == '-')) negative = block[i++] == '-';
    const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    uint64_t magnitude = 0;
    for (; i < kImageTagBlockSize && block[i] >= '0' && block[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + uint64_t(block[i] - '0');
        if (magnitude > limit) magnitude = limit;
    }
    const uint32_t bits = uint32_t(magnitude);
    return negative ? 0u - bits : bits;
}

char Flag(uint8_t c) {
    return c == '1' ? '1' : '0';
}
}  // namespace

// Contract: `text` splits at every ';' into pieces, each written as ;"piece".
// A last piece that is empty is left out, so an empty text writes nothing. Writes
// at most three characters per character of text plus one, and a NUL.
size_t AppendQuotedFields(char* destination, const char* text) {
    size_t n = 0;
    text = TextOrEmpty(text);
    const char* piece = text;
    for (const char* p = text;; ++p) {
        if (*p != ';' && *p != '\0') continue;
        if (*p == '\0' && p == piece) break;
        destination[n++] = ';';
        destination[n++] = '"';
        std::memcpy(destination + n, piece, size_t(p - piece));
        n += size_t(p - piece);
        destination[n++] = '"';
        if (*p == '\0') break;
        piece = p + 1;
    }
    destination[n] = '\0';
    return n;
}

// Contract: `line` holds kLineBufferSize bytes, `tagBlock` 512. The line is the
// 165-character fixed part, the extra fields of the block's text from position
// 256, and CR LF; the longest (937 bytes with its NUL) fits the line buffer.
size_t BuildImageIndexLine(char* line, const XferImgRec* record, int side, const uint8_t* tagBlock) {
    const char* sideText = TextOrEmpty(record->sideText[side]);
    char code[6];
    bool front;
    SideCode(sideText, code, &front);
    char field8[11];
    char field9[11];
    BlockText(tagBlock, 205, 214, field8);
    BlockText(tagBlock, 110, 118, field9);
    const unsigned long sideNumber = uint32_t(record->sideNumber[side]);

    FormatWhole(
        line, kLineBufferSize, kFixedFormat, static_cast<unsigned long>(record->valueA), sideNumber,
        static_cast<unsigned long>(record->valueB), sideNumber, code, field8, field9,
        static_cast<unsigned long>(BlockNumber(tagBlock, 120)), static_cast<unsigned long>(BlockNumber(tagBlock, 131)),
        static_cast<unsigned long>(BlockNumber(tagBlock, 142)), static_cast<unsigned long>(BlockNumber(tagBlock, 7)),
        front ? 'F' : 'R', Flag(tagBlock[155]), Flag(tagBlock[157]), '0');
    size_t length = std::strlen(line);  // always 165: every field has a fixed width

    const uint8_t first = tagBlock[kExtraTextStart];
    if (first != 0 && first != ':') {
        char extra[kImageTagBlockSize - kExtraTextStart + 1];
        size_t n = 0;
        for (uint32_t i = kExtraTextStart; i < kImageTagBlockSize && tagBlock[i] != 0 && tagBlock[i] != ':'; ++i)
            extra[n++] = char(tagBlock[i]);
        extra[n] = '\0';
        length += AppendQuotedFields(line + length, extra);
    }
    line[length++] = '\r';
    line[length++] = '\n';
    line[length] = '\0';
    return length;
}

// Contract: 1 when the whole line reached IMAGES.DAT; 0 after a failed or short
// write, shown naming imagesPath, which leaves the file as it was before the line. A source image that cannot be read
// gives a line from an all-zero block, without a message.
int32_t WriteImageIndexLine(const XferImgRec* record, int side) {
    uint8_t block[kImageTagBlockSize];
    std::memset(block, 0, sizeof block);
    const char* source = record->sideImagePath[side];
    FileHandle file = source != nullptr ? g_platform.openFile(source, FILE_OPEN_READ) : nullptr;
    if (file != nullptr) {
        ReadTiffTag(file, kImageTag, block, kImageTagBlockSize);
        g_platform.closeFile(file);
    }
    return WriteImageIndexLineFromTag(record, side, block);
}

// Contract: as WriteImageIndexLine, with the tag block read already.
int32_t WriteImageIndexLineFromTag(const XferImgRec* record, int side, const uint8_t* tagBlock) {
    const size_t length = BuildImageIndexLine(lineBuffer, record, side, tagBlock);
    if (!AppendIndexLine(BatchContext.imagesFile, lineBuffer, uint32_t(length))) {
        ShowInfo("%s : Write file failed", BatchContext.imagesPath);
        return 0;
    }
    return 1;
}
