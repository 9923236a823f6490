// The platform's wvsprintfA into its 1,024-byte buffer, as measured under
// Wine: up to 1,022 characters come back exact with their length; 1,023 or
// more are cut to 1,023 and the result is 1,024.
#pragma once

#include <cstdarg>

int FormatLikeWvsprintf(char* buffer1024, const char* format, va_list args);
