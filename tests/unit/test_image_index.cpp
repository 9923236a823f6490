// The IMAGES.DAT line: the worked example, every field at its edges, the extra
// fields, and the line written from the source image's own tag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "output/image_index.h"
#include "records/records.h"
#include "records/state.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/output_fake.h"

namespace {
// Checks the text line that describes one side of a scanned image, first as built in memory and
// then as appended to IMAGES.DAT. The builder tests fill a zeroed 512-byte block and a record,
// pass both through `Build`, and pick single fields out of the result by position. The writer
// tests store such a block as a tag in a fake TIFF and read the output back from the fake
// platform. Those tests share the global `BatchContext` and `g_platform`, so an `OpenImages` has
// to exist before a line is written or a platform entry is replaced.
constexpr size_t kFixed = 165;
// The widths add up to 115; two quotes around each of the 17 fields add 34 and the semicolons
// between them 16, which makes the 165 of `kFixed`.
constexpr int kWidths[17] = {4, 2, 10, 10, 10, 10, 5, 10, 10, 10, 10, 10, 10, 1, 1, 1, 1};

// The content of fixed field `field` (1-based) of a line.
std::string Field(const std::string& line, int field) {
    // Starts behind the first quote; each earlier field adds its width and three characters, the
    // closing quote, the semicolon and the next opening quote. Field 3 thus starts at 1 + (4 + 3)
    // + (2 + 3) = 13.
    size_t at = 1;
    for (int i = 0; i + 1 < field; ++i) at += size_t(kWidths[i]) + 3;
    return line.substr(at, size_t(kWidths[field - 1]));
}

// A source block that starts as all zeros, so whatever a test does not set reads as empty. `At`
// copies without a bounds check and adds no NUL: position plus length must stay within 512, and a
// zero byte inside the text needs a string built with an explicit length. It returns the block so
// that calls can be chained.
struct Block {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kImageTagBlockSize, 0);  // exactly 512 on the heap
    Block& At(size_t position, const std::string& text) {
        std::memcpy(&bytes[position], text.data(), text.size());
        return *this;
    }
};

// Position 7 feeds field 13, 110 field 9, 120, 131 and 142 fields 10 to 12, 155 and 157 fields 15
// and 16, and 205 field 8. The text at 256 gives the extra fields and ends at the colon, so
// `gamma` must not appear in the line.
Block WorkedExampleBlock() {
    Block block;
    block.At(7, "123 ").At(110, "    12345").At(120, "250 ").At(131, "100 ").At(142, "2 ");
    block.At(155, "1").At(157, "0").At(205, "    INV042").At(256, std::string("alpha;beta:gamma\0", 17));
    return block;
}

// Only the chosen side gets a real number; the other gets -1, so a builder that reads the wrong
// side gives a different line.
XferImgRec WorkedExampleRecord(int side, const char* sideText) {
    XferImgRec record = MakeRecord<XferImgRec>(kXferImgSignature);
    record.valueA = 12;
    record.valueB = 3;
    record.sideNumber[side] = 1;
    record.sideNumber[1 - side] = -1;
    record.sideText[side] = sideText;
    return record;
}

// Builds into a poisoned line buffer and checks the length, the NUL and the tail.
std::string Build(const XferImgRec& record, int side, const Block& block) {
    // The poison is cast to char here and in the comparison below, because a plain 0xCC would
    // never equal a byte held in a signed char.
    std::vector<char> line(kLineBufferSize, char(0xCC));
    size_t n = BuildImageIndexLine(line.data(), &record, side, block.bytes.data());
    EXPECT_LT(n, kLineBufferSize);
    EXPECT_EQ(line[n], '\0');
    EXPECT_EQ(std::strlen(line.data()), n);
    // Without this guard, a line that fills the buffer up to its NUL would make the tail check
    // read past the end.
    if (n + 1 < kLineBufferSize) {
        EXPECT_EQ(line[n + 1], char(0xCC));
    }
    return std::string(line.data(), n);
}

