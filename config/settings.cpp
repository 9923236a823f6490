// The settings store: values kept between "<" and ">" in the profile file that
// the host names, read and written through the platform at every call.
#include "config/settings.h"

#include <string>

#include "platform/platform.h"
#include "records/state.h"
#include "text/format.h"

namespace {

const uint32_t kReadBufferSize = 2048;  // the most the profile reader delivers: 2,047 characters
const uint32_t kIntTextSize = 20;       // an integer read keeps at most 19 characters

// Copies `count` bytes without splitting a double-byte character of the
// system's ANSI code page: a lead byte whose trail byte lies beyond the count
// becomes NUL. The destination holds count + 1 bytes.
void CopyAnsi(char* destination, const char* source, uint32_t count) {
    uint32_t i = 0;
    while (i < count) {
        if (g_platform.isLeadByte(static_cast<unsigned char>(source[i]))) {
            if (i + 1 < count) {
                destination[i] = source[i];
                destination[i + 1] = source[i + 1];
                i += 2;
            } else {
                destination[i++] = '\0';
            }
        } else {
            destination[i] = source[i];
            ++i;
        }
    }
    destination[count] = '\0';
}

int IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Blanks, an optional sign, then decimal digits up to the first other character;
// no digits give 0. Beyond the 32-bit range the value stops at its nearer limit.
int32_t ToInteger(const char* p) {
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) return value >= 2147483648LL ? INT32_MIN : static_cast<int32_t>(-value);
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace

// Delivers the stored text without one enclosing pair of brackets, cut to
// `maximum` characters. `destination` holds maximum + 1 bytes and always ends with
// a NUL. Returns the count kept; 0 for a missing key or an empty value.
uint32_t ReadSetting(const char* section, const char* key, const char* defaultText, char* destination, uint32_t maximum,
                     const char* settingsPath) {
    char work[kReadBufferSize];
    work[0] = '\0';
    uint32_t n = g_platform.getProfileString(section, key, defaultText, work, kReadBufferSize, settingsPath);
    if (n > kReadBufferSize - 1) n = kReadBufferSize - 1;
    const char* value = work;
    uint32_t length = n;
    if (n >= 2 && work[0] == '<' && work[n - 1] == '>') {
        value = work + 1;
        length = n - 2;
    }
    if (length > maximum) length = maximum;
    CopyAnsi(destination, value, length);
    return length;
}

// The file is replaced whole where it can be, so that a kill or a full disk
// leaves the old file or the new one; the platform's writer, which empties the
// file before it writes it back, is left only what cannot be replaced. A new
// file that could not be written is not retried in place: that would cut the file.
int WriteProfileKey(const char* section, const char* key, const char* value, const char* settingsPath) {
    switch (g_platform.replaceProfileString(section, key, value, settingsPath)) {
    case PROFILE_REPLACED: return 1;
    case PROFILE_NOT_WRITTEN: return 0;
    case PROFILE_IN_PLACE: break;
    }
    return g_platform.writeProfileString(section, key, value, settingsPath);
}

// No value removes the key. Otherwise the text is stored as "<text>" whole,
// however long: a cut would lose the closing bracket and change the value read back.
void WriteSetting(const char* section, const char* key, const char* value, const char* settingsPath) {
    if (!value) {
        WriteProfileKey(section, key, nullptr, settingsPath);
        return;
    }
    std::string wrapped(std::char_traits<char>::length(value) + 3, '\0');
    if (!FormatWhole(&wrapped[0], wrapped.size(), "<%s>", value)) return;
    WriteProfileKey(section, key, wrapped.c_str(), settingsPath);
}

// Empty or missing gives the default; any other text gives its number, a text
// that does not begin with one gives 0.
int32_t ReadSettingInt(const char* section, const char* key, int32_t defaultValue, const char* settingsPath) {
    char text[kIntTextSize];
    uint32_t n = ReadSetting(section, key, "", text, kIntTextSize - 1, settingsPath);
    if (n == 0) return defaultValue;
    const char* p = text;
    if (*p == '<') ++p;
    return ToInteger(p);
}

void WriteSettingInt(const char* section, const char* key, int32_t value, const char* settingsPath) {
    char text[kIntTextSize];
    FormatText(text, sizeof text, "%i", value);
    WriteSetting(section, key, text, settingsPath);
}

int32_t ReadIntegerSetting(SettingId id, const char* settingsPath) {
    const SettingKey& setting = kSettingKeys[id];
    return ReadSettingInt(setting.section, setting.key, setting.defaultValue, settingsPath);
}

void WriteIntegerSetting(SettingId id, int32_t value, const char* settingsPath) {
    WriteSettingInt(kSettingKeys[id].section, kSettingKeys[id].key, value, settingsPath);
}

uint32_t ReadTextSetting(SettingId id, char* destination, uint32_t maximum, const char* settingsPath) {
    return ReadSetting(kSettingKeys[id].section, kSettingKeys[id].key, "", destination, maximum, settingsPath);
}

void WriteTextSetting(SettingId id, const char* value, const char* settingsPath) {
    WriteSetting(kSettingKeys[id].section, kSettingKeys[id].key, value, settingsPath);
}

void LoadPluginOptions(const char* settingsPath) {
    PluginOptions.docIndexEnabled = ReadIntegerSetting(SETTING_DOC_INDEX, settingsPath);
    PluginOptions.imgIndexEnabled = ReadIntegerSetting(SETTING_IMG_INDEX, settingsPath);
    PluginOptions.resetType = ReadIntegerSetting(SETTING_RESET_TYPE, settingsPath);
    PluginOptions.nextImageNumber = static_cast<uint32_t>(ReadIntegerSetting(SETTING_LAST_IMAGE, settingsPath)) + 1u;
}

void WriteLastImage(uint32_t nextImageNumber, const char* settingsPath) {
    WriteIntegerSetting(SETTING_LAST_IMAGE, static_cast<int32_t>(nextImageNumber - 1u), settingsPath);
}
