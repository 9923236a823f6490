/*
 * Declares the dispatcher to which OutputFormatProcess hands each batch event.
 */
#pragma once

#include <cstdint>

int32_t ProcessEvent(uint32_t eventCode, const void* record);