// `valueA` gives field 3 and `valueB` field 5, while the side number appears twice, in fields 4
// and 6. The side text `000000004201234` gives `01234` from position 10 on, and the `0` at that
// position makes field 14 an `F`.
const std::string kWorkedExampleLine =
    "\"I06v\";\"01\";\"0000000012\";\"0000000001\";\"0000000003\";\"0000000001\";\"01234\";\"   INV042 \";"
    "\"    12345 \";\"0000000250\";\"0000000100\";\"0000000002\";\"0000000123\";\"F\";\"1\";\"0\";\"0\";"
    "\"alpha\";\"beta\"\r\n";

TEST(BuildImageIndexLine, BuildsTheWorkedExampleOnEitherSide) {
    for (int side : {0, 1}) {
        XferImgRec record = WorkedExampleRecord(side, "000000004201234");
        const std::string line = Build(record, side, WorkedExampleBlock());
        EXPECT_EQ(line, kWorkedExampleLine) << side;
        EXPECT_EQ(line.find(";\"alpha\""), kFixed) << "the fixed part is 165 characters";
    }
}

// Pushes the numbers to their limits: the nines from position 0 to 255 overflow every number of
// the block, yet each still takes ten digits. The colon at 256 rules out extra fields, so the
// whole line is 165 characters plus CR and LF.
TEST(BuildImageIndexLine, TheFixedPartIsAlways165Characters) {
    XferImgRec record = WorkedExampleRecord(0, "");
    record.valueA = 4294967295u;
    record.valueB = 0;
    record.sideNumber[0] = 2147483647;
    Block block;
    block.At(0, std::string(256, '9')).At(256, ":");
    const std::string line = Build(record, 0, block);
    EXPECT_EQ(line.size(), kFixed + 2);
    EXPECT_EQ(Field(line, 3), "4294967295");
    EXPECT_EQ(Field(line, 4), "2147483647");
    EXPECT_EQ(Field(line, 6), "2147483647");
    EXPECT_EQ(Field(line, 5), "0000000000");
    EXPECT_EQ(Field(line, 17), "0");
    EXPECT_EQ(line.substr(kFixed), "\r\n");
}

// Field 7 takes up to five characters from position 10 of the side text and pads them on the left;
// field 14 is `F` only when the character at position 10 is `0`. A null or short text therefore
// gives blanks and `R`.
TEST(BuildImageIndexLine, SideCodeAndFrontFromTheSideText) {
    struct Case {
        const char* sideText;
        const char* code;
        const char* front;
    } cases[] = {
        {"0123456789", "     ", "R"},   // 10 characters: position 10 is the NUL
        {"01234567890", "    0", "F"},  // 11, the last '0'
        {"01234567891", "    1", "R"},
        {"0123456789012", "  012", "F"},
        {"000000004201234", "01234", "F"},
        {"00000000420123456789", "01234", "F"},  // cut to five
        {"", "     ", "R"},
        {nullptr, "     ", "R"},
    };
    for (const Case& c : cases) {
        XferImgRec record = WorkedExampleRecord(0, c.sideText);
        const std::string line = Build(record, 0, Block());
        EXPECT_EQ(Field(line, 7), c.code) << (c.sideText ? c.sideText : "(null)");
        EXPECT_EQ(Field(line, 14), c.front) << (c.sideText ? c.sideText : "(null)");
    }
}

