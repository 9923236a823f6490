// EncodeIndexFields over arbitrary field lists. The input, followed by two NULs,
// is the list. The encoding is compared byte for byte with a model of the
// documented rules, at the line buffer's capacity, at exactly enough room and
// at one byte short (refused: an empty text), each output exactly its capacity
// on the heap.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "output/document_index.h"
#include "records/state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string ModelEncode(const char* list) {
    std::string out;
    unsigned position = 1;
    const char* p = list;
    if (*p == 0) return out;
    for (;;) {
        if (!IsDigit(p[0]) || !IsDigit(p[1])) break;
        unsigned n = unsigned(p[0] - '0') * 10 + unsigned(p[1] - '0');
        if (n > position) {
            out.append(n - position, ';');
            position = n;
        }
        out += '"';
        const char* q = p + 2;
        for (; *q; ++q) {
            if (*q == '"') out += '"';
            out += *q;
        }
        out += '"';
        p = q + 1;
        if (*p == 0) break;
    }
    return out;
}

// One call with exactly `capacity` bytes of output; checks the documented result.
void CheckAt(const char* list, const std::string& model, size_t capacity) {
    char* output = new char[capacity];
    std::memset(output, 0xCC, capacity);
    size_t n = EncodeIndexFields(output, capacity, list);
    if (model.size() + 1 <= capacity) {
        FUZZ_CHECK(n == model.size());
        FUZZ_CHECK(std::memcmp(output, model.data(), n) == 0);
        FUZZ_CHECK(output[n] == 0);
    } else {
        FUZZ_CHECK(n == SIZE_MAX);
        FUZZ_CHECK(output[0] == 0);
    }
    delete[] output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    std::vector<char> list(data, data + size);
    list.push_back(0);
    list.push_back(0);
    std::string model = ModelEncode(list.data());

    CheckAt(list.data(), model, kLineBufferSize);
    CheckAt(list.data(), model, model.size() + 1);
    CheckAt(list.data(), model, model.size() ? model.size() : 1);
    CheckAt(list.data(), model, 1);
    return 0;
}
