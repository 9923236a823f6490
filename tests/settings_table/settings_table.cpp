// settings-table FOLDER: runs every settings-file case in FOLDER (a Windows-style
// path), one file per case named NN.ini, and prints one line per case with what
// was read. The files are left for comparison. A line starts with '=' when the
// native and the Windows build must agree on it and its file, with '~' when the
// platform's own implementations disagree there (the reason is in the table).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include "posix/posix_host.h"
#include "tests/unit/fake_platform.h"
#endif

#include "config/settings.h"
#include "config/settings_keys.h"
#include "tests/settings_table/backend_cases.h"
#include "platform/platform.h"
#include "text/format.h"

namespace {

// The first four kinds go through the settings functions, the last two through the profile calls,
// so a case can check either one. RunOp switches on the kind and answers "?" for one that has no
// branch.
enum OpKind {
    READ_TEXT,   // ReadSetting(section, key, "", maximum)
    READ_INT,    // ReadSettingInt(section, key, number)
    WRITE_TEXT,  // WriteSetting(section, key, text or none)
    WRITE_INT,   // WriteSettingInt(section, key, number)
    RAW_READ,    // the platform's profile read: (section, key, text as default, maximum as size)
    RAW_WRITE,   // a profile write as the store makes it, the file replaced whole: (section, key, text)
};

// What a field means depends on the kind. `number` is the default for READ_INT and the value for
// WRITE_INT; `text` is the value to write, or the default for RAW_READ. `maximum` leaves the
// terminator out for READ_TEXT but counts it for RAW_READ, where it is the buffer size handed to
// the platform. `key` may be null only for the two raw kinds, because RunOp builds a std::string
// from it in the others.
struct Op {
    OpKind kind;
    const char* section;
    const char* key;
    const char* text;
    int32_t number;
    uint32_t maximum;
};

// The operations run in order on the same file, so a read sees the writes before it. `initial` is
// a borrowed pointer and ends at its first NUL; its text must outlive the case, which literals and
// the constants of this namespace do.
struct Case {
    const char* label;
    const char* initial;  // the file before the case; nullptr: no file
    std::vector<Op> ops;
    const char* notCompared;  // why Wine and Windows differ here; nullptr: compared
};

// With the default maximum of 1023, RunOp hands over a buffer of 1,024 bytes, the terminator
// included.
Op ReadText(const char* s, const char* k, uint32_t maximum = 1023) {
    return {READ_TEXT, s, k, nullptr, 0, maximum};
}
Op ReadInt(const char* s, const char* k, int32_t def) {
    return {READ_INT, s, k, nullptr, def, 0};
}
// A null `v` asks for the key to be removed; the removal cases rely on it.
Op WriteText(const char* s, const char* k, const char* v) {
    return {WRITE_TEXT, s, k, v, 0, 0};
}
Op WriteInt(const char* s, const char* k, int32_t v) {
    return {WRITE_INT, s, k, nullptr, v, 0};
}
// `def` travels in the text field and `size` in the maximum field, since Op has no fields of its
// own for them. A null key asks for the keys of a section, and a null section for the names of all
// sections.
Op RawRead(const char* s, const char* k, const char* def, uint32_t size) {
    return {RAW_READ, s, k, def, 0, size};
}
Op RawWrite(const char* s, const char* k, const char* v) {
    return {RAW_WRITE, s, k, v, 0, 0};
}

// The sections and keys as the plug-in's table of settings names them.
const char* const SPTIF = kOptionsSection;
const char* const SCP = kExportSection;
// The key names come from the table and not from literals, so the operations follow a renamed key.
// The initial texts in the cases spell the names out and have to be changed by hand.
const char* const DOC_INDEX = kSettingKeys[SETTING_DOC_INDEX].key;
const char* const IMG_INDEX = kSettingKeys[SETTING_IMG_INDEX].key;
const char* const RESET_TYPE = kSettingKeys[SETTING_RESET_TYPE].key;
const char* const LAST_IMAGE = kSettingKeys[SETTING_LAST_IMAGE].key;
const char* const EXPORT_APPLICATION = kSettingKeys[SETTING_EXPORT_APPLICATION].key;

// An integer setting read with the table's default.
Op ReadKept(SettingId id) {
    return ReadInt(kSettingKeys[id].section, kSettingKeys[id].key, kSettingKeys[id].defaultValue);
}

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}
// The lengths add up as 3 for the drive and backslash, 1,015 letters and 4 for ".exe", which is
// 1,022; the next constant has one letter more and so 1,023. The case of 1,021 characters skips
// the first character of this text with `c_str() + 1`.
const std::string kText1022 = "C:\\" + Repeat('a', 1015) + ".exe";
const std::string kText1023 = "C:\\" + Repeat('b', 1016) + ".exe";

