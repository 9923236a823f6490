/*
 * Turns FormatTextV's length into the platform's result: 1,022 stays, 1,023 becomes 1,024.
 */
#include "rules/message_text.h"

#include <cstddef>

#include "text/format.h"

int FormatLikeWvsprintf(char* buffer1024, const char* format, va_list args) {
    size_t length = FormatTextV(buffer1024, 1024, format, args);
    return length >= 1023 ? 1024 : static_cast<int>(length);
}
