// install-files: the installer's and the uninstaller's check of the files they handle.
//   install-files check  FOLDER LIST   0: no listed name exists in FOLDER; 1: some do (listed)
//   install-files unchanged FOLDER LIST 0: each listed file there is still the one installed;
//                                      1: some changed; 2: some cannot be read (listed)
//   install-files remove FOLDER LIST   0: every listed file removed (or gone already);
//                                      1: changed files kept; 2: files that could not be deleted
// 3 for a bad command line or list, and then nothing is touched. LIST is "<SHA-256>  <path>"
// lines (tools/install-files/manifest.h).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/install-files/manifest.h"

namespace {
int Run(const std::string& command, const PathText& root, const PathText& list) {
    std::vector<ManifestEntry> entries;
    std::string error;
    if (command != "check" && command != "unchanged" && command != "remove") {
        std::fprintf(stderr, "usage: install-files check|unchanged|remove FOLDER LIST\n");
        return kManifestRefused;
    }
    if (!ReadManifest(list, entries, error)) {
        std::fprintf(stderr, "install-files: %s\n", error.c_str());
        return kManifestRefused;
    }
    if (command == "check") return CheckNamesFree(root, entries, stdout);
    return command == "unchanged" ? CheckUnchanged(root, entries, stdout) : RemoveUnchanged(root, entries, stdout);
}
}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return Run("", L"", L"");
    std::string command;
    for (const wchar_t* c = argv[1]; *c != 0; ++c) command += *c < 0x80 ? char(*c) : '?';
    return Run(command, argv[2], argv[3]);
}
#else
int main(int argc, char** argv) {
    if (argc != 4) return Run("", "", "");
    return Run(argv[1], argv[2], argv[3]);
}
#endif