// The place of a case in this list gives it its number, its file name and the start of its line. A
// case put in the middle renumbers all that follow, so the outputs of two builds compare only when
// both have the same list. The number is printed from two digits, which leaves room for 99 cases.
std::vector<Case> Cases() {
    // Some values sit on an edge. The text "abc" is read with a size of 4, which just holds it and
    // its terminator, and with 3, which does not. The lowest 32-bit number is written as
    // -2147483647 - 1 because 2147483648 does not fit an int. Keys that differ only in case, and a
    // section that appears twice, show which entry the reader takes.
    return {
        {"missing file",
         nullptr,
         {ReadText(SCP, EXPORT_APPLICATION), ReadKept(SETTING_DOC_INDEX), ReadKept(SETTING_IMG_INDEX),
          ReadKept(SETTING_RESET_TYPE), ReadKept(SETTING_LAST_IMAGE)},
         nullptr},
        {"missing section",
         "[Other]\r\nDocIndex=<0>\r\n",
         {ReadKept(SETTING_DOC_INDEX), ReadText(SCP, EXPORT_APPLICATION)},
         nullptr},
        {"missing key",
         "[OutputSPTIF]\r\nImgIndex=<0>\r\n",
         {ReadKept(SETTING_DOC_INDEX), ReadKept(SETTING_IMG_INDEX)},
         nullptr},
        {"brackets",
         "[OutputSPTIF]\r\nDocIndex=<0>\r\nResetType=<2>\r\nLastImage=<>\r\n",
         {ReadKept(SETTING_DOC_INDEX), ReadKept(SETTING_RESET_TYPE), ReadText(SPTIF, LAST_IMAGE),
          ReadInt(SPTIF, LAST_IMAGE, 5)},
         nullptr},
        {"double brackets",
         "[OutputSPTIF]\r\nLastImage=<<7>>\r\n",
         {ReadText(SPTIF, LAST_IMAGE), ReadKept(SETTING_LAST_IMAGE)},
         nullptr},
        {"a lone <",
         "[OutputSPTIF]\r\nLastImage=<\r\n",
         {ReadText(SPTIF, LAST_IMAGE), ReadInt(SPTIF, LAST_IMAGE, 9)},
         nullptr},
        {"<12",
         "[OutputSPTIF]\r\nLastImage=<12\r\n",
         {ReadText(SPTIF, LAST_IMAGE), ReadKept(SETTING_LAST_IMAGE)},
         nullptr},
        {"42 without brackets",
         "[OutputSPTIF]\r\nLastImage=42\r\n",
         {ReadText(SPTIF, LAST_IMAGE), ReadKept(SETTING_LAST_IMAGE)},
         nullptr},
        {"blanks and quotes at the ends",
         nullptr,
         {WriteText(SCP, EXPORT_APPLICATION, "  C:\\a b\\x.exe  "), ReadText(SCP, EXPORT_APPLICATION),
          WriteText(SCP, "Quoted", "\"q\""), ReadText(SCP, "Quoted"), WriteText(SCP, "Single", "'s'"),
          ReadText(SCP, "Single")},
         nullptr},
        {"hand-written blanks and quotes",
         "[OutputSCP]\r\nA=  x y  \r\nB=\"q\"\r\nC=< x >\r\n",
         {ReadText(SCP, "A"), ReadText(SCP, "B"), ReadText(SCP, "C")},
         nullptr},
        {"25 digits",
         "[OutputSPTIF]\r\nLastImage=<0000000000000000042123456>\r\nResetType=<1234567890123456789012345>\r\n",
         {ReadText(SPTIF, LAST_IMAGE, 19), ReadKept(SETTING_LAST_IMAGE), ReadInt(SPTIF, RESET_TYPE, 0)},
         nullptr},
        {"negative values",
         nullptr,
         {WriteInt(SPTIF, LAST_IMAGE, -1), ReadKept(SETTING_LAST_IMAGE), WriteInt(SPTIF, RESET_TYPE, -2147483647 - 1),
          ReadInt(SPTIF, RESET_TYPE, 0), ReadText(SPTIF, RESET_TYPE)},
         nullptr},
        {"text and junk",
         "[OutputSPTIF]\r\nDocIndex=<abc>\r\nImgIndex=<12abc>\r\nResetType=< 3>\r\n",
         {ReadKept(SETTING_DOC_INDEX), ReadKept(SETTING_IMG_INDEX), ReadKept(SETTING_RESET_TYPE)},
         nullptr},
        {"removal with none",
         "[OutputSPTIF]\r\nDocIndex=<0>\r\nImgIndex=<0>\r\n",
         {WriteText(SPTIF, DOC_INDEX, nullptr), ReadKept(SETTING_DOC_INDEX), WriteText(SPTIF, "Missing", nullptr),
          WriteText("NoSection", "Missing", nullptr), ReadKept(SETTING_IMG_INDEX)},
         nullptr},
        {"removal in a missing file",
         nullptr,
         {WriteText(SPTIF, DOC_INDEX, nullptr), ReadKept(SETTING_DOC_INDEX)},
         "Windows leaves an empty file, Wine creates none"},
        {"OutputSCP keys untouched",
         "[OutputSCP]\r\nServerName=<srv>\r\nUserName=<user>\r\nPassword=<p;w=1>\r\nDatabase=<db>\r\n"
         "ExportApplication=<C:\\old.exe>\r\n[OutputSPTIF]\r\nDocIndex=<1>\r\n",
         {WriteInt(SPTIF, RESET_TYPE, 2), WriteInt(SPTIF, DOC_INDEX, 1), WriteInt(SPTIF, IMG_INDEX, 0),
          WriteInt(SPTIF, LAST_IMAGE, 41), WriteText(SCP, EXPORT_APPLICATION, "C:\\new dir\\export.exe"),
          ReadText(SCP, "ServerName"), ReadText(SCP, "UserName"), ReadText(SCP, "Password"), ReadText(SCP, "Database"),
          ReadText(SCP, EXPORT_APPLICATION), ReadKept(SETTING_LAST_IMAGE)},
         nullptr},
        {"OutputSCP keys untouched, hand-written layout",
         "; settings\n[OutputSCP]\nServerName =  srv  \n\nUserName=\"user\"\n[OutputSPTIF]\nDocIndex=<1>\n",
         {WriteText(SCP, EXPORT_APPLICATION, "C:\\x.exe"), ReadText(SCP, "ServerName"), ReadText(SCP, "UserName")},
         "Wine rewrites the whole file (CR LF, blank lines dropped, blanks around '=' cut); Windows keeps unrelated bytes"},
        {"1,021 characters",
         nullptr,
         {WriteText(SCP, EXPORT_APPLICATION, kText1022.c_str() + 1), ReadText(SCP, EXPORT_APPLICATION)},
         nullptr},
        {"1,022 characters",
         nullptr,
         {WriteText(SCP, EXPORT_APPLICATION, kText1022.c_str()), ReadText(SCP, EXPORT_APPLICATION)},
         nullptr},
        {"1,023 characters",
         nullptr,
         {WriteText(SCP, EXPORT_APPLICATION, kText1023.c_str()), ReadText(SCP, EXPORT_APPLICATION),
          ReadText(SCP, EXPORT_APPLICATION, 100)},
         nullptr},
        {"profile reader: trimming, quotes, comments",
         "[Main]\r\nkey =  a b  \r\nTab\t=\tv\t\r\ndq=\"abc\"\r\nopen=\"abc\r\npad=  \"  x  \"  \r\n;c=1\r\n#h=2\r\n"
         "bare\r\nDup=first\r\ndup=second\r\nempty=\r\n\r\n  [ Spaced ]  \r\ns=1\r\n[Tail] junk\r\nt=2\r\n[main]\r\nextra=3\r\n",
         {RawRead("MAIN", "KEY", "", 2048),      RawRead("Main", "tab", "", 2048),
          RawRead("Main", "dq", "", 2048),       RawRead("Main", "dq", "", 4),
          RawRead("Main", "dq", "", 3),          RawRead("Main", "open", "", 2048),
          RawRead("Main", "pad", "", 2048),      RawRead("Main", ";c", "D", 2048),
          RawRead("Main", "c", "D", 2048),       RawRead("Main", "#h", "D", 2048),
          RawRead("Main", "bare", "D", 2048),    RawRead("Main", "dup", "", 2048),
          RawRead("Main", "empty", "D", 2048),   RawRead("Spaced", "s", "", 2048),
          RawRead("Tail", "t", "", 2048),        RawRead("Main", "extra", "D", 2048),
          RawRead("Main", "key", "", 3),         RawRead("Main", "key", "", 1),
          RawRead("none", "k", "  DEF  ", 2048), RawRead("none", "k", "\"DEF\"", 2048),
          RawRead("none", "k", " ", 2048)},
         nullptr},
        {"profile reader: line breaks",
         "[A]\nk=v\n[B]\rk=w\r[C]\r\nk=x",
         {RawRead("A", "k", "", 2048), RawRead("B", "k", "", 2048), RawRead("C", "k", "", 2048)},
         nullptr},
        {"profile lists",
         "[A]\r\nkey=1\r\ndq=2\r\nlead=3\r\n[B]\r\nb=1\r\n",
         {RawRead("A", nullptr, "", 2048), RawRead(nullptr, nullptr, "", 2048)},
         nullptr},
        {"profile list cut",
         "[A]\r\nkey=1\r\ndq=2\r\nsecond=3\r\n",
         {RawRead("A", nullptr, "", 10)},
         "a cut list ends with two NULs on Windows, with one under Wine"},
        {"profile writer",
         nullptr,
         {RawWrite("S1", "a", "1"), RawWrite("S1", "b", "2"), RawWrite("S2", "c", "3"), RawWrite("S1", "a", "changed"),
          RawWrite("S1", "A", "upper"), RawWrite("s1", "d", "4"), RawWrite("S1", "q", "\"quoted\""),
          RawWrite("S1", "e", ""), RawWrite("S1", "b", nullptr), RawWrite("S2", "c", nullptr),
          RawWrite("S2", "c", "again"), RawWrite("S3", "x", "1"), RawWrite("S3", nullptr, nullptr),
          RawRead("S1", "q", "", 2048), RawRead("S1", "A", "", 2048)},
         nullptr},
        {"profile writer: leading blanks",
         nullptr,
         {RawWrite("S", "pad", "  padded  "), RawRead("S", "pad", "", 2048)},
         nullptr},
        {"UTF-8 byte-order mark",
         "\xEF\xBB\xBF[OutputSPTIF]\r\nDocIndex=<0>\r\n[OutputSCP]\r\nServerName=<s>\r\n",
         {ReadKept(SETTING_DOC_INDEX), ReadText(SCP, "ServerName"), RawRead(nullptr, nullptr, "", 2048)},
         "Wine skips a UTF-8 byte-order mark; Windows reads the mark as part of the first line, so a section "
         "named there is not found (the portable store does as Windows does)"},
    };
}

