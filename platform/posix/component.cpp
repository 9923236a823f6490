// The image-processing component: the portable appender called directly,
// behind the same operations as the COM object.
#include <new>

#include "component/multitiff.h"
#include "posix/posix_host.h"
#include "backend.h"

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
    const int32_t kPointerError = static_cast<int32_t>(0x80004003);     // E_POINTER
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

void posix::releaseImageProcess(ComObject object) {
    delete static_cast<ImageProcessToken*>(object);
}
