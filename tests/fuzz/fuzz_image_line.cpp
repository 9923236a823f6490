// The IMAGES.DAT line over arbitrary 512-byte tag blocks and side texts.
// Input: valueA, valueB, sideNumber (4 bytes each, little-endian), one byte
// whose low bit is the side, the side text up to a NUL, then the tag block
// (zero-padded to 512 bytes). The line is compared byte for byte with a model
// of the documented layout; the fixed part is 165 characters, the line at
// most 2,099 bytes and ends in CR LF. AppendQuotedFields is also run alone on
// the side text, into exactly the room its model needs.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output/image_index.h"
#include "records/records.h"
#include "records/state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int kFixedLength = 165;
// Widths of the seventeen fixed fields; each is wrapped in quotes, joined by ';'.
constexpr int kWidths[17] = {4, 2, 10, 10, 10, 10, 5, 10, 10, 10, 10, 10, 10, 1, 1, 1, 1};

int FieldOffset(int field) {  // 1-based field number -> offset of its content
    int offset = 1;
    for (int i = 0; i + 1 < field; ++i) offset += kWidths[i] + 3;
    return offset;
}

std::string ModelQuotedFields(const std::string& text) {
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t semicolon = text.find(';', start);
        if (semicolon == std::string::npos) break;
        out += ";\"" + text.substr(start, semicolon - start) + "\"";
        start = semicolon + 1;
    }
    if (start < text.size()) out += ";\"" + text.substr(start) + "\"";
    return out;
}

// Field 8 and 9: the text up to `last` or a zero byte, leading blanks dropped,
// one blank added, then "%10.10s".
std::string ModelBlockText(const uint8_t* block, int first, int last) {
    std::string text;
    for (int i = first; i <= last && block[i]; ++i) text += char(block[i]);
    size_t blanks = text.find_first_not_of(' ');
    text = blanks == std::string::npos ? std::string() : text.substr(blanks);
    text += ' ';
    if (text.size() > 10) text.resize(10);
    return std::string(10 - text.size(), ' ') + text;
}

bool IsSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number at `at`; *exact is false when its digits leave the 32-bit range,
// whose result the contract leaves open.
uint32_t ModelNumber(const uint8_t* block, int at, bool* exact) {
    int i = at;
    while (i < 512 && IsSpace(block[i])) ++i;
    bool negative = false;
    if (i < 512 && (block[i] == '+' || block[i] == '-')) negative = block[i++] == '-';
    uint64_t value = 0;
    *exact = true;
    for (; i < 512 && block[i] >= '0' && block[i] <= '9'; ++i) {
        value = value * 10 + (block[i] - '0');
        if (value > 0x80000000ull) {
            *exact = false;
            value = 0x80000000ull;
        }
    }
    if (!negative && value == 0x80000000ull) *exact = false;
    return negative ? uint32_t(0) - uint32_t(value) : uint32_t(value);
}

std::string ModelLine(const XferImgRec& record, int side, const uint8_t* block, bool exact[4]) {
    const char* sideText = record.sideText[side];
    size_t textLength = std::strlen(sideText);
    char code[6] = "     ";
    if (textLength > 10) std::snprintf(code, sizeof code, "%5.5s", sideText + 10);
    char front = textLength > 10 && sideText[10] == '0' ? 'F' : 'R';
    std::string field8 = ModelBlockText(block, 205, 214);
    std::string field9 = ModelBlockText(block, 110, 118);
    uint32_t numbers[4];
    const int at[4] = {120, 131, 142, 7};
    for (int i = 0; i < 4; ++i) numbers[i] = ModelNumber(block, at[i], &exact[i]);
    char fixed[400];
    int n = std::snprintf(fixed, sizeof fixed,
                          "\"I06v\";\"01\";\"%010lu\";\"%010lu\";\"%010lu\";\"%010lu\";\"%5.5s\";\"%10.10s\";"
                          "\"%10.10s\";\"%010lu\";\"%010lu\";\"%010lu\";\"%010lu\";\"%c\";\"%c\";\"%c\";\"%c\"",
                          (unsigned long)record.valueA, (unsigned long)uint32_t(record.sideNumber[side]),
                          (unsigned long)record.valueB, (unsigned long)uint32_t(record.sideNumber[side]), code,
                          field8.c_str(), field9.c_str(), (unsigned long)numbers[0], (unsigned long)numbers[1],
                          (unsigned long)numbers[2], (unsigned long)numbers[3], front, block[155] == '1' ? '1' : '0',
                          block[157] == '1' ? '1' : '0', '0');
    std::string line(fixed, n);
    if (block[256] != 0 && block[256] != ':') {
        std::string extra;
        for (int i = 256; i < 512 && block[i] && block[i] != ':'; ++i) extra += char(block[i]);
        line += ModelQuotedFields(extra);
    }
    return line + "\r\n";
}

uint32_t Little32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void CheckQuotedFields(const std::string& text) {
    std::string model = ModelQuotedFields(text);
    char* out = new char[model.size() + 1];
    std::memset(out, 0xCC, model.size() + 1);
    size_t n = AppendQuotedFields(out, text.c_str());
    FUZZ_CHECK(n == model.size());
    FUZZ_CHECK(std::memcmp(out, model.data(), n) == 0 && out[n] == 0);
    delete[] out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 13 || size > 4096) return 0;
    XferImgRec record;
    std::memset(&record, 0, sizeof record);
    record.header.signature = kXferImgSignature;
    record.header.version = 1;
    record.valueA = Little32(data);
    record.valueB = Little32(data + 4);
    int side = data[12] & 1;
    record.sideNumber[side] = int32_t(Little32(data + 8));
    record.sideNumber[1 - side] = -1;
    const uint8_t* rest = data + 13;
    size_t restSize = size - 13;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(rest, 0, restSize));
    size_t textLength = nul ? size_t(nul - rest) : restSize;
    std::string sideText(reinterpret_cast<const char*>(rest), textLength);
    record.sideText[side] = sideText.c_str();
    record.sideImagePath[side] = "unused.tif";
    uint8_t* block = new uint8_t[kImageTagBlockSize];
    std::memset(block, 0, kImageTagBlockSize);
    if (nul) {
        size_t blockBytes = restSize - textLength - 1;
        std::memcpy(block, nul + 1, blockBytes < kImageTagBlockSize ? blockBytes : kImageTagBlockSize);
    }

    char* line = new char[kLineBufferSize];
    std::memset(line, 0xCC, kLineBufferSize);
    size_t n = BuildImageIndexLine(line, &record, side, block);
    bool exact[4];
    std::string model = ModelLine(record, side, block, exact);

    FUZZ_CHECK(n <= kLineBufferSize - 1);
    FUZZ_CHECK(n >= kFixedLength + 2 && line[n - 2] == '\r' && line[n - 1] == '\n');
    FUZZ_CHECK(line[kFixedLength - 1] == '"' && (line[kFixedLength] == ';' || line[kFixedLength] == '\r'));
    FUZZ_CHECK(n == model.size());
    // Numbers beyond 32 bits are left open: their ten digits are not compared.
    const int numberFields[4] = {10, 11, 12, 13};
    for (int i = 0; i < 4; ++i) {
        if (exact[i]) continue;
        int at = FieldOffset(numberFields[i]);
        for (int k = 0; k < 10; ++k) FUZZ_CHECK(line[at + k] >= '0' && line[at + k] <= '9');
        std::memcpy(&model[at], line + at, 10);
    }
    FUZZ_CHECK(std::memcmp(line, model.data(), n) == 0);

    CheckQuotedFields(sideText);
    delete[] line;
    delete[] block;
    return 0;
}