// The cases for a system whose ANSI code page is 932 (double-byte).
const std::string kRunOfA(1022, 'a');
// The pair takes bytes 1,023 and 1,024 of the value. A maximum of 1,022 therefore ends before it,
// 1,023 falls between its two bytes and 1,024 takes it whole. The string is kept at namespace
// scope because the case holds only a pointer to its characters.
const std::string kPairAtTheEnd = "[OutputSCP]\r\nExportApplication=<" + kRunOfA + "\x82\xA0>\r\n";
// Each cut falls at a chosen place. For two pairs, the maxima 1 and 3 split a pair while 2 and 4
// end behind one. The bytes B1 and B2 are single-byte characters in code page 932, so a maximum of
// 1 cuts nothing in half there. In the written path, the fourth byte is the first half of a pair,
// which is what the maximum of 4 hits.
std::vector<Case> DoubleByteCases() {
    return {
        {"a pair after 1,022 characters",
         kPairAtTheEnd.c_str(),
         {ReadText(SCP, EXPORT_APPLICATION, 1023), ReadText(SCP, EXPORT_APPLICATION, 1024),
          ReadText(SCP, EXPORT_APPLICATION, 1022)},
         nullptr},
        {"pairs cut at each length",
         "[S]\r\nk=<\x82\xA0\x82\xA2>\r\nkana=<\xB1\xB2>\r\n",
         {ReadText("S", "k", 1), ReadText("S", "k", 2), ReadText("S", "k", 3), ReadText("S", "k", 4),
          ReadText("S", "kana", 1)},
         nullptr},
        {"a pair written and read back",
         nullptr,
         {WriteText(SCP, EXPORT_APPLICATION, "C:\\\x83\x65\x83\x58\x83\x67.exe"), ReadText(SCP, EXPORT_APPLICATION),
          ReadText(SCP, EXPORT_APPLICATION, 4)},
         nullptr},
    };
}

