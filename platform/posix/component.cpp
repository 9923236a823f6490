// What the posix backend hands to whoever registered as the user: message
// boxes, list-box lines, formatting, and the image-processing component.
#include <cstdio>
#include <new>

#include "component/multitiff.h"
#include "posix/posix_host.h"
#include "posix_internal.h"
#include "text/format.h"

namespace {
MessageBoxAnswerer boxAnswerer = nullptr;
ListBoxSink listBoxSink = nullptr;
int componentRegistered = 1;

struct ImageProcessToken {
    int unused;
};
}  // namespace

void PosixSetMessageBoxAnswerer(MessageBoxAnswerer answerer) { boxAnswerer = answerer; }
void PosixSetListBoxSink(ListBoxSink sink) { listBoxSink = sink; }
void PosixSetComponentRegistered(int registered) { componentRegistered = registered; }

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

int posix::comInitialize() { return 1; }
void posix::comUninitialize() {}

ComObject posix::createImageProcess() {
    if (!componentRegistered) return nullptr;
    return new (std::nothrow) ImageProcessToken{0};
}

// Calls the appender directly. The HRESULT is S_OK whenever the call was made;
// the appender's own verdict travels in *resultValue, as through COM.
int32_t posix::callImageProcess(ComObject object, ImageOperation operation, const char* documentPath,
                              const char* pagePath, int32_t* resultValue) {
    const int32_t kPointerError = static_cast<int32_t>(0x80004003);  // E_POINTER
    const int32_t kInvalidArgument = static_cast<int32_t>(0x80070057);  // E_INVALIDARG
    if (!object || !documentPath || !pagePath || !resultValue) return kPointerError;
    std::string document = PosixMapPath(documentPath);
    std::string page = PosixMapPath(pagePath);
    switch (operation) {
    case IMAGE_START: *resultValue = StartMultiTiff(document.c_str(), page.c_str()); return 0;
    case IMAGE_APPEND: *resultValue = AppendMultiTiff(document.c_str(), page.c_str()); return 0;
    }
    return kInvalidArgument;
}

void posix::releaseImageProcess(ComObject object) { delete static_cast<ImageProcessToken*>(object); }
