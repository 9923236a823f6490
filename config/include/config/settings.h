// The profile settings store: every value is kept between "<" and ">".
#pragma once

#include <cstdint>

#include "config/settings_keys.h"

uint32_t ReadSetting(const char* section, const char* key, const char* defaultText, char* destination, uint32_t maximum,
                     const char* settingsPath);
void WriteSetting(const char* section, const char* key, const char* value, const char* settingsPath);
// One key as the platform's profile writer would store it (value NULL removes
// it), the file replaced whole where it can be. 1 when the file holds it.
int WriteProfileKey(const char* section, const char* key, const char* value, const char* settingsPath);
int32_t ReadSettingInt(const char* section, const char* key, int32_t defaultValue, const char* settingsPath);
void WriteSettingInt(const char* section, const char* key, int32_t value, const char* settingsPath);

// A setting of the table (settings_keys.h) by its id: an integer one read with
// its default, the text one into `destination` (maximum + 1 bytes).
int32_t ReadIntegerSetting(SettingId id, const char* settingsPath);
void WriteIntegerSetting(SettingId id, int32_t value, const char* settingsPath);
uint32_t ReadTextSetting(SettingId id, char* destination, uint32_t maximum, const char* settingsPath);
void WriteTextSetting(SettingId id, const char* value, const char* settingsPath);

// Loads the four options of kOptionsSection into PluginOptions.
void LoadPluginOptions(const char* settingsPath);

// The one writer of LastImage: the number before `nextImageNumber`, taken as a
// signed 32-bit value (a next number of 0 stores -1).
void WriteLastImage(uint32_t nextImageNumber, const char* settingsPath);