// Printable form of delivered bytes: \0 for a NUL, \xNN for other control bytes.
std::string Shown(const char* bytes, size_t count) {
    // Backslash, quote and bytes from 7F up are written as \xNN as well. A backslash in the data
    // thus comes out as \x5C and cannot be mistaken for the start of an escape, and a quote cannot
    // be taken for the end of the text.
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        // Without the cast, bytes from 80 up would be negative where char is signed, and would be
        // taken for control characters below 20.
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        char part[8];
        if (c == 0) FormatText(part, sizeof part, "\\0");
        else if (c < 0x20 || c >= 0x7F || c == '\\' || c == '"')
            FormatText(part, sizeof part, "\\x%02X", c);
        else
            FormatText(part, sizeof part, "%c", c);
        out += part;
    }
    return out;
}

// Long texts are shown by length and ends, so the lines stay readable.
std::string ShownText(const char* text, uint32_t count) {
    // Up to 60 bytes are shown whole. A longer text of 1,022 bytes becomes 1022:"first 20..."last
    // 20", so a difference in its middle shows only in the file that is left. The count is of raw
    // bytes, before any escaping.
    if (count <= 60) return "\"" + Shown(text, count) + "\"";
    char head[16];
    FormatText(head, sizeof head, "%u:", count);
    return head + std::string("\"") + Shown(text, 20) + "...\"" + Shown(text + count - 20, 20) + "\"";
}

