// The backend cases of the settings table: names in folders and the dialog's
// number field, through the platform table alone, so that the portable backend
// and the real calls under Wine can be compared line by line. Each case works
// in a folder of its own, NN under the given folder.
#include "tests/settings_table/backend_cases.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/setup_dialog.h"
#include "config/setup_ids.h"
#include "platform/platform.h"
#include "support/folders.h"
#include "text/format.h"

#ifndef _WIN32
#include "tests/unit/fake_platform.h"
#endif

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// RunFolderCases sets this before it runs a case. The helpers below pass their names through In,
// so a step run without it would work outside the case's folder.
std::string caseFolder;  // the current case's folder, Windows-style

std::string In(const std::string& name) {
    return caseFolder + "\\" + name;
}

// Control bytes and the quote shown escaped, so that each line stays one line.
std::string Shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char part[8];
        // The backslash is escaped as well, so that the byte 0x01 prints as \x01 while a typed
        // backslash followed by x01 prints as \x5Cx01.
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') FormatText(part, sizeof part, "\\x%02X", c);
        else
            FormatText(part, sizeof part, "%c", c);
        out += part;
    }
    return out;
}

// Gives texts such as mk:"Case"=1. The number is printed as it came, so two backends that both
// succeed but return different non-zero values still differ in the line.
std::string Result(const char* what, const std::string& name, int result) {
    char text[16];
    FormatText(text, sizeof text, "=%d", result);
    return std::string(what) + ":\"" + Shown(name) + "\"" + text;
}

std::string Mk(const std::string& name) {
    return Result("mk", name, g_platform.createFolder(In(name).c_str()));
}

// Creates a file of one byte; the result is 1 only if opening, writing and closing all worked.
std::string Put(const std::string& name) {
    FileHandle file = g_platform.openFile(In(name).c_str(), FILE_CREATE_WRITE);
    int ok = file != nullptr;
    if (file) {
        uint32_t written = 0;
        ok = g_platform.writeFile(file, "x", 1, &written) && written == 1;
        // The close stands first so that it runs after a failed write too.
        ok = g_platform.closeFile(file) && ok;
    }
    return Result("put", name, ok);
}

// The handle is compared with null after the close but not used again.
std::string Open(const std::string& name) {
    FileHandle file = g_platform.openFile(In(name).c_str(), FILE_OPEN_READ);
    if (file) g_platform.closeFile(file);
    return Result("open", name, file != nullptr);
}

std::string Copy(const std::string& from, const std::string& to) {
    return Result("copy", from + ">" + to, g_platform.copyFileNoOverwrite(In(from).c_str(), In(to).c_str()));
}

std::string Del(const std::string& name) {
    return Result("del", name, g_platform.deleteFile(In(name).c_str()));
}

std::string Exists(const std::string& name) {
    return Result("exists", name, FolderExists(In(name).c_str()));
}

// The names a listing gives, sorted (the platform gives them in no set order).
std::string List(const std::string& pattern) {
    FindEntry entry;
    // Cleared so that no field holds stray bytes if a backend leaves it unset.
    std::memset(&entry, 0, sizeof entry);
    FindHandle find = g_platform.findFirst(In(pattern).c_str(), &entry);
    std::string out = "list:\"" + Shown(pattern) + "\"=";
    // A pattern without a match is a result of its own and prints as none.
    if (!find) return out + "none";
    std::vector<std::string> names;
    // findFirst has already filled the entry, so it is stored before the next one is asked for.
    do names.push_back(entry.name);
    while (g_platform.findNext(find, &entry));
    g_platform.findClose(find);
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + Shown(names[i]);
    return out;
}

// One line of output. `run` does the steps and returns one text for each; the lambdas capture
// nothing, which lets them convert to a plain function pointer.
struct FolderCase {
    const char* label;
    std::vector<std::string> (*run)();
    const char* notCompared;  // why Wine and Windows differ here; nullptr: compared
};