// Field 8 reads at most ten bytes from 205, stops at a zero, drops leading blanks, adds one blank
// behind and aligns right in ten: `    INV042` becomes `   INV042 `. With ten characters there is
// no room for the added blank. Field 9 reads nine bytes from 110, so its closing blank always
// fits.
TEST(BuildImageIndexLine, TextFieldsOfTheBlock) {
    struct Case {
        size_t position;
        std::string bytes;
        int field;
        const char* expected;
    } cases[] = {
        {205, "    INV042", 8, "   INV042 "},
        {205, "ABCDEFGHIJ", 8, "ABCDEFGHIJ"},  // ten non-blank characters stand alone
        {205, " ABCDEFGHI", 8, "ABCDEFGHI "},
        {205, "ABCDEFGHIJKLMNOP", 8, "ABCDEFGHIJ"},  // 215 on is not part of the field
        {205, std::string("AB\0CD", 5), 8, "       AB "},
        {205, std::string("\0XYZ", 4), 8, "          "},
        {205, "\tX", 8, "       \tX "},  // only blanks are dropped
        {205, "          ", 8, "          "},
        {110, "    12345", 9, "    12345 "},
        {110, "123456789", 9, "123456789 "},  // nine at most: always a trailing blank
        {110, "1234567890", 9, "123456789 "},
        {110, "         ", 9, "          "},
        {110,
         std::string("\0"
                     "12345678",
                     9),
         9, "          "},
        {110, "  \"q\";", 9, "     \"q\"; "},  // written unchanged, quotes and all
    };
    for (const Case& c : cases) {
        Block block;
        block.At(c.position, c.bytes);
        const std::string line = Build(WorkedExampleRecord(0, ""), 0, block);
        EXPECT_EQ(Field(line, c.field), c.expected) << c.position << " " << c.bytes;
    }
}

// Numbers are parsed as signed 32-bit values, held at their limits on overflow, and then printed
// unsigned in ten digits. So `-5` comes out as 4294967291, which is 2^32 - 5, and text without a
// leading number gives zero.
TEST(BuildImageIndexLine, NumbersOfTheBlock) {
    struct Case {
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"250 ", "0000000250"},
        {"-5", "4294967291"},
        {"-1", "4294967295"},
        {"+42x", "0000000042"},
        {" \t\n\v\f\r7", "0000000007"},
        {"- 5", "0000000000"},
        {"-", "0000000000"},
        {"abc", "0000000000"},
        {"", "0000000000"},
        {"0007", "0000000007"},
        {"2147483647", "2147483647"},
        {"-2147483648", "2147483648"},
        {"2147483648", "2147483647"},  // beyond the signed range: its limit, as strtol gives
        {"99999999999999", "2147483647"},
        {"-99999999999999", "2147483648"},
    };
    const size_t positions[4] = {120, 131, 142, 7};
    const int fields[4] = {10, 11, 12, 13};
    for (const Case& c : cases) {
        for (int k = 0; k < 4; ++k) {
            Block block;
            // Positions 120, 131 and 142 lie eleven bytes apart, so eleven is the most that fits.
            // `99999999999999` is cut to eleven nines here and still overflows.
            block.At(positions[k], c.bytes.substr(0, 11));  // never into the next number's place
            const std::string line = Build(WorkedExampleRecord(0, ""), 0, block);
            EXPECT_EQ(Field(line, fields[k]), c.expected) << c.bytes << " at " << positions[k];
            // Later numbers that start beyond the copied bytes must still read as zero: a value at
            // 7 leaves the fields from 120, 131 and 142 at zero.
            for (int other = 0; other < 4; ++other)
                if (other != k && positions[other] > positions[k] + 11) {
                    EXPECT_EQ(Field(line, fields[other]), "0000000000");
                }
        }
    }
}

TEST(BuildImageIndexLine, ANumberStopsAtTheEndOfTheBlock) {
    Block block;
    // The run of ones also covers 155, 157 and the text from 256, which is why both flags are `1`
    // and a single extra field of 256 characters follows.
    block.At(142, std::string(512 - 142, '1'));  // digits up to the last byte, no zero after them
    const std::string line = Build(WorkedExampleRecord(0, ""), 0, block);
    EXPECT_EQ(Field(line, 12), "2147483647");
    EXPECT_EQ(Field(line, 15), "1");
    EXPECT_EQ(Field(line, 16), "1");
    EXPECT_EQ(line.substr(kFixed), ";\"" + std::string(256, '1') + "\"\r\n");
}

