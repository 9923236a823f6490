/*
 * Swaps the five component entries of g_platform for functions that log each call in the current
 * FakeComponent and keep its counts. They are plain functions, so they reach the object through
 * one file-level pointer, set by the constructor and cleared by the destructor. Call builds the
 * document's bytes in the FakePlatform's memory, where a test can read them back.
 */
#include "tests/unit/output_fake.h"

#include "tests/unit/le_bytes.h"

namespace {
FakeComponent* component = nullptr;
// Its address is the instance handle; the value is never read.
int instanceToken = 0;

int Initialize() {
    component->events.push_back("init");
    if (component->initResult) ++component->initialisations;
    return component->initResult;
}

void Uninitialize() {
    component->events.push_back("uninit");
    --component->initialisations;
}

ComObject Create() {
    component->events.push_back("create");
    if (!component->creatable) return nullptr;
    ++component->instances;
    return &instanceToken;
}

int32_t Call(ComObject object, ImageOperation operation, const char* document, const char* page, int32_t* value) {
    const bool start = operation == IMAGE_START;
    component->events.push_back(std::string(start ? "START " : "APPEND ") + document + " " + page);
    if (object != &instanceToken || component->instances <= 0) {
        *value = -1;
        return kResultPointer;
    }
    std::pair<int32_t, int32_t> answer{0, 0};
    if (!component->answers.empty()) {
        answer = component->answers.front();
        component->answers.pop_front();
    }
    *value = answer.second;
    // A queued negative HRESULT or value returns here, before any document is touched.
    if (answer.first < 0 || answer.second < 0) return answer.first;
    FakePlatform& fake = component->fake;
    if (!fake.Exists(page) || fake.IsFolder(page)) {
        *value = -1;
        return 0;
    }
    // Brackets mark the page borders: pages "a" and "b" end up as "[a][b]".
    const std::string pageData = "[" + fake.FileData(page) + "]";
    if (start) fake.AddFile(document, pageData);
    else if (fake.Exists(document))
        fake.Node(document).data += pageData;
    else
        *value = -1;
    return answer.first;
}

void Release(ComObject object) {
    component->events.push_back("release");
    if (object == &instanceToken) --component->instances;
}

}  // namespace

FakeComponent::FakeComponent(FakePlatform& fake) : fake(fake) {
    component = this;
    g_platform.comInitialize = Initialize;
    g_platform.comUninitialize = Uninitialize;
    g_platform.createImageProcess = Create;
    g_platform.callImageProcess = Call;
    g_platform.releaseImageProcess = Release;
}

FakeComponent::~FakeComponent() {
    component = nullptr;
}

std::string TiffWithTag(uint16_t tag, const std::string& value) {
    // The length is given because a plain C string would stop before the zero byte.
    std::string bytes("II*\0", 4);
    Put32(bytes, 8);
    Put16(bytes, 1);
    Put16(bytes, tag);
    Put16(bytes, 7);  // UNDEFINED
    Put32(bytes, uint32_t(value.size()));
    // The value starts at offset 26, after header, entry count, entry and next-IFD offset.
    Put32(bytes, 8 + 2 + 12 + 4);
    Put32(bytes, 0);
    return bytes + value;
}