// The steps of a case stand in a braced list, which C++ evaluates from left to right, so a later
// step can rely on files that an earlier one made. Moving them into the arguments of an ordinary
// call would lose that order. The place in this table gives the case its number and folder, so a
// case put in the middle renumbers those after it.
const FolderCase kFolderCases[] = {
    {"the folder test without case",
     [] {
         return std::vector<std::string>{Mk("Case"), Mk("CASE"), Exists("CASE"), Exists("case"), List("CASE")};
     },
     nullptr},
    {"copy without overwrite, without case",
     [] {
         // The first copy names the same file twice in different case, so it tests the refusal to
         // overwrite; the second has a new target.
         return std::vector<std::string>{Mk("Case"),
                                         Put("Case\\File.txt"),
                                         Copy("case\\file.txt", "CASE\\FILE.TXT"),
                                         Copy("CASE\\FILE.TXT", "case\\Copy.txt"),
                                         Open("CASE\\COPY.TXT"),
                                         List("cAsE\\*.*")};
     },
     nullptr},
    {"delete without case",
     [] {
         // The second delete shows whether the first, in other letters, really removed the file.
         return std::vector<std::string>{Put("File.txt"), Del("FILE.TXT"), Del("file.txt"), List("*.*")};
     },
     nullptr},
    {"listing matches without case",
     [] {
         // The last pattern has no wildcard, so a plain name is tested as a listing as well.
         return std::vector<std::string>{Put("Ab.TxT"), Put("cd.txt"),  List("*.txt"),
                                         List("A*"),    List("*B.t?t"), List("CD.TXT")};
     },
     nullptr},
    {"a last name's dots and blanks",
     [] {
         // Names are made with a dot or blank at the end and then opened or deleted in another
         // spelling; the listing shows the names that were stored.
         return std::vector<std::string>{Mk("dot."), Mk("blank "), Put("f."),  Open("f"),
                                         Put("g "),  Open("g"),    Del("f.."), List("*.*")};
     },
     nullptr},
    {"names the platform refuses",
     [] {
         // "ok" gives the two copies a source that exists, so their result depends on the target's
         // name. The listing at the end shows whether a refused name left anything behind.
         return std::vector<std::string>{Mk("a<b"), Mk("a>b"),         Mk("a\"b"),           Mk("a|b"),  Mk("a?b"),
                                         Mk("a*b"), Mk("a\tb"),        Mk("a\x01"),          Put("c?d"), Put("e\x1f"),
                                         Put("ok"), Copy("ok", "x|y"), Copy("ok", "x\x05y"), List("*.*")};
     },
     nullptr},
    {"a ':' in a name",
     [] {
         return std::vector<std::string>{Mk("a:b"), Put("x:y"), List("*.*")};
     },
     "Wine makes such a name; Windows refuses it (or takes the part after ':' for a stream of the file)"},
    {"names of few letters without case",
     [] {
         // The first copy changes only the case of the name, the second makes a new file. Opening
         // 2.tIF after the delete tests that it is gone.
         return std::vector<std::string>{Put("1.tIf"),  Copy("1.tIf", "1.TIF"), Copy("1.TIF", "2.Tif"),
                                         Open("2.tif"), Del("2.TIF"),           Open("2.tIF"),
                                         List("*.*")};
     },
     nullptr},
    {"a name of one letter, and the letters at the ends of the alphabet",
     [] {
         return std::vector<std::string>{Put("1.T"), Open("1.t"), Copy("1.t", "1.T"), Put("z"),
                                         Open("Z"),  Put("Z.A"),  Open("z.a"),        Copy("Z", "z.A"),
                                         Del("Z"),   Del("z.a"),  List("*.*")};
     },
     nullptr},
};

