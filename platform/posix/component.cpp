// The image-processing component: the portable appender called directly,
// behind the same operations as the COM object.
#include <new>

#include "component/multitiff.h"
#include "posix/posix_host.h"
#include "backend.h"
#include "platform/win32_values.h"

namespace {
int componentRegistered = 1;

struct ImageProcessToken {
    int unused;
};
}  // namespace

void PosixSetComponentRegistered(int registered) {
    componentRegistered = registered;
}

int posix::comInitialize() {
    return 1;
}
void posix::comUninitialize() {}

ComObject posix::createImageProcess() {
    if (!componentRegistered) return nullptr;
    return new (std::nothrow) ImageProcessToken{0};
}

// Calls the appender directly. The HRESULT is S_OK whenever the call was made;
// the appender's own verdict travels in *resultValue, as through COM.
int32_t posix::callImageProcess(ComObject object, ImageOperation operation, const char* documentPath,
                                const char* pagePath, int32_t* resultValue) {
    if (!object || !documentPath || !pagePath || !resultValue) return kResultPointer;
    std::string document = PosixMapPath(documentPath);
    std::string page = PosixMapPath(pagePath);
    switch (operation) {
    case IMAGE_START: *resultValue = StartMultiTiff(document.c_str(), page.c_str()); return kResultOk;
    case IMAGE_APPEND: *resultValue = AppendMultiTiff(document.c_str(), page.c_str()); return kResultOk;
    }
    return kResultInvalidArgument;
}

void posix::releaseImageProcess(ComObject object) {
    delete static_cast<ImageProcessToken*>(object);
}