// Only the character `1` sets a flag; a zero byte, `Y` or `2` all give `0`.
TEST(BuildImageIndexLine, FlagsOfTheBlock) {
    struct Case {
        char at155, at157;
        const char* field15;
        const char* field16;
    } cases[] = {
        {'1', '1', "1", "1"}, {'1', '0', "1", "0"}, {'0', '1', "0", "1"}, {'\0', '\0', "0", "0"}, {'Y', '2', "0", "0"}};
    for (const Case& c : cases) {
        Block block;
        block.bytes[155] = uint8_t(c.at155);
        block.bytes[157] = uint8_t(c.at157);
        const std::string line = Build(WorkedExampleRecord(0, ""), 0, block);
        EXPECT_EQ(Field(line, 15), c.field15);
        EXPECT_EQ(Field(line, 16), c.field16);
    }
}

// The text from 256 ends at the first colon, at a zero byte or at the end of the block, whichever
// comes first, and is then split at semicolons. With neither colon nor zero, all 256 bytes up to
// position 511 are used.
TEST(BuildImageIndexLine, ExtraFieldsFromPosition256) {
    struct Case {
        std::string bytes;
        std::string tail;
    } cases[] = {
        {std::string("alpha;beta:gamma\0", 17), ";\"alpha\";\"beta\"\r\n"},
        {":alpha;beta", "\r\n"},  // ':' first: nothing, whatever follows
        {std::string("\0alpha", 6), "\r\n"},
        {"x:", ";\"x\"\r\n"},
        {";", ";\"\"\r\n"},
        {"a\"b;c", ";\"a\"b\";\"c\"\r\n"},                                  // a quote is written unchanged
        {std::string(256, 'x'), ";\"" + std::string(256, 'x') + "\"\r\n"},  // up to 511, no zero
        {std::string(256, ';'),
         [] {
             std::string fields;
             // Every semicolon ends one empty field, written as three characters, so 256 of them
             // add 768.
             for (int i = 0; i < 256; ++i) fields += ";\"\"";
             return fields + "\r\n";
         }()},
        {std::string(255, ';') + "z",
         [] {
             std::string fields;
             // The 255 empty fields take 765 characters and the last field with its `z` takes
             // four, hence 769.
             for (int i = 0; i < 255; ++i) fields += ";\"\"";
             return fields + ";\"z\"\r\n";  // the longest line: 165 + 769 + 2
         }()},
    };
    for (const Case& c : cases) {
        Block block;
        block.At(256, c.bytes);
        const std::string line = Build(WorkedExampleRecord(0, ""), 0, block);
        EXPECT_EQ(line.substr(kFixed), c.tail) << c.bytes;
    }
}

// A semicolon ends a field, and what follows the last one counts only if it is not empty: `alpha;`
// gives one field, `;beta` gives two, and an empty text gives none. The return value is the length
// without the NUL, and the byte behind the NUL stays untouched.
TEST(AppendQuotedFields, SplitsAtEverySemicolon) {
    struct Case {
        const char* text;
        const char* fields;
    } cases[] = {
        {"alpha;beta", ";\"alpha\";\"beta\""},
        {"alpha;", ";\"alpha\""},
        {";beta", ";\"\";\"beta\""},
        {"a;;b", ";\"a\";\"\";\"b\""},
        {"", ""},
        {";", ";\"\""},
        {";;", ";\"\";\"\""},
        {"one", ";\"one\""},
        {"\"", ";\"\"\""},
    };
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, 0xCC, sizeof out);
        const size_t n = AppendQuotedFields(out, c.text);
        EXPECT_EQ(n, std::strlen(c.fields)) << c.text;
        EXPECT_EQ(std::string(out, n), c.fields) << c.text;
        EXPECT_EQ(out[n], '\0');
        EXPECT_EQ(out[n + 1], char(0xCC));
    }
}

// A batch with IMAGES.DAT open in memory and a source image with a tag.
struct OpenImages {
    // IMAGES.DAT is opened through `g_platform` in the constructor, so opens, writes and failures
    // that a test counts or sets up afterwards start with the call under test. Its handle stays
    // open, which is why the tests expect exactly one open handle at the end.
    FakePlatform fake;
    OpenImages() {
        fake.AddFolder("C:\\OUT");
        fake.AddFolder("C:\\OUT\\B1");
        fake.AddFolder("C:\\SCAN");
        std::strcpy(BatchContext.batchFolder, "C:\\OUT\\B1");
        std::strcpy(BatchContext.imagesPath, "C:\\OUT\\B1\\IMAGES.DAT");
        BatchContext.imagesFile = g_platform.openFile(BatchContext.imagesPath, FILE_CREATE_WRITE);
        BatchContext.state = BATCH_OPEN;
    }
    std::string File() { return fake.FileData("C:\\OUT\\B1\\IMAGES.DAT"); }
};

