// The settings store over arbitrary profile files, through the posix backend.
// Input: one byte of choices, a value text up to a NUL, then the file's bytes.
// Reads the platform's profile call at several buffer sizes (each buffer exactly
// its size, poisoned), reads the plug-in's settings, writes one, and reads it
// back: what was written is what is read, and nothing else that was readable
// changes.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char* const kIntKeys[] = {"DocIndex", "ImgIndex", "ResetType", "LastImage"};
const char* const kOtherKeys[] = {"ServerName", "UserName", "Password", "Database"};

// One platform read into exactly `size` bytes; checks the bounds it promises.
std::string RawRead(const char* section, const char* key, uint32_t size, const char* file) {
    char* buffer = new char[size ? size : 1];
    std::memset(buffer, 0xCC, size ? size : 1);
    uint32_t n = g_platform.getProfileString(section, key, "", buffer, size, file);
    std::string text;
    if (size == 0) {
        FUZZ_CHECK(n == 0);
    } else {
        FUZZ_CHECK(n <= size - 1);
        FUZZ_CHECK(buffer[n] == 0);
        text.assign(buffer, n);
    }
    delete[] buffer;
    return text;
}

std::string Setting(const char* section, const char* key, uint32_t maximum, const char* file) {
    char* buffer = new char[maximum + 1];
    std::memset(buffer, 0xCC, maximum + 1);
    uint32_t n = ReadSetting(section, key, "", buffer, maximum, file);
    FUZZ_CHECK(n <= maximum);
    FUZZ_CHECK(buffer[n] == 0);
    std::string text(buffer, n);
    delete[] buffer;
    return text;
}

struct Snapshot {
    int32_t ints[4];
    std::string others[4];
    std::string exportApplication;
};

Snapshot Take(const char* file) {
    Snapshot s;
    for (int i = 0; i < 4; ++i) s.ints[i] = ReadSettingInt("OutputSPTIF", kIntKeys[i], -77, file);
    for (int i = 0; i < 4; ++i) s.others[i] = RawRead("OutputSCP", kOtherKeys[i], 2048, file);
    s.exportApplication = Setting("OutputSCP", "ExportApplication", 1023, file);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    static const std::string path = FuzzTempPath("settings.ini");
    const char* file = path.c_str();
    uint8_t choices = data[0];
    const char* rest = reinterpret_cast<const char*>(data + 1);
    size_t restSize = size - 1;
    const char* nul = static_cast<const char*>(std::memchr(rest, 0, restSize));
    std::string value(rest, nul ? size_t(nul - rest) : restSize);
    std::string content = nul ? std::string(nul + 1, rest + restSize) : std::string();
    FUZZ_CHECK(WriteWholeFile(path, content.data(), content.size()));

    // One buffer size per input (the choice byte picks it): every read of the
    // file costs the whole parse, and the fuzzer varies the byte anyway.
    const uint32_t sizes[] = {0, 1, 2, 3, 10, 2048};
    const uint32_t s = sizes[(choices >> 1) % 6];
    RawRead("OutputSPTIF", "DocIndex", s, file);
    RawRead("OutputSCP", "ExportApplication", s, file);
    // Listings of keys and of sections: NUL-separated, still inside the buffer.
    char* list = new char[s ? s : 1];
    uint32_t n = g_platform.getProfileString("OutputSCP", nullptr, "", list, s, file);
    FUZZ_CHECK(s == 0 ? n == 0 : n <= s - 1);
    n = g_platform.getProfileString(nullptr, nullptr, "", list, s, file);
    FUZZ_CHECK(s == 0 ? n == 0 : n <= s - 1);
    delete[] list;
    Setting("OutputSCP", "ExportApplication", 5, file);
    Snapshot before = Take(file);

    bool lineSafe = value.find_first_of("\r\n") == std::string::npos;
    if (choices & 1) {
        int32_t number = int32_t(value.size() * 7919u) - 5000;
        WriteSettingInt("OutputSPTIF", "LastImage", number, file);
        Snapshot after = Take(file);
        FUZZ_CHECK(after.ints[3] == number);
        before.ints[3] = number;
        for (int i = 0; i < 4; ++i) FUZZ_CHECK(after.ints[i] == before.ints[i] && after.others[i] == before.others[i]);
        FUZZ_CHECK(after.exportApplication == before.exportApplication);
    } else if (lineSafe && value.size() <= 1021) {
        WriteSetting("OutputSCP", "ExportApplication", value.c_str(), file);
        Snapshot after = Take(file);
        FUZZ_CHECK(after.exportApplication == value);
        for (int i = 0; i < 4; ++i) FUZZ_CHECK(after.ints[i] == before.ints[i] && after.others[i] == before.others[i]);
    } else {
        // A value that cannot stand on one line, or that is too long for the
        // write buffer: whatever happens, the store stays readable and bounded.
        WriteSetting("OutputSCP", "ExportApplication", value.c_str(), file);
        Take(file);
    }
    // Removing the key leaves it missing, unless the file held it twice.
    WriteSetting("OutputSCP", "ExportApplication", nullptr, file);
    std::string lower = content;
    for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
    if (lineSafe && lower.find("exportapplication") == std::string::npos)
        FUZZ_CHECK(Setting("OutputSCP", "ExportApplication", 1023, file).empty());
    return 0;
}
