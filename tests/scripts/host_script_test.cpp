// The script player's own pieces: tokens, numbers, escapes, records byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "host/record_builder.h"
#include "host/script_text.h"
#include "host/transcript.h"
#include "records/records.h"

namespace {

// The values hold backslashes on purpose. Inside quotes, the \s of C:\s would be a bad escape if
// the tokenizer read a placeholder's value again after putting it in.
const std::map<std::string, std::string> kPlaces = {{"ROOT", "\\tmp\\r"}, {"SAMPLES", "C:\\s"}};

// Uses EXPECT because ASSERT needs a function that returns void; after a failure the test goes on
// with the tokens there are.
std::vector<Token> Tokens(const std::string& line) {
    std::vector<Token> tokens;
    std::string error;
    EXPECT_TRUE(Tokenize(line, kPlaces, &tokens, &error)) << error;
    return tokens;
}

// Copies the bytes, so the offset needs no alignment and the number comes in the machine's byte
// order.
uint32_t At(const BuiltRecord& record, size_t offset) {
    uint32_t value;
    memcpy(&value, record.bytes.data() + offset, 4);
    return value;
}

// The field holds an address in 32 bits. Widening it gives back the pointer as long as the text
// lies at an address that fits.
const char* TextAt(const BuiltRecord& record, size_t offset) {
    return reinterpret_cast<const char*>(uintptr_t(At(record, offset)));
}

// Shows where the rules change: '#' opens a comment only at the start of a token, quotes may open
// in the middle of one, and backslash escapes count only inside quotes. In quotes, \${ROOT} keeps
// the placeholder as plain text.
TEST(HostScriptText, Tokens) {
    struct Case {
        const char* line;
        std::vector<std::string> texts;
    } cases[] = {
        {"  process  startbtc # comment", {"process", "startbtc"}},
        {"# whole line", {}},
        {"a#b c", {"a#b", "c"}},
        {"root=${ROOT}\\B1", {"root=\\tmp\\r\\B1"}},
        {"text0=\"a b\\t\\\"\\\\\\x41\\0z\"", {std::string("text0=a b\t\"\\A\0z", 15)}},
        {"05:\"Say \\\"hi\\\"\"", {"05:Say \"hi\""}},
        {"\"${SAMPLES}\\\\p.tif\"", {"C:\\s\\p.tif"}},
        {"\"\\${ROOT}\"", {"${ROOT}"}},
        {"\"\"", {""}},
    };
    for (const Case& c : cases) {
        std::vector<Token> tokens = Tokens(c.line);
        ASSERT_EQ(tokens.size(), c.texts.size()) << c.line;
        for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(tokens[i].text, c.texts[i]) << c.line;
    }
    // `equals` is the place of an '=' outside quotes: 1 for a="x=y", and npos when the whole token
    // is quoted.
    EXPECT_EQ(Tokens("a=\"x=y\"")[0].equals, 1u);
    EXPECT_EQ(Tokens("\"a=b\"")[0].equals, std::string::npos);
    EXPECT_TRUE(Tokens("\"null\"")[0].quoted);
    EXPECT_FALSE(Tokens("null")[0].quoted);
}

// One broken rule per line: an open quote, an unknown escape, \x without two hex digits, an
// unknown or unclosed placeholder, and a backslash with nothing after it. Each must also leave an
// error text.
TEST(HostScriptText, TokenErrors) {
    for (const char* line : {"\"open", "\"\\q\"", "\"\\x4\"", "\"\\xG0\"", "${NOPE}", "${ROOT", "\"tail\\"}) {
        std::vector<Token> tokens;
        std::string error;
        EXPECT_FALSE(Tokenize(line, kPlaces, &tokens, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

// Accepts -2147483648 to 4294967295 in one 32-bit result, negative numbers in two's complement, so
// -1 and 4294967295 both give 0xFFFFFFFF. One step beyond either end is refused.
TEST(HostScriptText, Numbers) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0", true, 0},
        {"256", true, 256},
        {"0x10010", true, 0x10010},
        {"0xFFFFFFFF", true, 0xFFFFFFFFu},
        {"4294967295", true, 0xFFFFFFFFu},
        {"-1", true, 0xFFFFFFFFu},
        {"-2147483648", true, 0x80000000u},
        {"4294967296", false, 0},
        {"-2147483649", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"12a", false, 0},
        {"+5", false, 0},
        {"0x", false, 0},
        {" 1", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(ParseNumber(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(HostScriptText, Escapes) {
    // The length 11 carries the text past its NUL. 0x7F is escaped while '~', just below it, is
    // not.
    EXPECT_EQ(EscapeText(std::string("a\tb\r\n\0\"\\\xB0\x7F~", 11)), "a\\tb\\r\\n\\0\\\"\\\\\\xB0\\x7F~");
}

// INNER's value begins with ROOT's, so replacing ROOT first would give ${ROOT}\x where ${INNER} is
// due. An empty value would match everywhere and must be passed over.
TEST(HostTranscript, PlaceholdersWrittenBackLongestFirst) {
    TranscriptSetPlaceholders({{"ROOT", "\\w\\r"}, {"INNER", "\\w\\r\\x"}, {"EMPTY", ""}});
    EXPECT_EQ(Unplace("\\w\\r\\x\\y and \\w\\r\\B"), "${INNER}\\y and ${ROOT}\\B");
    EXPECT_EQ(Shown("\\w\\r\t"), "\"${ROOT}\\t\"");
    // The placeholders outlast the test, so they are emptied here for the tests that run after it.
    TranscriptSetPlaceholders({});
}

// Checks the record both by raw offset and through StartBtcRec, so the struct's layout is tested
// along with the builder. The path at 40 comes from the defaults, not from the line.
TEST(HostRecords, StartBtcAtItsOffsets) {
    BuiltRecord record;
    std::string error;
    RecordDefaults defaults{"\\s.ini", nullptr, nullptr};
    ASSERT_TRUE(BuildRecord("startbtc", Tokens("root=C:\\OUT batch=B1 export=-3"), defaults, &record, &error)) << error;
    ASSERT_EQ(record.bytes.size(), sizeof(StartBtcRec));
    EXPECT_EQ(At(record, 0), kStartBtcSignature);
    EXPECT_EQ(At(record, 4), 1u);
    EXPECT_STREQ(TextAt(record, 28), "C:\\OUT");
    EXPECT_STREQ(TextAt(record, 40), "\\s.ini");
    EXPECT_STREQ(TextAt(record, 52), "B1");
    EXPECT_EQ(At(record, 136), 0xFFFFFFFDu);
    const StartBtcRec* typed = static_cast<const StartBtcRec*>(record.Pointer());
    EXPECT_STREQ(typed->batchName, "B1");
    EXPECT_EQ(typed->exportNumber, -3);
    // Every byte the plug-in does not read is poisoned.
    for (size_t offset = 8; offset < sizeof(StartBtcRec); ++offset) {
        bool read = (offset >= 28 && offset < 32) || (offset >= 40 && offset < 44) || (offset >= 52 && offset < 56) ||
                    offset >= 136;
        if (!read) {
            EXPECT_EQ(record.bytes[offset], 0xA5) << offset;
        }
    }
}

// One record object serves three builds, so values of an earlier build must not show in a later
// one: version is 2 first and 1 at the end.
TEST(HostRecords, HeaderOverridesAndNull) {
    BuiltRecord record;
    std::string error;
    RecordDefaults defaults{"", nullptr, nullptr};
    ASSERT_TRUE(BuildRecord("endbtc", Tokens("sig=XXXX version=2"), defaults, &record, &error)) << error;
    EXPECT_EQ(memcmp(record.bytes.data(), "XXXX", 4), 0);
    EXPECT_EQ(At(record, 4), 2u);
    ASSERT_TRUE(BuildRecord("appopen", Tokens("settings=null @8=0x1234 record=null"), defaults, &record, &error));
    // record=null changes just the pointer handed out; the bytes are still built, as the next
    // lines read them.
    EXPECT_EQ(record.Pointer(), nullptr);
    EXPECT_EQ(At(record, 28), 0u);
    EXPECT_EQ(At(record, 8), 0x1234u);
    ASSERT_TRUE(BuildRecord("appopen", Tokens("sig=\"\\0\\0\\0\\0\""), defaults, &record, &error));
    EXPECT_EQ(At(record, 0), 0u);
    EXPECT_EQ(At(record, 4), 1u);
}

// A side that is not named holds 0xFFFFFFFF, so side1=0 is a real value. A text that is not named
// is an empty string, not a null pointer.
TEST(HostRecords, XferImgDefaultsAndSides) {
    BuiltRecord record;
    std::string error;
    RecordDefaults defaults{"", nullptr, nullptr};
    ASSERT_TRUE(BuildRecord("xferimg", Tokens("valueA=12 side1=0 text1=abc image1=${SAMPLES}\\p.tif"), defaults,
                            &record, &error))
        << error;
    EXPECT_EQ(At(record, 0), kXferImgSignature);
    EXPECT_EQ(At(record, 8), 12u);
    EXPECT_EQ(At(record, 12), 0u);
    EXPECT_EQ(At(record, 16), 0xFFFFFFFFu);  // side 0 absent by default
    EXPECT_EQ(At(record, 20), 0u);
    EXPECT_STREQ(TextAt(record, 24), "");
    EXPECT_STREQ(TextAt(record, 28), "abc");
    EXPECT_STREQ(TextAt(record, 36), "C:\\s\\p.tif");
}

// Each token becomes two digits and the value, ended by a NUL, with the colon dropped. "02:" gives
// an empty field, and raw: passes its text on as it is.
TEST(HostRecords, IndexFieldList) {
    BuiltRecord record;
    std::string error;
    RecordDefaults defaults{"", nullptr, nullptr};
    ASSERT_TRUE(
        BuildRecord("enddoc", Tokens("01:Invoice 02: \"05:Say \\\"hi\\\"\" raw:7x 03:a=b"), defaults, &record, &error))
        << error;
    // The pieces must stay separate literals: in one literal, \0 followed by 02 would be read as
    // the octal escape \002.
    const char expected[] =
        "01Invoice\0"
        "02\0"
        "05Say \"hi\"\0"
        "7x\0"
        "03a=b\0";
    EXPECT_EQ(memcmp(TextAt(record, 16), expected, sizeof expected), 0);  // the last NUL ends the list
    // Without tokens the field still points to a list, which begins with its closing NUL.
    ASSERT_TRUE(BuildRecord("enddoc", {}, defaults, &record, &error));
    EXPECT_EQ(TextAt(record, 16)[0], '\0');
    EXPECT_EQ(static_cast<const EndDocRec*>(record.Pointer())->indexFields, TextAt(record, 16));
}

// Tokens checks that each line can be split, so the refusal comes from BuildRecord. Among the
// cases are a signature that is not four bytes long, an offset that is no multiple of four, and an
// index value with a NUL inside, which would end its entry early.
TEST(HostRecords, Refusals) {
    RecordDefaults defaults{"", nullptr, nullptr};
    const struct {
        const char* kind;
        const char* line;
    } cases[] = {
        {"startbtc", "nofield=1"},
        {"startbtc", "export=x"},
        {"startbtc", "plain"},
        {"enddoc", "1x"},
        {"enddoc", "01"},
        {"enddoc", "raw:"},
        {"enddoc", "\"01:a\\0b\""},
        {"appopen", "sig=ABC"},
        {"appopen", "@44=1"},
        {"appopen", "@41=1"},
        {"appopen", "record=x"},
        {"display", "listbox=abc"},
        {"nosuch", ""},
    };
    for (const auto& c : cases) {
        BuiltRecord record;
        std::string error;
        EXPECT_FALSE(BuildRecord(c.kind, Tokens(c.line), defaults, &record, &error)) << c.kind << " " << c.line;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