// Keeps all 512 bytes, zeros included, so the tag holds the block exactly as the builder tests see
// it.
std::string BlockText(const Block& block) {
    return std::string(block.bytes.begin(), block.bytes.end());
}

std::vector<std::pair<std::string, int>> opens;
// Platform entries are plain function pointers and cannot capture, so the log is a global that the
// test clears before use. The call is passed on through `inner`.
FileHandle RecordingOpen(const char* path, FileMode mode) {
    opens.emplace_back(path, int(mode));
    return CountdownEntry<&PlatformOps::openFile>::inner(path, mode);
}

TEST(WriteImageIndexLine, ReadsTheTagOfTheSourceImageAndAppendsTheLine) {
    OpenImages batch;
    batch.fake.AddFile("C:\\SCAN\\p1.tif", TiffWithTag(kImageTag, BlockText(WorkedExampleBlock())));
    // Failing call 0 means that no call fails; it is done for `inner`, which `RecordingOpen`
    // relies on, and so comes before the entry is replaced.
    FailNthCall<&PlatformOps::openFile>(0);
    g_platform.openFile = RecordingOpen;
    opens.clear();
    XferImgRec record = WorkedExampleRecord(1, "000000004201234");
    record.sideImagePath[1] = "C:\\SCAN\\p1.tif";
    EXPECT_EQ(WriteImageIndexLine(&record, 1), 1);
    EXPECT_EQ(WriteImageIndexLine(&record, 1), 1);
    EXPECT_EQ(batch.File(), kWorkedExampleLine + kWorkedExampleLine);
    // Two lines cause two opens, both of the source image: IMAGES.DAT is written through the
    // handle already in `BatchContext` and is not opened again.
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0], std::make_pair(std::string("C:\\SCAN\\p1.tif"), int(FILE_OPEN_READ)));
    EXPECT_EQ(batch.fake.CallsOf("closeFile").size(), 2u) << "the source is closed again";
    EXPECT_EQ(batch.fake.OpenHandles(), 1) << "only IMAGES.DAT stays open";
    EXPECT_TRUE(batch.fake.boxes.empty());
}

TEST(WriteImageIndexLine, ATagOfMoreThan512BytesWithoutZero) {
    OpenImages batch;
    Block block;
    block.At(256, std::string(256, 'x'));
    // The tag is 812 bytes long, but only the first 512 count, so none of the `y` bytes may reach
    // the line.
    batch.fake.AddFile("C:\\SCAN\\p1.tif", TiffWithTag(kImageTag, BlockText(block) + std::string(300, 'y')));
    XferImgRec record = WorkedExampleRecord(0, "");
    record.sideImagePath[0] = "C:\\SCAN\\p1.tif";
    EXPECT_EQ(WriteImageIndexLine(&record, 0), 1);
    EXPECT_EQ(batch.File().substr(kFixed), ";\"" + std::string(256, 'x') + "\"\r\n");
}