// The table is a parameter because a recording run must write through the backend that it saved,
// not through whatever g_platform holds.
bool MakeFile(const PlatformOps& ops, const char* path, const std::string& bytes) {
    FileHandle file = ops.openFile(path, FILE_CREATE_WRITE);
    if (!file) return false;
    uint32_t written = 0;
    uint32_t size = static_cast<uint32_t>(bytes.size());
    bool ok = ops.writeFile(file, bytes.data(), size, &written) && written == size;
    // The close stands first in the condition, so the handle is closed even after a failed or
    // short write, and a failing close makes the whole call fail.
    return ops.closeFile(file) && ok;
}

// Does one operation through the current g_platform and returns its piece of the line. Reads show
// what was delivered; the effect of a write shows in later reads and in the file.
std::string RunOp(const Op& op, const char* path) {
    char result[64];
    switch (op.kind) {
    case READ_TEXT: {
        // One byte more than the maximum makes room for the terminator. The fill byte 0C is not
        // zero, so bytes that the read claims but never wrote appear as \x0C.
        std::vector<char> text(op.maximum + 1, '\x0C');
        uint32_t n = ReadSetting(op.section, op.key, "", text.data(), op.maximum, path);
        return std::string(op.key) + "=" + ShownText(text.data(), n);
    }
    case READ_INT:
        FormatText(result, sizeof result, "%s#%d", op.key, ReadSettingInt(op.section, op.key, op.number, path));
        return result;
    // The result of the call is not printed; the piece only marks where in the order the write
    // took place.
    case WRITE_TEXT: WriteSetting(op.section, op.key, op.text, path); return std::string("w:") + op.key;
    case WRITE_INT: WriteSettingInt(op.section, op.key, op.number, path); return std::string("w:") + op.key;
    case RAW_READ: {
        // The buffer is four bytes longer than the size that the platform is told, and its fill
        // makes untouched bytes visible. With a size of 2048 and a text of 3 bytes, five bytes are
        // shown: the text, its NUL and one more. With a size of 1 only that single byte is shown.
        std::vector<char> buffer(op.maximum + 4, '\x0C');
        uint32_t n = g_platform.getProfileString(op.section, op.key, op.text, buffer.data(), op.maximum, path);
        // The text, its terminator and one byte more: a second NUL or the untouched fill.
        size_t shown = n + 2 <= op.maximum ? n + 2 : op.maximum;
        FormatText(result, sizeof result, "r:%s/%s/%u=%u:", op.section ? op.section : "(none)",
                   op.key ? op.key : "(none)", op.maximum, n);
        return result + Shown(buffer.data(), shown);
    }
    case RAW_WRITE: {
        // The section is printed as it stands and must not be null, whereas a null key removes the
        // section and prints as "(none)".
        int ok = WriteProfileKey(op.section, op.key, op.text, path);
        FormatText(result, sizeof result, "pw:%s/%s=%d", op.section, op.key ? op.key : "(none)", ok);
        return result;
    }
    }
    return "?";
}

