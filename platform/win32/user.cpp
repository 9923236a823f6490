// The platform's formatter, message boxes and list-box lines.
#include <windows.h>

#include "backend.h"

// wvsprintfA never writes more than 1,024 bytes: it cuts at 1,023 characters.
int win32::formatMessage(char* buffer1024, const char* format, va_list args) {
    return wvsprintfA(buffer1024, format, args);
}

int win32::messageBox(const char* text, const char* caption, uint32_t style) {
    return MessageBoxA(GetFocus(), text, caption, style);
}

void win32::addListBoxLine(WindowHandle listBox, const char* text) {
    SendMessageA(static_cast<HWND>(listBox), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// Answers from the ANSI code page of the system this runs on.
int win32::isLeadByte(unsigned char byte) {
    return IsDBCSLeadByte(byte) ? 1 : 0;
}