// An absent source, a file that is no TIFF, a different tag and a big-endian header all count as
// having no tag: the line is still written with the record's own values, the result is 1 and no
// message appears.
TEST(WriteImageIndexLine, WithoutTagTheBlockIsAllZero) {
    const std::string zeroLine = [] {
        XferImgRec record = WorkedExampleRecord(0, "000000004201234");
        return Build(record, 0, Block());
    }();
    EXPECT_EQ(zeroLine,
              "\"I06v\";\"01\";\"0000000012\";\"0000000001\";\"0000000003\";\"0000000001\";\"01234\";"
              "\"          \";\"          \";\"0000000000\";\"0000000000\";\"0000000000\";\"0000000000\";"
              "\"F\";\"0\";\"0\";\"0\"\r\n");
    struct Case {
        const char* what;
        std::string file;  // empty: no source file at all
    } cases[] = {
        {"missing", ""},
        {"not a TIFF", "just some bytes, no header"},
        {"another tag only", TiffWithTag(kImageTag - 1, BlockText(WorkedExampleBlock()))},
        {"big-endian", "MM" + TiffWithTag(kImageTag, BlockText(WorkedExampleBlock())).substr(2)},
    };
    for (const Case& c : cases) {
        OpenImages batch;
        if (!c.file.empty()) batch.fake.AddFile("C:\\SCAN\\p1.tif", c.file);
        XferImgRec record = WorkedExampleRecord(0, "000000004201234");
        record.sideImagePath[0] = "C:\\SCAN\\p1.tif";
        EXPECT_EQ(WriteImageIndexLine(&record, 0), 1) << c.what;
        EXPECT_EQ(batch.File(), zeroLine) << c.what;
        EXPECT_TRUE(batch.fake.boxes.empty()) << c.what;
        EXPECT_EQ(batch.fake.OpenHandles(), 1) << c.what;
    }
}

uint32_t shortBy = 0;
// Hands on fewer bytes than asked for while the call itself can still succeed, so the caller can
// notice the loss only from `written`. `shortBy` must not be larger than `size`, or the unsigned
// subtraction wraps around.
int ShortWrite(FileHandle file, const void* data, uint32_t size, uint32_t* written) {
    return CountdownEntry<&PlatformOps::writeFile>::inner(file, data, size - shortBy, written);
}

TEST(WriteImageIndexLine, AFailedOrShortWriteIsShownAndGivesZero) {
    {
        OpenImages batch;
        FailNthCall<&PlatformOps::writeFile>(1);
        XferImgRec record = WorkedExampleRecord(0, "");
        EXPECT_EQ(WriteImageIndexLine(&record, 0), 0);
        ASSERT_EQ(batch.fake.boxes.size(), 1u);
        EXPECT_EQ(batch.fake.boxes[0].text, "C:\\OUT\\B1\\IMAGES.DAT : Write file failed");
        EXPECT_EQ(batch.fake.boxes[0].style, 0x40u);
    }
    {
        OpenImages batch;
        FailNthCall<&PlatformOps::writeFile>(0);
        g_platform.writeFile = ShortWrite;
        // The line loses only its last byte, the LF, which must already count as a failed write.
        shortBy = 1;
        XferImgRec record = WorkedExampleRecord(0, "");
        EXPECT_EQ(WriteImageIndexLine(&record, 0), 0);
        ASSERT_EQ(batch.fake.boxes.size(), 1u);
        EXPECT_EQ(batch.fake.boxes[0].text, "C:\\OUT\\B1\\IMAGES.DAT : Write file failed");
        EXPECT_EQ(batch.File(), "") << "the part written is cut back, nothing is retried";
    }
    {
        // After a whole line, a cut one leaves the file as it was, and the next
        // line follows the whole one.
        OpenImages batch;
        XferImgRec record = WorkedExampleRecord(0, "");
        EXPECT_EQ(WriteImageIndexLine(&record, 0), 1);
        const std::string first = batch.File();
        FailNthCall<&PlatformOps::writeFile>(0);
        // Saved after the countdown entry is set, so that putting it back later gives an entry
        // that lets every write through.
        const auto write = g_platform.writeFile;
        g_platform.writeFile = ShortWrite;
        shortBy = 20;
        EXPECT_EQ(WriteImageIndexLine(&record, 0), 0);
        EXPECT_EQ(batch.File(), first);
        g_platform.writeFile = write;
        EXPECT_EQ(WriteImageIndexLine(&record, 0), 1);
        // Two whole lines with nothing between them show that the cut line was removed and that
        // the next write began where the first line ends.
        EXPECT_EQ(batch.File(), first + first);
        EXPECT_EQ(batch.fake.boxes.size(), 1u);
    }
}
}  // namespace
