// ReadTiffTag over small TIFF byte images built here, served by the recording platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output/tiff_tag_reader.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/le_bytes.h"

namespace {
// One directory entry as PutIfd writes it. The last field goes out as a file offset whatever the
// count is, so even a value of four bytes or fewer is not stored inside the entry here.
struct Entry {
    uint16_t tag;
    uint32_t count;
    uint32_t offset;
};


// Appends at the current end of the bytes, so the caller must make sure that this position is the
// one the header or the previous directory points to. `next` is the offset of the following
// directory, and 0 ends the chain.
void PutIfd(std::string& bytes, const std::vector<Entry>& entries, uint32_t next) {
    Put16(bytes, uint32_t(entries.size()));
    for (const Entry& entry : entries) {
        Put16(bytes, entry.tag);
        Put16(bytes, 1);  // BYTE; the reader never looks at the type
        Put32(bytes, entry.count);
        Put32(bytes, entry.offset);
    }
    Put32(bytes, next);
}

// Where the bytes after a first IFD of `n` entries at offset 8 begin.
uint32_t AfterIfd(size_t n) {
    // Header, entry count, entries, next offset: one entry gives 8 + 2 + 12 + 4 = 26, two give 38.
    return uint32_t(8 + 2 + 12 * n + 4);
}

// "II*\0", the first IFD at 8 with `entries`, then `tail`.
std::string Tiff(const std::vector<Entry>& entries, const std::string& tail, uint32_t next = 0) {
    // The length is given because the literal holds a zero byte; without it the string would end
    // after "II*" and every later offset would be off by one.
    std::string bytes("II*\0", 4);
    Put32(bytes, 8);
    PutIfd(bytes, entries, next);
    return bytes + tail;
}

// Tags run upward from 256, so 99 fillers end at 354 and cannot be mistaken for kTag. With 65,534
// fillers the 16-bit tags pass 33535 and wrap, which does no harm because that directory is
// expected to be refused whole.
std::vector<Entry> Filler(size_t n) {
    std::vector<Entry> entries;
    for (size_t i = 0; i < n; ++i) entries.push_back({uint16_t(256 + i), 4, 0});
    return entries;
}

const std::string kValue = "hello, tag";  // 10 bytes
// The top bit is set (0x82FF), which lets a case use the same tag without that bit, 767, to show
// that the comparison covers all 16 bits.
constexpr uint16_t kTag = 33535;

struct Result {
    int found;
    std::string buffer;  // exactly `size` bytes
    bool guardIntact;
};

// Poisons the buffer and a guard after it, reads, and reports what changed.
Result Read(FakePlatform& fake, const std::string& file, uint16_t tag, uint32_t size) {
    fake.AddFile("C:\\T\\image.tif", file);
    FileHandle handle = g_platform.openFile("C:\\T\\image.tif", FILE_OPEN_READ);
    EXPECT_NE(handle, nullptr);
    // The extra 16 bytes are the guard. The 0xCC fill also proves that zeros in the result were
    // written by the reader and were not there before.
    std::vector<uint8_t> buffer(size + 16, 0xCC);
    uint8_t before[3];
    uint32_t got = 0;
    // This counts as the first readFile call of a test, so a call number given to FailNthCall has
    // to include it.
    g_platform.readFile(handle, before, 3, &got);  // the reader must go back to the start itself
    Result result;
    result.found = ReadTiffTag(handle, tag, buffer.data(), size);
    result.buffer.assign(buffer.begin(), buffer.begin() + size);
    result.guardIntact = true;
    for (uint32_t i = size; i < size + 16; ++i) result.guardIntact = result.guardIntact && buffer[i] == 0xCC;
    EXPECT_EQ(fake.OpenHandles(), 1) << "the caller's file stays open";
    EXPECT_EQ(g_platform.closeFile(handle), 1);
    return result;
}

std::string Zeros(size_t n) {
    return std::string(n, '\0');
}

TEST(ReadTiffTag, CasesFromTheDirectory) {
    const uint32_t v1 = AfterIfd(1);
    const uint32_t v2 = AfterIfd(2);
    // Two entries put the values at 38: the first entry points at "first", the second at 43,
    // "secnd".
    std::string twice = Tiff({{kTag, 5, v2}, {kTag, 5, v2 + 5}}, "firstsecnd");
    // First IFD without the tag; the second (of a second page) at 26 has it, value at 44.
    std::string secondIfd = Tiff({{256, 4, 0}}, "", AfterIfd(1));
    PutIfd(secondIfd, {{kTag, uint32_t(kValue.size()), 44}}, 0);
    // A directory of one entry takes 2 + 12 + 4 = 18 bytes, from 26 to 44. The check ties the
    // literal 44 above to the real layout.
    EXPECT_EQ(secondIfd.size(), 44u);
    secondIfd += kValue;
    std::string bigEndian = Tiff({{kTag, uint32_t(kValue.size()), v1}}, kValue);
    // Only the four marker bytes change. The rest stays little-endian, so a reader that ignored
    // the marker would find the tag and fail the case.
    bigEndian.replace(0, 4, std::string("MM\0*", 4));
    std::string valueCut = Tiff({{kTag, 10, v1}}, "abc");
    // Counts are 32 bits: a value of 65,536 bytes or more still fills the whole buffer.
    std::string long600;
    // The pattern repeats every 23 characters, which does not divide 512, so a block read from the
    // wrong place does not compare equal by chance. The counts used with it, 0x10000 and 0x10001,
    // would shrink to 0 and 1 if cut to 16 bits.
    for (int i = 0; i < 600; ++i) long600 += char('A' + i % 23);

    // `buffer` must be exactly `size` bytes long, zero fill included, since Read returns the whole
    // buffer. `found` tells whether the entry was seen, not whether its value could be read: an
    // offset past the end still gives 1, with zeros.
    struct Case {
        const char* what;
        std::string file;
        uint32_t size;
        int found;
        std::string buffer;
    } cases[] = {
        {"value shorter than the buffer: zeros after it", Tiff({{kTag, 10, v1}}, kValue), 16, 1, kValue + Zeros(6)},
        {"value as long as the buffer: no terminator added", Tiff({{kTag, 10, v1}}, kValue), 10, 1, kValue},
        {"value longer than the buffer: its first bytes only", Tiff({{kTag, 10, v1}}, kValue), 4, 1, "hell"},
        {"the tag after others", Tiff({{256, 1, 0}, {kTag, 10, v2}}, kValue), 12, 1, kValue + Zeros(2)},
        {"the tag twice: the first counts", twice, 8, 1, "first" + Zeros(3)},
        {"only in the second IFD: not found", secondIfd, 12, 0, Zeros(12)},
        {"all 16 bits compared", Tiff({{uint16_t(kTag & 0x7FFF), 10, v1}}, kValue), 12, 0, Zeros(12)},
        {"value offset past the end: found, nothing read", Tiff({{kTag, 10, 5000}}, kValue), 12, 1, Zeros(12)},
        {"value cut by the end of the file", valueCut, 8, 1, "abc" + Zeros(5)},
        {"count of zero bytes", Tiff({{kTag, 0, v1}}, kValue), 4, 1, Zeros(4)},
        {"count of 65,536: all 512 bytes", Tiff({{kTag, 0x10000, v1}}, long600), 512, 1, long600.substr(0, 512)},
        {"count of 65,537: all 512 bytes", Tiff({{kTag, 0x10001, v1}}, long600), 512, 1, long600.substr(0, 512)},
        {"count of 2^31 + 3, file shorter: what it holds", Tiff({{kTag, 0x80000003u, v1}}, long600.substr(0, 300)), 512,
         1, long600.substr(0, 300) + Zeros(212)},
        {"big-endian refused", bigEndian, 12, 0, Zeros(12)},
        {"version other than 42", std::string("II+\0", 4) + Tiff({{kTag, 10, v1}}, kValue).substr(4), 12, 0, Zeros(12)},
        {"empty file", "", 8, 0, Zeros(8)},
        {"header only, 4 bytes", std::string("II*\0", 4), 8, 0, Zeros(8)},
        {"7 bytes", std::string("II*\0\x08\0\0", 7), 8, 0, Zeros(8)},
        {"IFD offset past the end", std::string("II*\0\x00\x10\0\0", 8), 8, 0, Zeros(8)},
        {"entry count cut", std::string("II*\0\x08\0\0\0\x01", 9), 8, 0, Zeros(8)},
        {"an empty directory", Tiff({}, kValue), 8, 0, Zeros(8)},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        Result result = Read(fake, c.file, kTag, c.size);
        EXPECT_EQ(result.found, c.found) << c.what;
        EXPECT_EQ(result.buffer, c.buffer) << c.what;
        EXPECT_TRUE(result.guardIntact) << c.what;
    }
}

TEST(ReadTiffTag, SearchesOnlyTheEntriesThatTheFileHoldsInFull) {
    // Three entries announced, the file ends in the middle of the third. The first
    // entry's value is the file's first three bytes, which the cut leaves in place.
    std::string full = Tiff({{kTag, 3, 0}, {257, 1, 0}, {kTag + 1, 3, 0}}, "");
    // The cut comes at byte 41, leaving 7 of the third entry's 12 bytes. Its tag is complete in
    // the file, so finding it would mean that a partial entry was searched.
    std::string cut = full.substr(0, 8 + 2 + 12 * 2 + 7);
    {
        FakePlatform fake;
        Result result = Read(fake, cut, kTag + 1, 4);
        EXPECT_EQ(result.found, 0);
        EXPECT_EQ(result.buffer, Zeros(4));
    }
    {
        FakePlatform fake;
        // Three bytes would fit in the entry's own field, yet the expected result is the start of
        // the file: the reader takes the field as an offset at every length. The fourth byte is
        // zero fill.
        Result result = Read(fake, cut, kTag, 4);
        EXPECT_EQ(result.found, 1);
        EXPECT_EQ(result.buffer, std::string("II*\0", 4));
    }
}

TEST(ReadTiffTag, SearchesNinetyNineEntriesButNotAHundred) {
    for (size_t n : {98u, 99u, 100u, 101u, 65535u}) {
        // The wanted tag goes last, so finding it at n = 99 shows that the search reaches the
        // final entry. 65535 is the largest count that the 16-bit field can hold.
        std::vector<Entry> entries = Filler(n - 1);
        entries.push_back({kTag, uint32_t(kValue.size()), AfterIfd(n)});
        FakePlatform fake;
        Result result = Read(fake, Tiff(entries, kValue), kTag, 12);
        const int expected = n <= 99 ? 1 : 0;
        EXPECT_EQ(result.found, expected) << n;
        EXPECT_EQ(result.buffer, expected ? kValue + Zeros(2) : Zeros(12)) << n;
    }
    // The tag as the first of a hundred entries is not seen either.
    std::vector<Entry> entries = {{kTag, uint32_t(kValue.size()), AfterIfd(100)}};
    std::vector<Entry> rest = Filler(99);
    entries.insert(entries.end(), rest.begin(), rest.end());
    FakePlatform fake;
    // Here the tag lies well within the first 99 entries, so a result of 0 means that the
    // directory is refused as a whole, not searched up to a limit.
    EXPECT_EQ(Read(fake, Tiff(entries, kValue), kTag, 12).found, 0);
}

// The entry block: its size, its release, and a failing allocation.
size_t allocations = 0;
size_t frees = 0;
size_t lastSize = 0;
bool failAllocation = false;

// The call is counted before it may fail, so a refused request still shows up in `allocations`.
void* CountingAllocate(size_t size) {
    ++allocations;
    lastSize = size;
    return failAllocation ? nullptr : std::malloc(size);
}

// A call with null would be counted too, so `frees` staying 0 means that the function was not
// called at all.
void CountingFree(void* block) {
    ++frees;
    std::free(block);
}

// The counters are globals that outlive a test, so they are reset on entry. The destructor puts
// malloc and free back however the test ends, and later tests do not run on the counting pair.
struct AllocatorScope {
    AllocatorScope() {
        allocations = frees = lastSize = 0;
        failAllocation = false;
        tiffBlockAllocate = CountingAllocate;
        tiffBlockFree = CountingFree;
    }
    ~AllocatorScope() {
        tiffBlockAllocate = std::malloc;
        tiffBlockFree = std::free;
    }
};

TEST(ReadTiffTag, HoldsTheEntriesInOneBlockFreedBeforeItReturns) {
    AllocatorScope scope;
    std::vector<Entry> entries = Filler(98);
    entries.push_back({kTag, uint32_t(kValue.size()), AfterIfd(99)});
    FakePlatform fake;
    EXPECT_EQ(Read(fake, Tiff(entries, kValue), kTag, 16).found, 1);
    EXPECT_EQ(allocations, 1u);
    // 98 fillers and the tag make the largest directory that is searched: 99 entries of 12 bytes,
    // 1188 in one request.
    EXPECT_EQ(lastSize, 99u * 12);
    EXPECT_EQ(frees, 1u);
    // Not found, refused, or too short: nothing is left allocated either.
    Read(fake, Tiff(Filler(3), kValue), kTag, 16);
    Read(fake, Tiff(Filler(100), kValue), kTag, 16);
    Read(fake, std::string("II*\0", 4), kTag, 16);
    // Only the directory of three entries adds an allocation. The one with a hundred entries and
    // the four-byte file are turned down before a block is requested.
    EXPECT_EQ(allocations, 2u);
    EXPECT_EQ(frees, 2u);
}

TEST(ReadTiffTag, AnAllocationFailureGivesNothing) {
    AllocatorScope scope;
    failAllocation = true;
    FakePlatform fake;
    Result result = Read(fake, Tiff({{kTag, 10, AfterIfd(1)}}, kValue), kTag, 12);
    EXPECT_EQ(result.found, 0);
    // The buffer held 0xCC before the call, so zeros here mean that it is cleared even when the
    // entries never get read.
    EXPECT_EQ(result.buffer, Zeros(12));
    EXPECT_EQ(allocations, 1u);
    EXPECT_EQ(frees, 0u);
}

TEST(ReadTiffTag, AFailingReadLeavesTheBufferZero) {
    FakePlatform fake;
    const std::string file = Tiff({{kTag, 10, AfterIfd(1)}}, kValue);
    // Header, offset, count, entries succeed; the value's read fails.
    FailNthCall<&PlatformOps::readFile>(6);
    Result result = Read(fake, file, kTag, 12);
    EXPECT_EQ(result.found, 1);
    EXPECT_EQ(result.buffer, Zeros(12));
}
// Read does no seeking itself, so the numbers count the reader's seeks alone. After a failed third
// seek the file still stands behind the entries, at 22; reading on from there would put four zero
// bytes and "hello," into the buffer, which the comparison with zeros would catch.
TEST(ReadTiffTag, AFailingSeekGivesNothingOfTheValue) {
    const std::string file = Tiff({{kTag, 10, AfterIfd(1)}}, kValue);
    struct Case {
        int failingSeek;  // 1: to the header, 2: to the directory, 3: to the value
        int found;
    } cases[] = {{1, 0}, {2, 0}, {3, 1}};
    for (const Case& c : cases) {
        FakePlatform fake;
        FailNthCall<&PlatformOps::seekFile>(c.failingSeek);
        Result result = Read(fake, file, kTag, 12);
        EXPECT_EQ(result.found, c.found) << c.failingSeek;
        EXPECT_EQ(result.buffer, Zeros(12)) << c.failingSeek;
    }
}

// A platform read that hands over at most `piece` bytes per call and may claim more than it
// was asked for; the reader asks again and never believes a count past its request.
int (*innerRead)(FileHandle, void*, uint32_t, uint32_t*) = nullptr;
uint32_t piece = 0;
uint32_t overclaim = 0;
int PieceRead(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
    int ok = innerRead(file, buffer, size < piece ? size : piece, got);
    // The extra is added only when bytes did arrive. At the end of the file the count stays 0,
    // which tells a reader that asks again to stop.
    if (ok && *got > 0) *got += overclaim;
    return ok;
}

TEST(ReadTiffTag, ReadsInPiecesAndTrustsNoCountPastTheRequest) {
    std::string value;
    for (int i = 0; i < 40; ++i) value += char('a' + i % 26);
    const std::string file = Tiff({{kTag, 40, AfterIfd(1)}}, value);
    // Piece 7 with size 16 needs reads of 7, 7 and 2 bytes. In the last row a request for 16 bytes
    // is answered with a claim of 25, and the guard shows whether anything was written past the
    // buffer.
    struct Case {
        uint32_t piece, overclaim, size;
        std::string buffer;
    } cases[] = {
        {1, 0, 48, value + Zeros(8)},
        {3, 0, 48, value + Zeros(8)},
        {7, 0, 16, value.substr(0, 16)},
        {64, 9, 16, value.substr(0, 16)},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        // The real function must be saved before PieceRead takes its place, and put back after the
        // call. If PieceRead were saved here, it would call itself without end.
        innerRead = g_platform.readFile;
        piece = c.piece;
        overclaim = c.overclaim;
        g_platform.readFile = PieceRead;
        Result result = Read(fake, file, kTag, c.size);
        g_platform.readFile = innerRead;
        EXPECT_EQ(result.found, 1) << c.piece;
        EXPECT_EQ(result.buffer, c.buffer) << c.piece << " " << c.overclaim;
        EXPECT_TRUE(result.guardIntact) << c.piece << " " << c.overclaim;
    }
}

// A platform read that writes into the buffer and then reports a failure, at its
// `failingCall`-th call: what it wrote is no part of the value.
int readCalls = 0;
int failingCall = 0;
int ReadThenFail(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
    const int ok = innerRead(file, buffer, size < piece ? size : piece, got);
    return ++readCalls == failingCall ? 0 : ok;
}

TEST(ReadTiffTag, AReadThatFailsPartWayLeavesNothingOfWhatItWrote) {
    const std::string file = Tiff({{kTag, 10, AfterIfd(1)}}, kValue);
    struct Case {
        uint32_t piece;
        int failingCall;  // counted from the caller's own first read
        std::string buffer;
    } cases[] = {
        {64, 6, Zeros(12)},              // the value's one read
        {4, 8, Zeros(12)},               // the value's first piece
        {4, 9, "hell" + Zeros(8)},       // its second: the first stays
        {4, 10, "hello, t" + Zeros(4)},  // its last
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        innerRead = g_platform.readFile;
        piece = c.piece;
        readCalls = 0;
        failingCall = c.failingCall;
        g_platform.readFile = ReadThenFail;
        Result result = Read(fake, file, kTag, 12);
        g_platform.readFile = innerRead;
        EXPECT_EQ(readCalls, c.failingCall) << "the failing read is the value's last: " << c.failingCall;
        EXPECT_EQ(result.found, 1) << c.failingCall;
        EXPECT_EQ(result.buffer, c.buffer) << c.piece << " " << c.failingCall;
    }
}

TEST(ReadTiffTag, NoBufferOrNoFileGivesNothing) {
    FakePlatform fake;
    fake.AddFile("C:\\T\\image.tif", Tiff({{kTag, 10, AfterIfd(1)}}, kValue));
    FileHandle handle = g_platform.openFile("C:\\T\\image.tif", FILE_OPEN_READ);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ReadTiffTag(handle, kTag, nullptr, 12), 0);
    uint8_t buffer[12];
    std::memset(buffer, 0xCC, sizeof buffer);
    EXPECT_EQ(ReadTiffTag(nullptr, kTag, buffer, sizeof buffer), 0);
    // With no file the buffer is still cleared, from 0xCC to zeros, so a caller that ignores the
    // return value sees no stale bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), sizeof buffer), Zeros(12));
    EXPECT_EQ(ReadTiffTag(handle, kTag, buffer, sizeof buffer), 1) << "the file is still usable";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), kValue);
    EXPECT_EQ(g_platform.closeFile(handle), 1);
}
}  // namespace
