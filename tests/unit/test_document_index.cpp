// The INDEX.DAT line: the slot encoder as a table, then the line in the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "output/document_index.h"
#include "records/records.h"
#include "records/state.h"
#include "tests/unit/fake_platform.h"

namespace {
// The host's list: every entry NUL-terminated, then the empty entry.
std::string List(const std::vector<std::string>& entries) {
    std::string bytes;
    for (const std::string& entry : entries) bytes += entry + '\0';
    return bytes + '\0';
}

// Encodes into a poisoned buffer of `capacity` bytes with a guard behind it.
std::string Encode(const std::string& list, size_t capacity = kLineBufferSize, size_t* result = nullptr) {
    std::vector<char> output(capacity + 8, char(0xCC));
    size_t n = EncodeIndexFields(output.data(), capacity, list.data());
    if (result) *result = n;
    for (size_t i = capacity; i < capacity + 8; ++i) EXPECT_EQ(output[i], char(0xCC)) << "written past " << capacity;
    if (n == SIZE_MAX) {
        EXPECT_EQ(output[0], '\0');
        return "<refused>";
    }
    EXPECT_EQ(output[n], '\0');
    EXPECT_EQ(std::strlen(output.data()), n) << "no NUL inside the slots";
    return std::string(output.data(), n);
}

TEST(EncodeIndexFields, GivesTheSlotsOfEveryList) {
    struct Case {
        std::vector<std::string> entries;
        std::string slots;
    } cases[] = {
        {{}, ""},
        {{"01a", "03c"}, "\"a\";;\"c\""},
        {{"03c"}, ";;\"c\""},
        {{"02b", "01a"}, ";\"b\"\"a\""},
        {{"00x", "01y"}, "\"x\"\"y\""},
        {{"01a", "7x", "03c"}, "\"a\""},
        {{"123"}, ";;;;;;;;;;;\"3\""},
        {{"01\""}, "\"\"\"\""},
        {{"01Invoice", "02", "05Say \"hi\""}, "\"Invoice\";\"\";;;\"Say \"\"hi\"\"\""},
        {{"02b", "02c", "01a", "03d"}, ";\"b\"\"c\"\"a\";\"d\""},
        {{"01a;b\r\nc"}, "\"a;b\r\nc\""},    // copied as they are
        {{"01\xE9t\xE9"}, "\"\xE9t\xE9\""},  // bytes of the code page unchanged
        {{"01a",
          "\xB2"
          "1b"},
         "\"a\""},                // 0x80 and above are not digits
        {{"01a", "1"}, "\"a\""},  // one digit, then the NUL
        {{"x1a"}, ""},            // the first entry already ends the list
        {{"99z"}, std::string(98, ';') + "\"z\""},
        {{"00"}, "\"\""},
    };
    for (const Case& c : cases) {
        std::string list = List(c.entries);
        EXPECT_EQ(Encode(list), c.slots) << list;
    }
}

TEST(EncodeIndexFields, AnEmptyOrNullListWritesOnlyTheNul) {
    char output[4];
    std::memset(output, 0xCC, sizeof output);
    EXPECT_EQ(EncodeIndexFields(output, sizeof output, nullptr), 0u);
    EXPECT_EQ(output[0], '\0');
    EXPECT_EQ(output[1], char(0xCC));
    std::memset(output, 0xCC, sizeof output);
    EXPECT_EQ(EncodeIndexFields(output, 1, "\0\0"), 0u);
    EXPECT_EQ(output[0], '\0');
}

TEST(EncodeIndexFields, RefusesWholeAnEncodingThatDoesNotFit) {
    const std::string list = List({"01Invoice", "03x"});  // "Invoice";;"x" = 14 bytes
    size_t n = 0;
    EXPECT_EQ(Encode(list, 15, &n), "\"Invoice\";;\"x\"");
    EXPECT_EQ(n, 14u);
    EXPECT_EQ(Encode(list, 14, &n), "<refused>");
    EXPECT_EQ(n, SIZE_MAX);
    EXPECT_EQ(Encode(list, 1), "<refused>");
    EXPECT_EQ(Encode(List({"99"}), 100), "<refused>");
    EXPECT_EQ(Encode(List({"99"}), 101), std::string(98, ';') + "\"\"");
}

// A batch with INDEX.DAT open in the recording platform's memory.
struct OpenIndex {
    FakePlatform fake;
    EndDocRec record = MakeRecord<EndDocRec>(kEndDocSignature);
    std::string list;

