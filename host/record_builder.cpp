/*
 * Builds the binary record that a plug-in function reads, from a record kind and the key=value
 * tokens of a script line. BuildRecord finds the layout for the kind, fills the block with
 * defaults and then applies the arguments in order, so a later one overwrites an earlier one.
 * Texts are kept beside the block, which holds only their 32-bit addresses, so the record must
 * outlive every use of its bytes. Index field entries are gathered on the way and stored once at
 * the end. A failure sets the error text and returns false, and the record is then not to be used.
 */
#include "host/record_builder.h"

#include <cstring>

#include "records/events.h"
#include "records/records.h"

namespace {

// The kind decides both the default and what a script may write: a number, a text or null, a
// number or null for a handle, and only null for a list.
enum FieldKind { FIELD_U32, FIELD_TEXT, FIELD_HANDLE, FIELD_LIST };

struct FieldLayout {
    const char* name;
    uint32_t offset;
    FieldKind kind;
};

struct RecordLayout {
    const char* kind;
    uint32_t size;
    uint32_t signature;
    // Names do more than match keys: PutDefaults gives "settings", "owner" and names that begin
    // with "side" defaults of their own, so a renamed or new field may change its default.
    std::vector<FieldLayout> fields;
};

// Built on the first call and kept for the life of the program, so references to a layout stay
// valid. Event records take their kind from NameOfEvent, the same source RecordKindOfCode uses, so
// the two agree.
const std::vector<RecordLayout>& RecordLayouts() {
    static const std::vector<RecordLayout> layouts = {
        {"appopen",
         sizeof(AppOpenRec),
         kAppOpenSignature,
         {{"settings", offsetof(AppOpenRec, settingsPath), FIELD_TEXT}}},
        {"appsetup",
         sizeof(AppSetupRec),
         kAppSetupSignature,
         {{"settings", offsetof(AppSetupRec, settingsPath), FIELD_TEXT},
          {"owner", offsetof(AppSetupRec, ownerWindow), FIELD_HANDLE}}},
        {"display",
         sizeof(DisplayRec),
         kDisplaySignature,
         {{"root", offsetof(DisplayRec, outputRoot), FIELD_TEXT},
          {"batch", offsetof(DisplayRec, batchName), FIELD_TEXT},
          {"listbox", offsetof(DisplayRec, listBox), FIELD_HANDLE}}},
        {"btcvalidate",
         sizeof(BtcValidateRec),
         kBtcValidateSignature,
         {{"root", offsetof(BtcValidateRec, outputRoot), FIELD_TEXT},
          {"batch", offsetof(BtcValidateRec, batchName), FIELD_TEXT}}},
        {NameOfEvent(EVENT_START_BTC),
         sizeof(StartBtcRec),
         kStartBtcSignature,
         {{"root", offsetof(StartBtcRec, outputRoot), FIELD_TEXT},
          {"settings", offsetof(StartBtcRec, settingsPath), FIELD_TEXT},
          {"batch", offsetof(StartBtcRec, batchName), FIELD_TEXT},
          {"export", offsetof(StartBtcRec, exportNumber), FIELD_U32}}},
        {NameOfEvent(EVENT_START_DOC), sizeof(StartDocRec), kStartDocSignature, {}},
        {NameOfEvent(EVENT_XFER_IMG),
         sizeof(XferImgRec),
         kXferImgSignature,
         {{"valueA", offsetof(XferImgRec, valueA), FIELD_U32},
          {"valueB", offsetof(XferImgRec, valueB), FIELD_U32},
          {"side0", offsetof(XferImgRec, sideNumber), FIELD_U32},
          {"side1", offsetof(XferImgRec, sideNumber) + 4, FIELD_U32},
          {"text0", offsetof(XferImgRec, sideText), FIELD_TEXT},
          {"text1", offsetof(XferImgRec, sideText) + 4, FIELD_TEXT},
          {"image0", offsetof(XferImgRec, sideImagePath), FIELD_TEXT},
          {"image1", offsetof(XferImgRec, sideImagePath) + 4, FIELD_TEXT}}},
        {NameOfEvent(EVENT_END_DOC),
         sizeof(EndDocRec),
         kEndDocSignature,
         {{"fields", offsetof(EndDocRec, indexFields), FIELD_LIST}}},
        {NameOfEvent(EVENT_END_BTC), sizeof(EndBtcRec), kEndBtcSignature, {}},
        // AbortBtc and the codes without an event read no record: a poisoned block.
        {NameOfEvent(EVENT_ABORT_BTC), 16, 0xA5A5A5A5u, {}},
        {"generic", 16, 0xA5A5A5A5u, {}},
    };
    return layouts;
}

// Copies bytes because @OFFSET may name an unaligned place. The caller must make sure that four
// bytes fit at the offset.
void Put32(BuiltRecord* record, uint32_t offset, uint32_t value) {
    memcpy(record->bytes.data() + offset, &value, 4);
}

// Record fields are four bytes wide, so the addresses handed to the plug-in have to fit in 32
// bits.
uint32_t Address(const void* pointer) {
    return uint32_t(reinterpret_cast<uintptr_t>(pointer));
}

// Stores a copy in the record and returns its address there, so the text lives as long as the
// record keeps it. Texts take one terminator; lists take two.
const char* Keep(BuiltRecord* record, const std::string& bytes, int terminators) {
    std::vector<char> kept(bytes.begin(), bytes.end());
    for (int i = 0; i < terminators; ++i) kept.push_back('\0');
    record->texts.push_back(kept);
    return record->texts.back().data();
}

// Only a bare null counts: batch=null gives a null pointer, while batch="null" gives a text of
// four letters.
bool IsNull(const Token& token, size_t valueAt) {
    return !token.quoted && token.text.compare(valueAt, std::string::npos, "null") == 0 &&
           token.text.size() - valueAt == 4;
}

// One index field entry: NN:text gives the bytes NN followed by the text;
// raw:bytes gives the bytes as they are (a malformed entry, for instance).
bool ListEntry(const Token& token, std::string* entry, std::string* error) {
    const std::string& text = token.text;
    // Tested first, so the rest is taken unchanged. Otherwise the third character must be the
    // colon, which is dropped: "01:Smith" becomes "01Smith".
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

// A code without an event gets the "generic" layout, so a script can send any number to the
// plug-in.
std::string RecordKindOfCode(uint32_t code) {
    const char* name = NameOfEvent(code);
    return name != nullptr ? name : "generic";
}

namespace {

// One key=value argument of the line, and the record it goes into.
struct Argument {
    // A reference, so the line's tokens must outlive the argument.
    const Token& token;
    std::string key;
    std::string value;
    // Where the value starts in the token's text, just after the '='; IsNull needs it.
    size_t valueAt;
};
struct Building {
    const RecordLayout& layout;
    BuiltRecord* record;
    std::string* error;
};

// Returns false so that a handler can set the message and give up in one statement.
bool Refuse(Building& building, const std::string& message) {
    *building.error = message;
    return false;
}

bool NullRecord(const Argument& argument, Building& building) {
    if (!IsNull(argument.token, argument.valueAt)) return Refuse(building, "record= takes only null");
    // Sets only the flag; the block keeps its bytes, and other arguments on the line are still
    // checked and applied.
    building.record->null = true;
    return true;
}

bool Signature(const Argument& argument, Building& building) {
    if (argument.value.size() != 4) return Refuse(building, "sig= needs exactly four bytes");
    // The four characters go in as they stand, in the order written, over the layout's signature.
    memcpy(building.record->bytes.data(), argument.value.data(), 4);
    return true;
}

bool Version(const Argument& argument, Building& building) {
    uint32_t number = 0;
    if (!ParseNumber(argument.value, &number)) return Refuse(building, "version= needs a number");
    // The version follows the four bytes of the signature.
    Put32(building.record, 4, number);
    return true;
}

bool AtOffset(const Argument& argument, Building& building) {
    uint32_t offset = 0, number = 0;
    // All four bytes must lie inside the block: in one of 16 bytes, 12 is the last offset allowed.
    // The sum is 32 bits wide and can wrap: 0xFFFFFFFE + 4 gives 2, which passes the size test, so
    // the comparison with offset itself catches it.
    if (!ParseNumber(argument.key.substr(1), &offset) || offset + 4 > building.record->bytes.size() ||
        offset + 4 < offset || !ParseNumber(argument.value, &number))
        return Refuse(building, "@OFFSET=NUMBER needs an offset inside the record and a number");
    Put32(building.record, offset, number);
    return true;
}

// A field of the record's own layout, by its kind.
bool Field(const Argument& argument, Building& building) {
    const FieldLayout* field = nullptr;
    for (const FieldLayout& candidate : building.layout.fields)
        if (argument.key == candidate.name) field = &candidate;
    if (field == nullptr)
        return Refuse(building, "the " + std::string(building.layout.kind) + " record has no field " + argument.key);
    const bool null = IsNull(argument.token, argument.valueAt);
    uint32_t number = 0;
    switch (field->kind) {
    // The default text this replaces stays stored in the record but is no longer pointed to.
    case FIELD_TEXT: number = null ? 0 : Address(Keep(building.record, argument.value, 1)); break;
    case FIELD_LIST:
        // With null, number is still 0 and the list pointer becomes null, unlike the default,
        // which points to an empty list.
        if (!null) return Refuse(building, "fields= takes only null; give the entries as NN:text");
        break;
    case FIELD_HANDLE:
        // Null is tested first, since as a number it would be refused.
        if (!null && !ParseNumber(argument.value, &number))
            return Refuse(building, argument.key + "= needs null or a number");
        break;
    case FIELD_U32:
        if (!ParseNumber(argument.value, &number)) return Refuse(building, argument.key + "= needs a 32-bit number");
        break;
    }
    Put32(building.record, field->offset, number);
    return true;
}

// The keys that every record takes, then @OFFSET, then the layout's fields.
struct KeyRule {
    const char* key;
    bool (*apply)(const Argument& argument, Building& building);
};
// Looked up before the layout's fields, so a field with one of these names could not be reached.
const KeyRule kKeyRules[] = {{"record", NullRecord}, {"sig", Signature}, {"version", Version}};

bool ApplyArgument(const Argument& argument, Building& building) {
    for (const KeyRule& rule : kKeyRules)
        if (argument.key == rule.key) return rule.apply(argument, building);
    if (!argument.key.empty() && argument.key[0] == '@') return AtOffset(argument, building);
    return Field(argument, building);
}

// Defaults: the settings path of the script, the host's windows, empty texts,
// absent sides, an empty index field list.
void PutDefaults(const RecordLayout& layout, const RecordDefaults& defaults, BuiltRecord* record) {
    // Bytes that no field covers keep the value 0xA5, so a read outside the known fields shows up
    // and does not pass for a zero.
    record->bytes.assign(layout.size, 0xA5);
    record->texts.clear();
    record->null = false;
    Put32(record, 0, layout.signature);
    Put32(record, 4, 1);
    for (const FieldLayout& field : layout.fields) {
        // Plain numbers start at 0, except the side numbers, which start at 0xFFFFFFFF for an
        // absent side. Texts get the address of an empty string and not null; a script has to ask
        // for null.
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
}

// An enddoc argument without '=' before its first ':' is an index field entry.
bool IsListEntry(const RecordLayout& layout, const Token& token) {
    // "01:a=b" has its colon first and is an entry, while "sig=AB:C" has its '=' first and is a
    // key. Without any colon the search gives npos, which is never below the position of the '=',
    // so "fields=null" is a key as well.
    return layout.signature == kEndDocSignature &&
           (token.equals == std::string::npos || token.text.find(':') < token.equals);
}

}  // namespace

bool BuildRecord(const std::string& kind, const std::vector<Token>& arguments, const RecordDefaults& defaults,
                 BuiltRecord* record, std::string* error) {
    const RecordLayout* layout = nullptr;
    for (const RecordLayout& candidate : RecordLayouts())
        if (kind == candidate.kind) layout = &candidate;
    if (layout == nullptr) {
        *error = "unknown record kind " + kind;
        return false;
    }
    // Comes before the arguments, which overwrite single fields of it.
    PutDefaults(*layout, defaults, record);
    Building building{*layout, record, error};
    // Each entry is followed by its own NUL: 01:a and 02:b give "01a", NUL, "02b", NUL. Keep then
    // adds the terminators, and the empty entry they form ends the list.
    std::string listBytes;
    for (const Token& token : arguments) {
        if (IsListEntry(*layout, token)) {
            std::string entry;
            if (!ListEntry(token, &entry, error)) return false;
            listBytes += entry;
            listBytes += '\0';
            continue;
        }
        if (token.equals == std::string::npos) return Refuse(building, "expected key=value: " + EscapeText(token.text));
        Argument argument{token, token.text.substr(0, token.equals), token.text.substr(token.equals + 1),
                          token.equals + 1};
        if (!ApplyArgument(argument, building)) return false;
    }
    // Done after the loop, when the bytes are complete, so the entries win over fields=null
    // wherever that stood in the line. Only an enddoc layout collects entries, so the offset fits
    // the record.
    if (!listBytes.empty()) Put32(record, offsetof(EndDocRec, indexFields), Address(Keep(record, listBytes, 2)));
    return true;
}
