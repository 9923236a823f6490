// The profile settings store: every value is kept between "<" and ">".
#pragma once

#include <cstdint>

uint32_t ReadSetting(const char* section, const char* key, const char* defaultText, char* destination, uint32_t maximum,
                     const char* settingsPath);
void WriteSetting(const char* section, const char* key, const char* value, const char* settingsPath);
int32_t ReadSettingInt(const char* section, const char* key, int32_t defaultValue, const char* settingsPath);
void WriteSettingInt(const char* section, const char* key, int32_t value, const char* settingsPath);

// Loads the four OutputSPTIF options into PluginOptions.
void LoadPluginOptions(const char* settingsPath);