    OpenIndex() {
        fake.AddFolder("C:\\Scans");
        fake.AddFolder("C:\\Scans\\B0001");
        std::strcpy(BatchContext.batchFolder, "C:\\Scans\\B0001");
        std::strcpy(BatchContext.indexPath, "C:\\Scans\\B0001\\INDEX.DAT");
        BatchContext.indexFile = g_platform.openFile(BatchContext.indexPath, FILE_CREATE_WRITE);
        BatchContext.state = BATCH_OPEN;
        BatchContext.docNumber = 3;
    }
    int32_t EndDoc(const std::vector<std::string>& entries) {
        list = List(entries);
        record.indexFields = list.data();
        return WriteDocumentIndexLine(&record);
    }
    std::string File() { return fake.FileData("C:\\Scans\\B0001\\INDEX.DAT"); }
};

TEST(WriteDocumentIndexLine, WritesTheWorkedExample) {
    OpenIndex batch;
    EXPECT_EQ(batch.EndDoc({"01Invoice", "02", "05Say \"hi\""}), 1);
    const std::string expected = "MIRSAK;C:\\Scans\\B0001\\00000003.TIF;\"Invoice\";\"\";;;\"Say \"\"hi\"\"\"\r\n";
    EXPECT_EQ(expected.size(), 64u);
    EXPECT_EQ(batch.File(), expected);
    EXPECT_TRUE(batch.fake.boxes.empty());
    EXPECT_EQ(batch.fake.CallsOf("closeFile").size(), 0u) << "the file stays open";
}

TEST(WriteDocumentIndexLine, AppendsOneLinePerCallInOneWrite) {
    OpenIndex batch;
    FailNthCall<&PlatformOps::writeFile>(0);  // counts the writes, fails none
    EXPECT_EQ(batch.EndDoc({}), 1);
    batch.record.indexFields = nullptr;  // a null list is an empty one
    EXPECT_EQ(WriteDocumentIndexLine(&batch.record), 1);
    BatchContext.docNumber = 100000000;
    EXPECT_EQ(batch.EndDoc({"02b"}), 1);
    BatchContext.docNumber = 4294967295u;
    EXPECT_EQ(batch.EndDoc({"01a"}), 1);
    EXPECT_EQ(CountdownEntry<&PlatformOps::writeFile>::calls, 4);
    EXPECT_EQ(batch.File(),
              "MIRSAK;C:\\Scans\\B0001\\00000003.TIF;\r\n"
              "MIRSAK;C:\\Scans\\B0001\\00000003.TIF;\r\n"
              "MIRSAK;C:\\Scans\\B0001\\100000000.TIF;;\"b\"\r\n"
              "MIRSAK;C:\\Scans\\B0001\\4294967295.TIF;\"a\"\r\n");
    EXPECT_EQ(BatchContext.docNumber, 4294967295u) << "EndDoc never changes the counter";
}

TEST(WriteDocumentIndexLine, WithoutIndexFileWritesNothing) {
    OpenIndex batch;
    g_platform.closeFile(BatchContext.indexFile);
    BatchContext.indexFile = nullptr;
    FailNthCall<&PlatformOps::writeFile>(0);
    EXPECT_EQ(batch.EndDoc({"01a"}), 1);
    EXPECT_EQ(CountdownEntry<&PlatformOps::writeFile>::calls, 0);
    EXPECT_TRUE(batch.fake.boxes.empty());
}

// A platform write that stores all but the last `shortBy` bytes and says so.
uint32_t shortBy = 0;
int ShortWrite(FileHandle file, const void* data, uint32_t size, uint32_t* written) {
    return CountdownEntry<&PlatformOps::writeFile>::inner(file, data, size - shortBy, written);
}
// A platform write that stores all but the last `shortBy` bytes and then fails,
// as a disk that fills in the middle of the write.
int PartThenFail(FileHandle file, const void* data, uint32_t size, uint32_t* written) {
    CountdownEntry<&PlatformOps::writeFile>::inner(file, data, size - shortBy, written);
    return 0;
}

TEST(WriteDocumentIndexLine, AFailedOrShortWriteIsShownAndStillGivesOne) {
    {
        OpenIndex batch;
        FailNthCall<&PlatformOps::writeFile>(1);
        EXPECT_EQ(batch.EndDoc({"01a"}), 1);
        ASSERT_EQ(batch.fake.boxes.size(), 1u);
        EXPECT_EQ(batch.fake.boxes[0].text, "C:\\Scans\\B0001\\INDEX.DAT : Write file failed");
        EXPECT_EQ(batch.fake.boxes[0].caption, "Information");
        EXPECT_EQ(batch.File(), "");
        // The next document tries its own line again.
        EXPECT_EQ(batch.EndDoc({"01b"}), 1);
        EXPECT_EQ(batch.File(), "MIRSAK;C:\\Scans\\B0001\\00000003.TIF;\"b\"\r\n");
    }
    // A line that reached the file only in part is cut back, so that the next line
    // follows a whole one instead of being glued onto the part.
    struct Case {
        const char* what;
        int (*write)(FileHandle, const void*, uint32_t, uint32_t*);
        uint32_t shortBy;
    } cases[] = {
        {"short by 3", ShortWrite, 3},
        {"short by the whole line", ShortWrite, 40},
        {"failed after a part", PartThenFail, 5},
        {"failed after all of it", PartThenFail, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenIndex batch;
        EXPECT_EQ(batch.EndDoc({"01a"}), 1);
        const std::string first = batch.File();
        FailNthCall<&PlatformOps::writeFile>(0);
        const auto write = g_platform.writeFile;
        g_platform.writeFile = c.write;
        shortBy = c.shortBy;
        EXPECT_EQ(batch.EndDoc({"01b"}), 1);
        ASSERT_EQ(batch.fake.boxes.size(), 1u);
        EXPECT_EQ(batch.fake.boxes[0].text, "C:\\Scans\\B0001\\INDEX.DAT : Write file failed");
        EXPECT_EQ(batch.File(), first);
        g_platform.writeFile = write;
        EXPECT_EQ(batch.EndDoc({"01c"}), 1);
        EXPECT_EQ(batch.File(), first + "MIRSAK;C:\\Scans\\B0001\\00000003.TIF;\"c\"\r\n");
        EXPECT_EQ(batch.fake.boxes.size(), 1u);
    }
}

TEST(WriteDocumentIndexLine, WritesALineOf2099BytesAndRefusesALongerOneWhole) {
    // The head "MIRSAK;C:\Scans\B0001\00000003.TIF;" is 35 bytes, an entry of k
    // characters at position 01 encodes to k + 2, and CR LF ends the line.
    {
        OpenIndex batch;
        EXPECT_EQ(batch.EndDoc({"01" + std::string(2060, 'v')}), 1);
        EXPECT_EQ(batch.File().size(), 2099u);
        EXPECT_EQ(batch.File(), "MIRSAK;C:\\Scans\\B0001\\00000003.TIF;\"" + std::string(2060, 'v') + "\"\r\n");
        EXPECT_TRUE(batch.fake.boxes.empty());
    }
    for (const std::string& text : {std::string(2061, 'v'), std::string(1031, '"'), std::string(60000, 'w')}) {
        OpenIndex batch;
        FailNthCall<&PlatformOps::writeFile>(0);
        EXPECT_EQ(batch.EndDoc({"01" + text}), 1);
        EXPECT_EQ(CountdownEntry<&PlatformOps::writeFile>::calls, 0) << "nothing of the line is written";
        EXPECT_EQ(batch.File(), "");
        ASSERT_EQ(batch.fake.boxes.size(), 1u);
        EXPECT_EQ(batch.fake.boxes[0].text, "C:\\Scans\\B0001\\INDEX.DAT : Write file failed");
        // The batch goes on: the next document's line is written.
        EXPECT_EQ(batch.EndDoc({"01a"}), 1);
        EXPECT_EQ(batch.File(), "MIRSAK;C:\\Scans\\B0001\\00000003.TIF;\"a\"\r\n");
    }
}
}  // namespace
