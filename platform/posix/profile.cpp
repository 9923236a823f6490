// Profile (INI) files: the rules of rules/profile_text.h over a file's bytes,
// written in place as the platform's writer does, or replaced whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "backend.h"
#include "rules/profile_text.h"

namespace {

// Larger files are read only this far and are never rewritten.
const size_t kProfileLimit = 16u << 20;

// Missing is kept apart from failed because a write may create a missing file but must not replace
// one that it could not read.
enum ReadResult { READ_OK, READ_MISSING, READ_FAILED };

ReadResult ReadProfile(const std::string& path, std::string* text, bool* tooLarge) {
    text->clear();
    *tooLarge = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? READ_MISSING : READ_FAILED;
    struct stat st;
    // A file that another program holds without sharing does not open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || PosixIsHeld(path)) {
        ::close(fd);
        return READ_FAILED;
    }
    char block[65536];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return READ_FAILED;
        }
        if (n == 0) break;
        size_t room = kProfileLimit - text->size();
        if (static_cast<size_t>(n) > room) {
            text->append(block, room);
            *tooLarge = true;
            break;
        }
        text->append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    return READ_OK;
}

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// In place, as the platform's own writer does: emptied first, so that a write
// that fails or is cut off leaves the file cut.
bool WriteProfile(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text);
    return (::close(fd) == 0) && ok;
}

// What is under a settings file's name, for a replacement.
enum Found { FOUND_FILE, FOUND_NOTHING, FOUND_OTHER };

// The file's bytes, when it can be replaced: a regular file of one name (a
// rename would cut a link from it) that may be written, read whole.
Found ReadReplaceable(const std::string& path, std::string* text, struct stat* st) {
    bool tooLarge = false;
    if (::lstat(path.c_str(), st) != 0) return errno == ENOENT ? FOUND_NOTHING : FOUND_OTHER;
    if (!S_ISREG(st->st_mode) || st->st_nlink != 1 || ::access(path.c_str(), W_OK) != 0) return FOUND_OTHER;
    const bool read = ReadProfile(path, text, &tooLarge) == READ_OK && !tooLarge && !ProfileTextIsWide(*text);
    return read ? FOUND_FILE : FOUND_OTHER;
}

// The new file gets the old one's owner and mode, or, where there was none,
// the mode that the platform's writer would give it.
bool TakeOver(int fd, const struct stat* old) {
    if (!old) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return ::fchmod(fd, 0666 & ~mask) == 0;
    }
    return (::fchown(fd, old->st_uid, old->st_gid) == 0 || old->st_uid == ::geteuid()) &&
           ::fchmod(fd, old->st_mode & 07777) == 0;
}

// `text` to a new file beside `path`, flushed, then renamed over the old file
// (`old`), or linked to the free name where there was none: a file made there
// meanwhile is never replaced.
ProfileReplacement ReplaceWhole(const std::string& path, const std::string& text, const struct stat* old) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string spare = folder + "." + path.substr(folder.size()) + ".XXXXXX";
    int fd = ::mkostemp(&spare[0], O_CLOEXEC);
    if (fd < 0) return PROFILE_IN_PLACE;
    if (!TakeOver(fd, old)) {
        ::close(fd);
        ::unlink(spare.c_str());
        return PROFILE_IN_PLACE;
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    const bool placed = ok && (old ? ::rename(spare.c_str(), path.c_str()) : ::link(spare.c_str(), path.c_str())) == 0;
    if (placed && old) return PROFILE_REPLACED;
    ::unlink(spare.c_str());
    if (placed) return PROFILE_REPLACED;
    return ok ? PROFILE_IN_PLACE : PROFILE_NOT_WRITTEN;
}

}  // namespace

// A file that cannot be read reads as an empty one.
uint32_t posix::getProfileString(const char* section, const char* key, const char* defaultText, char* buffer,
                                 uint32_t size, const char* file) {
    if (!buffer || size == 0) return 0;
    std::string text;
    bool tooLarge = false;
    if (file && *file) ReadProfile(PosixMapPath(file), &text, &tooLarge);
    return ProfileTextGetString(text, section, key, defaultText, buffer, size);
}

// A file too large to be read whole is never rewritten.
int posix::writeProfileString(const char* section, const char* key, const char* value, const char* file) {
    std::string text;
    bool exists = false;
    std::string path;
    // Without a section no file is touched, so `file` may then be NULL.
    if (section) {
        if (!file || !*file || !PosixNameCanBeMade(file)) return 0;
        path = PosixMapPath(file);
        bool tooLarge = false;
        ReadResult read = ReadProfile(path, &text, &tooLarge);
        // A text cut at the limit, if written back, would lose the rest of the file.
        if (read == READ_FAILED || tooLarge) return 0;
        exists = read == READ_OK;
    }
    switch (ProfileFileWrite(&text, exists, section, key, value)) {
    case PROFILE_FAILS: return 0;
    case PROFILE_KEEPS_FILE: return 1;
    case PROFILE_WRITES_FILE: return WriteProfile(path, text) ? 1 : 0;
    }
    return 0;
}

ProfileReplacement posix::replaceProfileString(const char* section, const char* key, const char* value,
                                               const char* file) {
    if (!section || !file || !*file || !PosixNameCanBeMade(file)) return PROFILE_IN_PLACE;
    const std::string path = PosixMapPath(file);
    std::string text;
    struct stat st;
    const Found found = ReadReplaceable(path, &text, &st);
    // A removal from a missing file has nothing to lose: the platform's writer makes what it makes.
    if (found == FOUND_OTHER || (found == FOUND_NOTHING && !(key && value))) return PROFILE_IN_PLACE;
    switch (ProfileFileWrite(&text, found == FOUND_FILE, section, key, value)) {
    case PROFILE_FAILS: return PROFILE_IN_PLACE;
    case PROFILE_KEEPS_FILE: return PROFILE_REPLACED;
    case PROFILE_WRITES_FILE: return ReplaceWhole(path, text, found == FOUND_FILE ? &st : nullptr);
    }
    return PROFILE_IN_PLACE;
}
