// version_probe FILE FIXED NAME=VALUE...: reads FILE's version block and compares its fixed
// file and product versions with FIXED (a.b.c.d) and each named string of its first
// translation with VALUE. Prints every comparison; exit 0 when all agree.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Converts from the ANSI code page. The first call measures and the second writes; a length of -1
// includes the NUL, which the resize cuts off again. Failure gives an empty text.
std::wstring Wide(const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring out(n > 0 ? size_t(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    out.resize(wcslen(out.c_str()));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: version_probe FILE a.b.c.d NAME=VALUE...\n");
        // Exit 2 stands for a wrong call, 1 for a failed comparison or a missing part of the
        // version block.
        return 2;
    }
    std::wstring file = Wide(argv[1]);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<BYTE> block(size ? size : 1);
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) {
        std::printf("FAIL: %s has no version block\n", argv[1]);
        return 1;
    }
    int failures = 0;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // Stays "none" when there is no fixed part, so the comparison with a.b.c.d fails and is
    // counted instead of being passed over.
    char fixedText[64] = "none";
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
        // Each DWORD packs two parts, the high word first: 0x00010002 and 0x00030004 give 1.2.3.4.
        std::snprintf(fixedText, sizeof fixedText, "%u.%u.%u.%u", unsigned(HIWORD(fixed->dwFileVersionMS)),
                      unsigned(LOWORD(fixed->dwFileVersionMS)), unsigned(HIWORD(fixed->dwFileVersionLS)),
                      unsigned(LOWORD(fixed->dwFileVersionLS)));
        if (fixed->dwFileVersionMS != fixed->dwProductVersionMS ||
            fixed->dwFileVersionLS != fixed->dwProductVersionLS) {
            std::printf("FAIL: file and product versions differ\n");
            ++failures;
        }
    }
    bool same = std::string(fixedText) == argv[2];
    std::printf("%s fixed version %s (expected %s)\n", same ? "ok  " : "FAIL", fixedText, argv[2]);
    if (!same) ++failures;

    // Points into `block`, at the first pair of a list that may hold more.
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof(Translation)) {
        std::printf("FAIL: no translation\n");
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        std::string pair = argv[i];
        // The first '=' splits the argument, so a value may contain others.
        size_t eq = pair.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "not NAME=VALUE: %s\n", argv[i]);
            return 2;
        }
        wchar_t query[128];
        // The strings lie under language and code page as four hex digits each: 0x0409 and 1200
        // give 040904b0.
        std::swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage,
                      Wide(pair.substr(0, eq).c_str()).c_str());
        wchar_t* value = nullptr;
        std::wstring found = L"(missing)";
        // `length` is set anew by this query and bounds the search for the NUL, so the copy can't
        // run past the value.
        if (VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &length) && value)
            found.assign(value, wcsnlen(value, length));
        bool ok = found == Wide(pair.substr(eq + 1).c_str());
        std::printf("%s %s = \"%ls\"\n", ok ? "ok  " : "FAIL", pair.substr(0, eq).c_str(), found.c_str());
        if (!ok) ++failures;
    }
    return failures ? 1 : 0;
}
