// The settings store over arbitrary profile files, parsed from memory by the
// posix backend's own profile code (the code that its file read and write run),
// so that a run is not bound by the disk.
// Input: one byte of choices (bit 0: an integer or a text is written; bits 1-3:
// the buffer size of the raw reads; bit 6: reads only; bit 7: no file when the
// bytes are empty), a value text up to a NUL, then the file's bytes.
// Reads the platform's profile call at several buffer sizes (each buffer exactly
// its size, poisoned), reads the plug-in's settings, writes one, and reads it
// back: what was written is what is read, and nothing else that was readable
// changes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"
#include "rules/profile_text.h"
#include "text/case_fold.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char* const kFile = "C:\\settings.ini";  // never opened: the bytes live in `fileText`
const char* const kIntKeys[] = {"DocIndex", "ImgIndex", "ResetType", "LastImage"};
const char* const kOtherKeys[] = {"ServerName", "UserName", "Password", "Database"};

std::string fileText;
bool fileExists = false;

uint32_t MemoryRead(const char* section, const char* key, const char* defaultText, char* buffer, uint32_t size,
                    const char* file) {
    FUZZ_CHECK(file == kFile);
    static const std::string missing;
    return ProfileTextGetString(fileExists ? fileText : missing, section, key, defaultText, buffer, size);
}

// As the file write: a removal from a missing file leaves an empty one.
int MemoryWrite(const char* section, const char* key, const char* value, const char* file) {
    FUZZ_CHECK(file == kFile);
    if (!section) return (!key && !value) ? 1 : 0;
    if (!fileExists) fileText.clear();
    fileExists = true;
    ProfileTextWriteString(&fileText, section, key, value);
    return 1;
}

// As the whole-file replacement: a missing file is left to the writer.
ProfileReplacement MemoryReplace(const char* section, const char* key, const char* value, const char* file) {
    FUZZ_CHECK(file == kFile);
    if (!section || !fileExists) return PROFILE_IN_PLACE;
    ProfileTextWriteString(&fileText, section, key, value);
    return PROFILE_REPLACED;
}

// One platform read into exactly `size` bytes; checks the bounds it promises.
std::string RawRead(const char* section, const char* key, uint32_t size) {
    std::vector<char> buffer(size ? size : 1, '\xCC');
    uint32_t n = g_platform.getProfileString(section, key, "", buffer.data(), size, kFile);
    if (size == 0) {
        FUZZ_CHECK(n == 0);
        return std::string();
    }
    FUZZ_CHECK(n <= size - 1);
    FUZZ_CHECK(buffer[n] == 0);
    return std::string(buffer.data(), n);
}

std::string Setting(const char* section, const char* key, uint32_t maximum) {
    std::vector<char> buffer(maximum + 1, '\xCC');
    uint32_t n = ReadSetting(section, key, "", buffer.data(), maximum, kFile);
    FUZZ_CHECK(n <= maximum);
    FUZZ_CHECK(buffer[n] == 0);
    return std::string(buffer.data(), n);
}

struct Snapshot {
    int32_t ints[4];
    std::string others[4];
    std::string exportApplication;
};

Snapshot Take() {
    Snapshot s;
    for (int i = 0; i < 4; ++i) s.ints[i] = ReadSettingInt("OutputSPTIF", kIntKeys[i], -77, kFile);
    for (int i = 0; i < 4; ++i) s.others[i] = RawRead("OutputSCP", kOtherKeys[i], 2048);
    s.exportApplication = Setting("OutputSCP", "ExportApplication", 1023);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    g_platform.getProfileString = MemoryRead;
    g_platform.writeProfileString = MemoryWrite;
    g_platform.replaceProfileString = MemoryReplace;
    uint8_t choices = data[0];
    const char* rest = reinterpret_cast<const char*>(data + 1);
    size_t restSize = size - 1;
    const char* nul = static_cast<const char*>(std::memchr(rest, 0, restSize));
    std::string value(rest, nul ? size_t(nul - rest) : restSize);
    fileText = nul ? std::string(nul + 1, rest + restSize) : std::string();
    fileExists = (choices & 0x80) == 0 || !fileText.empty();

    // One buffer size per input (the choice byte picks it): every read costs the
    // whole parse, and the fuzzer varies the byte anyway.
    const uint32_t sizes[] = {0, 1, 2, 3, 10, 2048};
    const uint32_t s = sizes[(choices >> 1) % 6];
    RawRead("OutputSPTIF", "DocIndex", s);
    RawRead("OutputSCP", "ExportApplication", s);
    // Listings of keys and of sections: NUL-separated, still inside the buffer.
    std::vector<char> list(s ? s : 1, '\xCC');
    uint32_t n = g_platform.getProfileString("OutputSCP", nullptr, "", list.data(), s, kFile);
    FUZZ_CHECK(s == 0 ? n == 0 : n <= s - 1);
    n = g_platform.getProfileString(nullptr, nullptr, "", list.data(), s, kFile);
    FUZZ_CHECK(s == 0 ? n == 0 : n <= s - 1);
    Setting("OutputSCP", "ExportApplication", 5);
    // Every read parses the whole text again: half of the inputs stop at the
    // reads, the other half go on to a write and what it must leave unchanged.
    if (choices & 0x40) return 0;
    Snapshot before = Take();

    bool lineSafe = value.find_first_of("\r\n") == std::string::npos;
    if (choices & 1) {
        int32_t number = int32_t(value.size() * 7919u) - 5000;
        WriteSettingInt("OutputSPTIF", "LastImage", number, kFile);
        Snapshot after = Take();
        FUZZ_CHECK(after.ints[3] == number);
        before.ints[3] = number;
        for (int i = 0; i < 4; ++i) FUZZ_CHECK(after.ints[i] == before.ints[i] && after.others[i] == before.others[i]);
        FUZZ_CHECK(after.exportApplication == before.exportApplication);
    } else if (lineSafe && value.size() <= 1021) {
        WriteSetting("OutputSCP", "ExportApplication", value.c_str(), kFile);
        Snapshot after = Take();
        FUZZ_CHECK(after.exportApplication == value);
        for (int i = 0; i < 4; ++i) FUZZ_CHECK(after.ints[i] == before.ints[i] && after.others[i] == before.others[i]);
    } else {
        // A value that cannot stand on one line, or that is too long for the
        // write buffer: whatever happens, the store stays readable and bounded.
        WriteSetting("OutputSCP", "ExportApplication", value.c_str(), kFile);
        Take();
    }
    // Removing the key leaves it missing, unless the file held it twice.
    const std::string content = nul ? std::string(nul + 1, rest + restSize) : std::string();
    WriteSetting("OutputSCP", "ExportApplication", nullptr, kFile);
    std::string lower = content;
    for (char& c : lower) c = FoldLower(c);
    if (lineSafe && lower.find("exportapplication") == std::string::npos)
        FUZZ_CHECK(Setting("OutputSCP", "ExportApplication", 1023).empty());
    return 0;
}
