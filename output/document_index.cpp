// INDEX.DAT: one line per document, naming its multi-page file and carrying the
// document's index values in numbered, quoted slots.
#include "output/document_index.h"

#include <cstdint>
#include <cstring>

#include "output/index_file.h"
#include "records/batch_names.h"
#include "records/records.h"
#include "records/state.h"
#include "text/format.h"
#include "support/messages.h"

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Stores bytes while they fit, one byte always kept for the NUL.
struct BoundedOutput {
    char* output;
    size_t capacity;
    size_t length = 0;
    bool full = false;

    void put(char c) {
        if (length + 1 >= capacity) {
            full = true;
            return;
        }
        output[length++] = c;
    }
};
}  // namespace

// Contract: a null or empty list encodes to nothing. A position above the current
// one opens the slots up to it; an equal, lower or zero position writes its text
// straight after the previous one. Ends at the list's empty entry or at the first
// entry that does not begin with two ASCII digits. An encoding that does not fit
// in `capacity` (its NUL included) is refused whole: SIZE_MAX, output empty.
size_t EncodeIndexFields(char* output, size_t capacity, const char* fields) {
    if (output == nullptr || capacity == 0) return SIZE_MAX;
    BoundedOutput out{output, capacity};
    unsigned position = 1;
    const char* entry = fields;
    if (entry != nullptr && *entry != '\0') {
        while (IsDigit(entry[0]) && IsDigit(entry[1]) && !out.full) {
            const unsigned n = unsigned(entry[0] - '0') * 10 + unsigned(entry[1] - '0');
            for (; position < n; ++position) out.put(';');
            out.put('"');
            const char* text = entry + 2;
            for (; *text != '\0'; ++text) {
                if (*text == '"') out.put('"');
                out.put(*text);
            }
            out.put('"');
            entry = text + 1;
            if (*entry == '\0') break;
        }
    }
    if (out.full) {
        output[0] = '\0';
        return SIZE_MAX;
    }
    output[out.length] = '\0';
    return out.length;
}

// Contract: appends the document's line to the open INDEX.DAT in one write and
// returns 1, also after a failure, which is shown naming indexPath. A failed or
// short write leaves the file as it was before the line.
// A line holds at most 2,099 bytes (the line buffer less its NUL). A longer one
// is refused whole with the write-failure message: nothing of it is written, so
// that every line in the file is complete and within the size that readers of
// INDEX.DAT can rely on, and the user is told that this document's line is missing.
int32_t WriteDocumentIndexLine(const EndDocRec* record) {
    if (BatchContext.indexFile == nullptr) return 1;
    size_t length = 0;
    bool fits = FormatWhole(lineBuffer, kLineBufferSize, "MIRSAK;%s\\" BATCH_IMAGE_NAME ";", BatchContext.batchFolder,
                            static_cast<unsigned long>(BatchContext.docNumber));
    if (fits) {
        length = std::strlen(lineBuffer);
        // Two bytes stay free for CR LF after the slots and their NUL.
        const size_t slots = EncodeIndexFields(lineBuffer + length, kLineBufferSize - length - 2,
                                               record != nullptr ? record->indexFields : nullptr);
        fits = slots != SIZE_MAX;
        if (fits) {
            length += slots;
            lineBuffer[length++] = '\r';
            lineBuffer[length++] = '\n';
            lineBuffer[length] = '\0';
        }
    }
    if (!fits || !AppendIndexLine(BatchContext.indexFile, lineBuffer, uint32_t(length)))
        ShowInfo("%s : Write file failed", BatchContext.indexPath);
    return 1;
}
