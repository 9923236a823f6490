// What the posix backend hands to whoever registered as the user: message
// boxes and list-box lines; the platform's formatter; and the ANSI code page,
// single-byte 1252 unless a test sets another.
#include "backend.h"
#include "posix/posix_host.h"
#include "rules/code_page.h"
#include "rules/message_text.h"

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

int posix::formatMessage(char* buffer1024, const char* format, va_list args) {
    return FormatLikeWvsprintf(buffer1024, format, args);
}

// With nobody registered the box counts as answered with OK.
int posix::messageBox(const char* text, const char* caption, uint32_t style) {
    if (!boxAnswerer) return 1;
    return boxAnswerer(caption ? caption : "", text ? text : "", style);
}

void posix::addListBoxLine(WindowHandle listBox, const char* text) {
    if (listBoxSink) listBoxSink(listBox, text ? text : "");
}

int posix::isLeadByte(unsigned char byte) {
    return IsLeadByteIn(codePage, byte);
}