// One case in its file `path`; the line of what was read. With `recording`,
// the case runs over the unit tests' recording platform instead, and the
// profile text that it leaves is then written to `path` by the backend.
std::string RunCase(const Case& c, const char* path, bool recording, bool doubleByte) {
#ifndef _WIN32
    if (recording) {
        // The table has to be copied before the FakePlatform exists, since its constructor
        // overwrites g_platform. The copy then writes the result to the real disk.
        const PlatformOps backend = g_platform;
        std::string line, text;
        bool exists = false;
        {
            FakePlatform fake;
            if (doubleByte) fake.codePage = 932;
            if (c.initial) fake.SetProfileText(path, c.initial);
            // The inner call passes false for `recording`, so it goes straight to the shared code
            // below, now with the fake's table in place.
            line = RunCase(c, path, false, doubleByte);
            // A case whose operations leave no profile text leaves `exists` false, and then no
            // file appears on disk either, the same as in a run without the fake.
            exists = fake.ProfileText(path, &text);
        }
        if (exists && !MakeFile(backend, path, text)) return "cannot write " + std::string(path);
        return line;
    }
#else
    (void)recording;
    (void)doubleByte;
#endif
    // The last six characters of the path are "NN.ini", so the two digits come from there. The
    // seventh case gives "=07 <12:", followed by a blank and a piece for each operation.
    std::string line = (c.notCompared ? "~" : "=") + std::string(path + std::strlen(path) - 6, 2) + " " + c.label + ":";
    for (const Op& op : c.ops) line += " " + RunOp(op, path);
    return line;
}

// With "in-place", every write is the platform's own call, for comparison
// with the files that the replacement leaves.
ProfileReplacement NeverReplace(const char*, const char*, const char*, const char*) {
    return PROFILE_IN_PLACE;
}

}  // namespace

// Exits with 2 for a wrong call or an unfit system and with 1 when the starting file of a case
// could not be made. What the cases read never changes the exit code; that shows only when the
// output and files of two builds are compared.
int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // the lines must match the native build's byte for byte
#endif
    bool doubleByte = false, backend = false, recording = false, known = argc >= 2;
    // The words after the folder may come in any order, and a single unknown one stops the run
    // before a file is touched.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "932") == 0) doubleByte = true;
        else if (std::strcmp(argv[i], "backend") == 0)
            backend = true;
        else if (std::strcmp(argv[i], "in-place") == 0)
            g_platform.replaceProfileString = NeverReplace;
#ifndef _WIN32
        else if (std::strcmp(argv[i], "recording") == 0)
            recording = true;
#endif
        else
            known = false;
    }
    if (!known || (doubleByte && backend)) {
        std::fprintf(stderr,
                     "usage: settings-table FOLDER [932|backend] [in-place] [recording] (a Windows-style path; 932:"
                     " the double-byte cases; backend: names in folders and the number field; in-place: every"
                     " profile write is the platform's own, none replaces the file; recording: over the unit"
                     " tests' recording platform, natively)\n");
        return 2;
    }
    if (backend) return RunBackendCases(argv[1], recording);
#ifdef _WIN32
    // The ANSI code page belongs to the Windows system, so here it can only be checked; the native
    // build sets its own instead.
    if (doubleByte && GetACP() != 932) {
        std::fprintf(stderr, "the double-byte cases need a system whose ANSI code page is 932, not %u\n", GetACP());
        return 2;
    }
#else
    if (doubleByte) PosixSetCodePage(932);
#endif
    std::vector<Case> cases = doubleByte ? DoubleByteCases() : Cases();
    int failures = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        char path[260];
        // The name adds 7 characters and the terminator one, so the folder may have at most 252
        // characters.
        if (!FormatWhole(path, sizeof path, "%s\\%02u.ini", argv[1], static_cast<unsigned>(i + 1))) {
            std::fprintf(stderr, "folder path too long\n");
            return 2;
        }
        // A file left by an earlier run must go first, or a case that starts without a file would
        // read the old one. The result is ignored because there is often nothing to delete.
        g_platform.deleteFile(path);
        // When recording, the initial text is handed to the fake inside RunCase, and the disk
        // receives only the final text.
        if (c.initial && !recording && !MakeFile(g_platform, path, c.initial)) {
            std::fprintf(stderr, "cannot create %s\n", path);
            ++failures;
            // The other cases still run, under their usual numbers.
            continue;
        }
        std::printf("%s\n", RunCase(c, path, recording, doubleByte).c_str());
    }
    return failures ? 1 : 0;
}
