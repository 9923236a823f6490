#include "support/messages.h"

#include <cstdarg>

#include "platform/win32_values.h"
#include "records/state.h"

// The text goes through the platform's own formatter so that the user sees the
// same cut at 1,023 characters on every build.
int ShowInfo(const char* format, ...) {
    char text[kMessageSize];
    text[0] = '\0';
    va_list args;
    va_start(args, format);
    g_platform.formatMessage(text, format, args);
    va_end(args);
    text[kMessageSize - 1] = '\0';
    return g_platform.messageBox(text, "Information", kBoxOk | kBoxIconInformation);
}
