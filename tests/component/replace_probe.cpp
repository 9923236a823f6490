// replace_probe DOC PAGE: begins DOC with PAGE while a second process holds DOC open without
// delete sharing, as a virus scanner or an indexer holds a copy just written. Held for a
// moment, the start waits and replaces it; held for longer than the wait, the start is
// refused and DOC keeps what it held, with nothing left beside it. Then the file layer's
// replacement by name while the second process holds the file that is to take DOC's place:
// the platform's answer there is a sharing violation (a held target gives access denied),
// and it is waited for the same way. Exit 0 when all was so.
//   replace_probe hold DOC MS READY_EVENT: the second process.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "component/file_calls.h"
#include "component/multitiff.h"

namespace {

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const char* path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

int Hold(const char* doc, DWORD ms, const char* ready) {
    HANDLE h = CreateFileA(doc, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, ready);
    if (h == INVALID_HANDLE_VALUE || event == nullptr) return 3;
    SetEvent(event);
    Sleep(ms);
    CloseHandle(h);
    CloseHandle(event);
    return 0;
}

// Every name in the document's folder but the document's own.
int OthersBeside(const std::string& doc) {
    const std::string folder = doc.substr(0, doc.find_last_of('\\') + 1);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &found);
    int others = 0;
    if (find == INVALID_HANDLE_VALUE) return -1;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != ".." && folder + name != doc) {
            std::printf("  left beside the document: %s\n", name.c_str());
            ++others;
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return others;
}

struct Case {
    const char* what;
    DWORD holdMs;
    bool replaced;
    DWORD leastMs;  // a refusal comes only after the wait
};

// Starts the second process holding `held` for `ms`; false when it did not begin to hold it.
bool StartHolder(const char* self, const char* held, DWORD ms, HANDLE ready, PROCESS_INFORMATION* pi) {
    char line[1024];
    std::snprintf(line, sizeof line, "\"%s\" hold \"%s\" %lu replace_probe_ready", self, held,
                  static_cast<unsigned long>(ms));
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    return ready != nullptr && CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi) &&
           WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0;
}

// The holder's exit code once it has ended (0: it held the file as asked).
DWORD EndOfHolder(PROCESS_INFORMATION* pi, HANDLE ready) {
    WaitForSingleObject(pi->hProcess, 30000);
    DWORD held = 1;
    GetExitCodeProcess(pi->hProcess, &held);
    CloseHandle(pi->hThread);
    CloseHandle(pi->hProcess);
    CloseHandle(ready);
    return held;
}

// The layer's replacement of DOC by a new file beside it that the second process holds.
bool RunReplaceCase(const Case& c, const char* self, const char* doc, const std::string& earlier) {
    const std::string from = std::string(doc) + ".new";
    const std::string fresh = "the new content";
    if (!WriteAll(doc, earlier) || !WriteAll(from.c_str(), fresh)) return false;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "replace_probe_ready");
    PROCESS_INFORMATION pi = {};
    if (!StartHolder(self, from.c_str(), c.holdMs, ready, &pi)) {
        std::printf("FAIL replacement %s: the holding process did not start\n", c.what);
        return false;
    }
    const DWORD start = GetTickCount();
    const int r = g_fileCalls.replaceFile(from.c_str(), doc, 1);
    const DWORD took = GetTickCount() - start;
    const DWORD held = EndOfHolder(&pi, ready);
    const std::string now = ReadAll(doc);
    bool ok = held == 0;
    if (c.replaced) ok = ok && r == 1 && now == fresh && GetFileAttributesA(from.c_str()) == INVALID_FILE_ATTRIBUTES;
    else
        ok = ok && r == 0 && now == earlier && ReadAll(from.c_str()) == fresh && took >= c.leastMs;
    DeleteFileA(from.c_str());
    std::printf("%s replacement %s: result %d after %lu ms (holder exit %lu), document %s\n", ok ? "ok" : "FAIL",
                c.what, r, static_cast<unsigned long>(took), static_cast<unsigned long>(held),
                now == earlier ? "as it was" : "replaced");
    return ok;
}

bool RunCase(const Case& c, const char* self, const char* doc, const char* page, const std::string& earlier) {
    if (!WriteAll(doc, earlier)) return false;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "replace_probe_ready");
    PROCESS_INFORMATION pi = {};
    if (!StartHolder(self, doc, c.holdMs, ready, &pi)) {
        std::printf("FAIL %s: the holding process did not start\n", c.what);
        return false;
    }
    const DWORD start = GetTickCount();
    const int32_t r = StartMultiTiff(doc, page);
    const DWORD took = GetTickCount() - start;
    const DWORD held = EndOfHolder(&pi, ready);
    const std::string now = ReadAll(doc);
    bool ok = held == 0;
    if (c.replaced) ok = ok && r == 0 && now != earlier && now.compare(0, 2, "II") == 0;
    else
        ok = ok && r < 0 && now == earlier && took >= c.leastMs;
    const int others = OthersBeside(doc);
    ok = ok && others == 0;
    std::printf("%s %s: result %ld after %lu ms (holder exit %lu), document %s\n", ok ? "ok" : "FAIL", c.what,
                static_cast<long>(r), static_cast<unsigned long>(took), static_cast<unsigned long>(held),
                now == earlier ? "as it was" : "replaced");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "hold") == 0) return Hold(argv[2], DWORD(std::atol(argv[3])), argv[4]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: replace_probe DOC PAGE\n");
        return 2;
    }
    // The document's earlier content: a file that is not the new document.
    const std::string earlier = "earlier content of the name";
    const Case cases[] = {
        {"held for 300 ms", 300, true, 0},
        {"held for 3000 ms", 3000, false, 900},
        {"not held", 0, true, 0},
    };
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 3;
    int failures = 0;
    for (const Case& c : cases)
        if (!RunCase(c, self, argv[1], argv[2], earlier)) ++failures;
    for (const Case& c : cases)
        if (!RunReplaceCase(c, self, argv[1], earlier)) ++failures;
    return failures == 0 ? 0 : 1;
}
