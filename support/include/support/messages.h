#pragma once

// Formats with the platform's wsprintf rules into 1,024 bytes and shows an
// information box captioned "Information" (style 0x40). Returns the answer.
int ShowInfo(const char* format, ...);
