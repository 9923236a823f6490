// Windows-style paths as the operating system takes them, with the platform's
// rules for names: letters match without regard to case, a last name loses the
// dots and blanks at its end, and names that the platform refuses are not made.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "backend.h"
#include "rules/names.h"
#include "text/case_fold.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Names of few letters are found by trying each spelling of their letters: a
// handful of lookups instead of a pass over a folder of thousands of sides.
constexpr size_t kMostLettersToSpell = 4;

// The spelling of `name` in `folder` that is there, or "" when none is.
std::string SpellingThatExists(const std::string& folder, const std::string& name, const std::vector<size_t>& letters) {
    for (uint32_t flips = 1; flips < (1u << letters.size()); ++flips) {
        std::string spelt = name;
        for (size_t i = 0; i < letters.size(); ++i) {
            char& c = spelt[letters[i]];
            if (flips & (1u << i)) c = (c == FoldUpper(c)) ? FoldLower(c) : FoldUpper(c);
        }
        if (Exists(folder + spelt)) return spelt;  // `folder` is "" or ends in '/'
    }
    return std::string();
}

// The name in `folder` ("" for the current one) that equals `name` but for
// case, or "" when there is none.
std::string NameInOtherLetters(const std::string& folder, const std::string& name) {
    std::vector<size_t> letters;
    for (size_t i = 0; i < name.size() && letters.size() <= kMostLettersToSpell; ++i)
        if (FoldUpper(name[i]) != FoldLower(name[i])) letters.push_back(i);
    if (letters.size() <= kMostLettersToSpell) return SpellingThatExists(folder, name, letters);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::string();
    std::string found;
    while (struct dirent* entry = ::readdir(dir)) {
        if (SameTextIgnoringCase(entry->d_name, name.c_str())) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Each name of `path` (a '/' path) that is not there as written takes the
// letters of one that is; from the first name found in no letters on, the rest
// stays as written.
std::string MatchLetters(const std::string& path) {
    if (path.empty() || Exists(path)) return path;
    const size_t lastSlash = path.rfind('/');
    size_t at = 0;
    std::string done;
    if (lastSlash != std::string::npos && lastSlash > 0 && Exists(path.substr(0, lastSlash))) {
        // Only the last name is to be found, and it is not there as written.
        const std::string folder = path.substr(0, lastSlash + 1), name = path.substr(lastSlash + 1);
        if (name.empty() || name == "." || name == "..") return path;
        const std::string other = NameInOtherLetters(folder, name);
        return other.empty() ? path : folder + other;
    }
    if (path[0] == '/') {
        done = "/";
        at = 1;
    }
    while (at < path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        const std::string name = path.substr(at, slash - at);
        std::string next = done + name;
        if (!name.empty() && name != "." && name != ".." && !Exists(next)) {
            const std::string other = NameInOtherLetters(done, name);
            if (other.empty()) return done + path.substr(at);
            next = done + other;
        }
        done = next;
        if (slash < path.size()) done += '/';
        at = slash + 1;
    }
    return done;
}

}  // namespace

// Under a double-byte code page the byte after a lead byte is the second half of its
// character, whatever it looks like: 0x5C there is no '\\', 0x7C no '|'.
std::string PosixSlashPath(const char* path) {
    std::string mapped = path ? path : "";
    for (size_t i = 0; i < mapped.size(); ++i) {
        if (posix::isLeadByte(static_cast<unsigned char>(mapped[i])) && i + 1 < mapped.size()) ++i;
        else if (mapped[i] == '\\')
            mapped[i] = '/';
    }
    DropTrailingDotsAndBlanks(&mapped, '/');
    return mapped;
}

std::string PosixMatchLetters(const std::string& slashed) {
    return MatchLetters(slashed);
}

std::string PosixMapPath(const char* path) {
    return MatchLetters(PosixSlashPath(path));
}

// ':' is refused too, though Wine makes such a name (Windows would take it
// for a stream of the file before it).
bool PosixNameCanBeMade(const char* path) {
    return NameCanBeMade(path, posix::isLeadByte);
}
