#include "host/record_builder.h"

#include <cstring>

#include "records/events.h"
#include "records/records.h"

namespace {

enum FieldKind { FIELD_U32, FIELD_TEXT, FIELD_HANDLE, FIELD_LIST };

struct FieldSpec {
    const char* name;
    uint32_t offset;
    FieldKind kind;
};

struct RecordSpec {
    const char* kind;
    uint32_t size;
    uint32_t signature;
    std::vector<FieldSpec> fields;
};

const std::vector<RecordSpec>& Specs() {
    static const std::vector<RecordSpec> specs = {
        {"appopen", sizeof(AppOpenRec), kAppOpenSignature, {{"settings", offsetof(AppOpenRec, settingsPath), FIELD_TEXT}}},
        {"appsetup", sizeof(AppSetupRec), kAppSetupSignature,
         {{"settings", offsetof(AppSetupRec, settingsPath), FIELD_TEXT},
          {"owner", offsetof(AppSetupRec, ownerWindow), FIELD_HANDLE}}},
        {"display", sizeof(DisplayRec), kDisplaySignature,
         {{"root", offsetof(DisplayRec, outputRoot), FIELD_TEXT},
          {"batch", offsetof(DisplayRec, batchName), FIELD_TEXT},
          {"listbox", offsetof(DisplayRec, listBox), FIELD_HANDLE}}},
        {"btcvalidate", sizeof(BtcValidateRec), kBtcValidateSignature,
         {{"root", offsetof(BtcValidateRec, outputRoot), FIELD_TEXT},
          {"batch", offsetof(BtcValidateRec, batchName), FIELD_TEXT}}},
        {"startbtc", sizeof(StartBtcRec), kStartBtcSignature,
         {{"root", offsetof(StartBtcRec, outputRoot), FIELD_TEXT},
          {"settings", offsetof(StartBtcRec, settingsPath), FIELD_TEXT},
          {"batch", offsetof(StartBtcRec, batchName), FIELD_TEXT},
          {"export", offsetof(StartBtcRec, exportNumber), FIELD_U32}}},
        {"startdoc", sizeof(StartDocRec), kStartDocSignature, {}},
        {"xferimg", sizeof(XferImgRec), kXferImgSignature,
         {{"valueA", offsetof(XferImgRec, valueA), FIELD_U32},
          {"valueB", offsetof(XferImgRec, valueB), FIELD_U32},
          {"side0", offsetof(XferImgRec, sideNumber), FIELD_U32},
          {"side1", offsetof(XferImgRec, sideNumber) + 4, FIELD_U32},
          {"text0", offsetof(XferImgRec, sideText), FIELD_TEXT},
          {"text1", offsetof(XferImgRec, sideText) + 4, FIELD_TEXT},
          {"image0", offsetof(XferImgRec, sideImagePath), FIELD_TEXT},
          {"image1", offsetof(XferImgRec, sideImagePath) + 4, FIELD_TEXT}}},
        {"enddoc", sizeof(EndDocRec), kEndDocSignature, {{"fields", offsetof(EndDocRec, indexFields), FIELD_LIST}}},
        {"endbtc", sizeof(EndBtcRec), kEndBtcSignature, {}},
        // AbortBtc and the codes without an event read no record: a poisoned block.
        {"abort", 16, 0xA5A5A5A5u, {}},
        {"generic", 16, 0xA5A5A5A5u, {}},
    };
    return specs;
}

void Put32(BuiltRecord* record, uint32_t offset, uint32_t value) {
    memcpy(record->bytes.data() + offset, &value, 4);
}

uint32_t Address(const void* pointer) { return uint32_t(reinterpret_cast<uintptr_t>(pointer)); }

const char* Keep(BuiltRecord* record, const std::string& bytes, int terminators) {
    std::vector<char> kept(bytes.begin(), bytes.end());
    for (int i = 0; i < terminators; ++i) kept.push_back('\0');
    record->texts.push_back(kept);
    return record->texts.back().data();
}

bool IsNull(const Token& token, size_t valueAt) {
    return !token.quoted && token.text.compare(valueAt, std::string::npos, "null") == 0 &&
           token.text.size() - valueAt == 4;
}

// One index field entry: NN:text gives the bytes NN followed by the text;
// raw:bytes gives the bytes as they are (a malformed entry, for instance).
bool ListEntry(const Token& token, std::string* entry, std::string* error) {
    const std::string& text = token.text;
    if (text.compare(0, 4, "raw:") == 0) {
        *entry = text.substr(4);
    } else if (text.size() >= 3 && text[2] == ':') {
        *entry = text.substr(0, 2) + text.substr(3);
    } else {
        *error = "not an index field entry (NN:text or raw:bytes): " + EscapeText(text);
        return false;
    }
    if (entry->find('\0') != std::string::npos || entry->empty()) {
        *error = "an index field entry can hold no NUL and cannot be empty (the empty entry ends the list)";
        return false;
    }
    return true;
}

}  // namespace

