// Every key that the plug-in keeps in the host's settings file, once:
// X(id, section, key, kind, default). An integer setting that is missing or
// empty reads as its default; the text setting's default is the empty text.
// docs/install.md's Settings table is checked against these rows
// (tests/docs/check_settings.py), and the settings table test reads them too.
#pragma once

#include <cstdint>

enum SettingKind { SETTING_INTEGER, SETTING_TEXT };

#define PLUGIN_SETTINGS(X) \
    X(SETTING_DOC_INDEX, "OutputSPTIF", "DocIndex", SETTING_INTEGER, 1) \
    X(SETTING_IMG_INDEX, "OutputSPTIF", "ImgIndex", SETTING_INTEGER, 1) \
    X(SETTING_RESET_TYPE, "OutputSPTIF", "ResetType", SETTING_INTEGER, 1) \
    X(SETTING_LAST_IMAGE, "OutputSPTIF", "LastImage", SETTING_INTEGER, 0) \
    X(SETTING_EXPORT_APPLICATION, "OutputSCP", "ExportApplication", SETTING_TEXT, 0)

#define PLUGIN_SETTING_ID(id, section, key, kind, defaultValue) id,
enum SettingId { PLUGIN_SETTINGS(PLUGIN_SETTING_ID) SETTING_COUNT };
#undef PLUGIN_SETTING_ID

struct SettingKey {
    const char* section;
    const char* key;
    SettingKind kind;
    int32_t defaultValue;
};

#define PLUGIN_SETTING_ROW(id, section, key, kind, defaultValue) {section, key, kind, defaultValue},
inline constexpr SettingKey kSettingKeys[SETTING_COUNT] = {PLUGIN_SETTINGS(PLUGIN_SETTING_ROW)};
#undef PLUGIN_SETTING_ROW

// The section of the four options, and of the host's keys beside ExportApplication.
inline constexpr const char* kOptionsSection = kSettingKeys[SETTING_DOC_INDEX].section;
inline constexpr const char* kExportSection = kSettingKeys[SETTING_EXPORT_APPLICATION].section;
