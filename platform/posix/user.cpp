// What the posix backend hands to whoever registered as the user: message
// boxes and list-box lines; the platform's formatter; and the ANSI code page,
// single-byte 1252 unless a test sets another.
#include "backend.h"
#include "posix/posix_host.h"
#include "text/format.h"

namespace {
MessageBoxAnswerer boxAnswerer = nullptr;
ListBoxSink listBoxSink = nullptr;
uint32_t codePage = 1252;
}  // namespace

void PosixSetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    boxAnswerer = answerer;
}
void PosixSetListBoxSink(ListBoxSink sink) {
    listBoxSink = sink;
}
void PosixSetCodePage(uint32_t page) {
    codePage = page;
}

// wvsprintfA into 1,024 bytes: up to 1,022 characters come back exact with their
// length; 1,023 or more are cut to 1,023 and the result is 1,024.
int posix::formatMessage(char* buffer1024, const char* format, va_list args) {
    size_t length = FormatTextV(buffer1024, 1024, format, args);
    return length >= 1023 ? 1024 : static_cast<int>(length);
}

// With nobody registered the box counts as answered with OK.
int posix::messageBox(const char* text, const char* caption, uint32_t style) {
    if (!boxAnswerer) return 1;
    return boxAnswerer(caption ? caption : "", text ? text : "", style);
}

void posix::addListBoxLine(WindowHandle listBox, const char* text) {
    if (listBoxSink) listBoxSink(listBox, text ? text : "");
}

// The lead-byte ranges of the double-byte code pages that a Windows system may
// use as its ANSI code page; every other code page is single-byte.
int posix::isLeadByte(unsigned char byte) {
    switch (codePage) {
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    default: return 0;
    }
}