std::string RecordKindOfCode(uint32_t code) {
    for (const EventName& event : kEventNames)
        if (event.code == code) return event.name;
    return "generic";
}

bool BuildRecord(const std::string& kind, const std::vector<Token>& arguments, const RecordDefaults& defaults,
                 BuiltRecord* record, std::string* error) {
    const RecordSpec* layout = nullptr;
    for (const RecordSpec& candidate : Specs())
        if (kind == candidate.kind) layout = &candidate;
    if (layout == nullptr) {
        *error = "unknown record kind " + kind;
        return false;
    }
    record->bytes.assign(layout->size, 0xA5);
    record->texts.clear();
    record->null = false;
    Put32(record, 0, layout->signature);
    Put32(record, 4, 1);
    // Defaults: the settings path of the script, the host's windows, empty
    // texts, absent sides, an empty index field list.
    for (const FieldSpec& field : layout->fields) {
        uint32_t value = 0;
        if (field.kind == FIELD_TEXT)
            value = Address(Keep(record, strcmp(field.name, "settings") == 0 ? defaults.settingsPath : "", 1));
        else if (field.kind == FIELD_LIST)
            value = Address(Keep(record, "", 2));
        else if (field.kind == FIELD_HANDLE)
            value = Address(strcmp(field.name, "owner") == 0 ? defaults.ownerWindow : defaults.listBox);
        else if (strncmp(field.name, "side", 4) == 0)
            value = 0xFFFFFFFFu;
        Put32(record, field.offset, value);
    }

    std::string listBytes;
    bool haveEntries = false;
    for (const Token& token : arguments) {
        if (kind == "enddoc" && (token.equals == std::string::npos || token.text.find(':') < token.equals)) {
            std::string entry;
            if (!ListEntry(token, &entry, error)) return false;
            listBytes += entry;
            listBytes += '\0';
            haveEntries = true;
            continue;
        }
        if (token.equals == std::string::npos) {
            *error = "expected key=value: " + EscapeText(token.text);
            return false;
        }
        std::string key = token.text.substr(0, token.equals);
        size_t valueAt = token.equals + 1;
        std::string value = token.text.substr(valueAt);
        uint32_t number = 0;
        if (key == "record") {
            if (!IsNull(token, valueAt)) {
                *error = "record= takes only null";
                return false;
            }
            record->null = true;
        } else if (key == "sig") {
            if (value.size() != 4) {
                *error = "sig= needs exactly four bytes";
                return false;
            }
            memcpy(record->bytes.data(), value.data(), 4);
        } else if (key == "version") {
            if (!ParseNumber(value, &number)) {
                *error = "version= needs a number";
                return false;
            }
            Put32(record, 4, number);
        } else if (!key.empty() && key[0] == '@') {
            uint32_t offset = 0;
            if (!ParseNumber(key.substr(1), &offset) || offset + 4 > record->bytes.size() || offset + 4 < offset ||
                !ParseNumber(value, &number)) {
                *error = "@OFFSET=NUMBER needs an offset inside the record and a number";
                return false;
            }
            Put32(record, offset, number);
        } else {
            const FieldSpec* field = nullptr;
            for (const FieldSpec& candidate : layout->fields)
                if (key == candidate.name) field = &candidate;
            if (field == nullptr) {
                *error = "the " + kind + " record has no field " + key;
                return false;
            }
            if (field->kind == FIELD_TEXT) {
                Put32(record, field->offset, IsNull(token, valueAt) ? 0 : Address(Keep(record, value, 1)));
            } else if (field->kind == FIELD_LIST) {
                if (!IsNull(token, valueAt)) {
                    *error = "fields= takes only null; give the entries as NN:text";
                    return false;
                }
                Put32(record, field->offset, 0);
            } else if (field->kind == FIELD_HANDLE) {
                if (IsNull(token, valueAt)) {
                    number = 0;
                } else if (!ParseNumber(value, &number)) {
                    *error = key + "= needs null or a number";
                    return false;
                }
                Put32(record, field->offset, number);
            } else {
                if (!ParseNumber(value, &number)) {
                    *error = key + "= needs a 32-bit number";
                    return false;
                }
                Put32(record, field->offset, number);
            }
        }
    }
    if (haveEntries) Put32(record, offsetof(EndDocRec, indexFields), Address(Keep(record, listBytes, 2)));
    return true;
}