// The next-number field read back as an unsigned number after each text.
const char* const kNumberTexts[] = {
    "12a",
    " 12 ",
    "+5",
    "-1",
    "",
    "  ",
    "-",
    "+",
    "4294967295",
    "4294967296",
    "-4294967295",
    "-4294967296",
    "0x10",
    "1 2",
    "\t7",
    "\n8",
    "\v9",
    "\f3",
    "\r4",
    "007",
    "99999999999999999999999999999",
    "  +  5",
    "--5",
    "+-5",
    "12.5",
    "\xA0"
    "5",
    "-0",
    "4294967295x",
    "00000000000000000000000000001",
    "000000000000000000000000000001",
};
// Filled by NumberProcedure and printed by RunNumberCase. It is shared at file level because the
// dialog calls the procedure, and no pointer to a result is passed along.
std::string numberLine;

// Does all its work in the first message and then ends the dialog, so nobody has to press a
// button. The 1 given to endDialog is what RunNumberCase takes as success.
intptr_t NumberProcedure(DialogHandle dialog, uint32_t message, uintptr_t, intptr_t) {
    if (message != DIALOG_INIT) return 0;
    for (const char* text : kNumberTexts) {
        g_platform.setItemText(dialog, ID_NEXT_NUMBER, text);
        // Neither 0 nor 1, so a backend that does not set the flag shows as /-1.
        int translated = -1;
        const uint32_t value = g_platform.getItemUnsigned(dialog, ID_NEXT_NUMBER, &translated);
        char result[32];
        FormatText(result, sizeof result, "=%lu/%d", static_cast<unsigned long>(value), translated);
        numberLine += " \"" + Shown(text) + "\"" + result;
    }
    g_platform.endDialog(dialog, 1);
    return 1;
}

// The folder cases, each in its own folder below `folder`; false when one
// cannot be started.
bool RunFolderCases(const char* folder, size_t* number) {
    for (const FolderCase& c : kFolderCases) {
        char name[16];
        // Raised before use, so the first folder is 01. The caller gets the last number used and
        // goes on from there.
        FormatText(name, sizeof name, "%02u", static_cast<unsigned>(++*number));
        caseFolder = std::string(folder) + "\\" + name;
        // Ends the whole run, while a step that fails inside a case merely shows in its line.
        if (!g_platform.createFolder(caseFolder.c_str())) {
            std::fprintf(stderr, "cannot create %s\n", caseFolder.c_str());
            return false;
        }
        // '=' marks a line that both builds must agree on, '~' one that is not compared.
        std::string line = (c.notCompared ? "~" : "=") + std::string(name) + " " + c.label + ":";
        for (const std::string& step : c.run()) line += " " + step;
        std::printf("%s\n", line.c_str());
    }
    return true;
}

// The number field of the setup template, read back after each text.
bool RunNumberCase(size_t number) {
#ifdef _WIN32
    void* module = GetModuleHandleA(nullptr);  // the setup template is among this program's resources
#else
    void* module = nullptr;
#endif
    // Emptied first because the procedure only appends.
    numberLine.clear();
    // Any result but 1 means that the procedure did not reach its end, and the line then says that
    // there was no dialog.
    const intptr_t ended = g_platform.runDialog(module, &kSetupTemplate, nullptr, NumberProcedure, 0);
    std::printf("=%02u next-number field:%s\n", static_cast<unsigned>(number),
                ended == 1 ? numberLine.c_str() : " no dialog");
    return ended == 1;
}

}  // namespace

// Over the recording platform the cases run in its files in memory, below a
// folder of its own.
int RunBackendCases(const char* folder, bool recording) {
    size_t number = 0;
#ifndef _WIN32
    if (recording) {
        // Must live until both runs are done, as they work in its files. The `folder` argument is
        // not used in this mode.
        FakePlatform fake;
        fake.AddFolder("C:\\CASES");
        return RunFolderCases("C:\\CASES", &number) && RunNumberCase(number + 1) ? 0 : 1;
    }
#else
    (void)recording;
#endif
    if (!RunFolderCases(folder, &number)) return 1;
    // After the nine folder cases the number field is case 10. It is not run if a case folder
    // could not be made.
    return RunNumberCase(number + 1) ? 0 : 1;
}
