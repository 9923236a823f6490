/*
 * Plays the platform in memory for the unit tests. Constructing a FakePlatform puts kFakeOps into
 * g_platform, and the operations of the tested code then land in the fake_ops entries, which work
 * on the newest FakePlatform through the pointer `fake`. A test first sets up nodes, profile
 * texts, programs and answers, then runs the code and reads what was recorded. Files and folders
 * live in `nodes`, profile texts apart from them in `profiles`, and freeBytes can limit both.
 * Handles are pointers looked up in sets of open ones. The destructor puts the former table and
 * pointer back, so fakes must end in reverse order.
 */
#include "tests/unit/fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/win32_values.h"
#include "records/state.h"
#include "rules/code_page.h"
#include "rules/command_line.h"
#include "rules/dialog_number.h"
#include "rules/message_text.h"
#include "rules/names.h"
#include "rules/profile_text.h"
#include "text/case_fold.h"
#include "text/format.h"

namespace {
// Set by the constructor and put back by the destructor. Nearly all entries use it without a test,
// so they may be called only while a FakePlatform lives.
FakePlatform* fake = nullptr;

// The fake's entries, one per operation; kFakeOps at the end puts them in a table.
namespace fake_ops {
// Declares an entry for each operation in the platform's list, so a new operation there also needs
// a definition below.
PLATFORM_OPERATIONS(PLATFORM_DECLARE_OPERATION)
}  // namespace fake_ops

// A null text becomes an empty string, so a null name can still be used to search a map.
std::string Lower(const char* text) {
    std::string result = text != nullptr ? text : "";
    for (char& c : result) c = FoldLower(c);
    return result;
}

// Only a backslash separates names here. "C:\a\b" gives "C:\a", "C:\a" gives the bare drive "C:",
// and a name without a backslash gives an empty parent.
std::string ParentOf(const std::string& path) {
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drives have no node of their own; FolderThere takes any of them as present, so a test need not
// add one.
bool IsDrive(const std::string& path) {
    return path.size() == 2 && path[1] == ':';
}

// A path as it names a node, by the platform's rules: the last name without
// the dots and blanks at its end, and letters without regard to case.
std::string Trimmed(const std::string& path) {
    std::string trimmed = path;
    DropTrailingDotsAndBlanks(&trimmed, '\\');
    return trimmed;
}
// Every entry in `nodes` is stored and looked up under this form; a node put in under its raw path
// would not be found. The spelling for listings is kept apart in the node's name.
std::string Key(const std::string& path) {
    return Lower(Trimmed(path).c_str());
}

bool FolderThere(const std::string& path) {
    if (IsDrive(path)) return true;
    auto node = fake->nodes.find(Key(path));
    return node != fake->nodes.end() && node->second.folder;
}

// Any open handle counts, for reading as well as for writing. A file therefore has to be closed
// before it can be opened again or deleted.
bool IsOpen(const std::string& path) {
    for (auto* file : fake->files)
        if (Key(file->path) == Key(path)) return true;
    return false;
}

// Held by another program: the node itself, or (for a listing) the folder listed.
bool IsHeld(const std::string& path) {
    auto node = fake->nodes.find(Key(path));
    return node != fake->nodes.end() && node->second.held;
}

// How many of `size` bytes the disk still takes, and takes them.
size_t Room(size_t size) {
    // A negative freeBytes means a disk without limit. With 10 bytes free, a request for 16 gets
    // 10 and leaves 0.
    if (fake->freeBytes < 0) return size;
    const size_t room = std::min<size_t>(size, size_t(fake->freeBytes));
    fake->freeBytes -= (long long)room;
    return room;
}
void GiveBack(size_t size) {
    // The test keeps an unlimited disk unlimited: adding 5 to -1 would turn it into one with 4
    // bytes free.
    if (fake->freeBytes >= 0) fake->freeBytes += (long long)size;
}

// The lead-byte test is the fake's own, so a name is judged under the code page that the test has
// set.
bool CanBeMade(const char* path) {
    return NameCanBeMade(path, fake_ops::isLeadByte);
}

// The profile rules are the platform's (rules/profile_text.h), over a text per file.
uint32_t fake_ops::getProfileString(const char* section, const char* key, const char* defaultText, char* buffer,
                                    uint32_t size, const char* file) {
    // The call is noted before any check, so refused reads are recorded as well.
    fake->calls.push_back(std::string(__func__) + " " + (section ? section : "") + "/" + (key ? key : ""));
    if (!buffer || size == 0) return 0;
    // Profile texts are found by the lower-cased path alone; unlike nodes, dots and blanks at its
    // end count.
    auto f = fake->profiles.find(Lower(file));
    return ProfileTextGetString(f != fake->profiles.end() ? f->second : std::string(), section, key, defaultText,
                                buffer, size);
}

// Gives "S/k=v" for a value, "S/k" for a removed key and "S/" for a removed section. An empty
// value still has its equals sign, "S/k=", which tells it from a removal.
void NoteProfileWrite(const char* section, const char* key, const char* value) {
    std::string where = std::string(section ? section : "") + "/" + (key ? key : "");
    fake->profileWrites.push_back(value != nullptr ? where + "=" + value : where);
}

// In place, as the platform writes: the file is emptied first, so a write cut
// off (profileCutAfter) leaves only the start of the new text.
int fake_ops::writeProfileString(const char* section, const char* key, const char* value, const char* file) {
    // Noted before the outcome is known, so a write that fails is in the list too.
    NoteProfileWrite(section, key, value);
    auto f = fake->profiles.find(Lower(file));
    // The rules work on a copy, so the stored text stays as it was unless the file is to be
    // written.
    std::string text = f != fake->profiles.end() ? f->second : std::string();
    switch (ProfileFileWrite(&text, f != fake->profiles.end(), section, key, value)) {
    case PROFILE_FAILS: return 0;
    case PROFILE_KEEPS_FILE: return 1;
    case PROFILE_WRITES_FILE: {
        // A write cut off leaves only the start of the new text and gives 0; a full
        // disk cuts it the same way, and the caller is not told.
        std::string& stored = fake->profiles[Lower(file)];
        GiveBack(stored.size());
        const bool cut = fake->profileCutAfter >= 0 && static_cast<size_t>(fake->profileCutAfter) < text.size();
        // The old text has given back its room by now. With 5 bytes free, an old text of 20 and a
        // new one of 30, the room is 25: the first 25 bytes are stored and the result is still 1.
        // Only a cut by profileCutAfter gives 0.
        stored = text.substr(0, Room(cut ? static_cast<size_t>(fake->profileCutAfter) : text.size()));
        return cut ? 0 : 1;
    }
    }
    return 0;
}

// Whole or not at all; a held file, and a removal from a missing one, are left
// to the platform's writer.
ProfileReplacement fake_ops::replaceProfileString(const char* section, const char* key, const char* value,
                                                  const char* file) {
    auto f = fake->profiles.find(Lower(file));
    const bool exists = f != fake->profiles.end();
    // A missing section name and a text in wide characters are left to the platform's writer too.
    if (!section || fake->profilesHeld.count(Lower(file)) || (exists && ProfileTextIsWide(f->second)) ||
        (!exists && !(key && value)))
        return PROFILE_IN_PLACE;
    std::string text = exists ? f->second : std::string();
    ProfileWriteStep step = ProfileFileWrite(&text, exists, section, key, value);
    if (step == PROFILE_FAILS) return PROFILE_IN_PLACE;
    // Noted only once this entry takes the write itself. A write handed back is noted by
    // writeProfileString, so it does not appear twice.
    NoteProfileWrite(section, key, value);
    // Where the rules keep the file, nothing is stored, but the write still counts as done.
    if (step == PROFILE_WRITES_FILE) fake->profiles[Lower(file)] = text;
    return PROFILE_REPLACED;
}

int fake_ops::formatMessage(char* buffer, const char* format, va_list args) {
    return FormatLikeWvsprintf(buffer, format, args);
}

int fake_ops::messageBox(const char* text, const char* caption, uint32_t style) {
    fake->boxes.push_back({text, caption, style});
    // The hook runs while the box is up and before an answer is picked, so it can still queue the
    // answer for this very box.
    if (fake->whileBoxShown) fake->whileBoxShown(fake->boxes.back());
    // A queued answer goes to the next box whatever its buttons. A box with only OK uses one up as
    // well, so the queue must allow for it when it is not empty.
    if (!fake->boxAnswers.empty()) {
        int answer = fake->boxAnswers.front();
        fake->boxAnswers.pop_front();
        return answer;
    }
    if ((style & kBoxButtons) == kBoxOk) return kAnswerOk;
    // Counted so that a test can notice a question it did not expect.
    ++fake->unansweredBoxes;
    return kAnswerCancel;  // a question nobody answers never loops for ever
}

// --- files, in memory

FileHandle fake_ops::openFile(const char* path, FileMode mode) {
    fake->NotePath(__func__, path);
    auto* file = new FakePlatform::OpenFile;
    file->path = path;
    file->write = mode == FILE_CREATE_WRITE;
    auto node = fake->nodes.find(Key(path));
    // Writing needs a name that can be made, an existing parent folder, no open handle and no node
    // that is a folder, locked or held. Reading needs an existing file that is neither open nor
    // held; `locked` does not stop it.
    bool ok;
    if (file->write)
        ok = CanBeMade(path) && FolderThere(ParentOf(path)) && !IsOpen(path) &&
             (node == fake->nodes.end() || (!node->second.folder && !node->second.locked && !node->second.held));
    else
        ok = node != fake->nodes.end() && !node->second.folder && !IsOpen(path) && !node->second.held;
    if (!ok) {
        delete file;
        return nullptr;
    }
    if (file->write) {
        // A file made again keeps the letters it was first made with.
        const std::string name = node != fake->nodes.end() ? node->second.name : NameOf(Trimmed(path));
        // Making a file again empties it, so its old bytes return to the disk. The fresh node also
        // drops the old flags, which is why the name had to be copied before.
        if (node != fake->nodes.end()) GiveBack(node->second.data.size());
        fake->nodes[Key(path)] = FakeNode();
        fake->nodes[Key(path)].name = name;
    }
    fake->files.insert(file);
    return file;
}

// The handle is compared with the open files before it is used as a pointer, so one that was
// closed or never given out yields null and the entry reports failure.
FakePlatform::OpenFile* Known(FileHandle handle) {
    auto* file = static_cast<FakePlatform::OpenFile*>(handle);
    return fake->files.count(file) ? file : nullptr;
}

int fake_ops::readFile(FileHandle handle, void* buffer, uint32_t size, uint32_t* got) {
    auto* file = Known(handle);
    *got = 0;
    // A handle opened for writing cannot read, and writeFile refuses one opened for reading.
    if (file == nullptr || file->write) return 0;
    const std::string& data = fake->nodes[Key(file->path)].data;
    // At or past the end the count is 0 and the call still succeeds, as the platform does at the
    // end of a file; a reading loop has to stop on the count.
    size_t n = file->position < data.size() ? std::min<size_t>(size, data.size() - file->position) : 0;
    std::memcpy(buffer, data.data() + file->position, n);
    file->position += n;
    *got = uint32_t(n);
    return 1;
}

int fake_ops::writeFile(FileHandle handle, const void* bytes, uint32_t size, uint32_t* written) {
    auto* file = Known(handle);
    *written = 0;
    if (file == nullptr || !file->write) return 0;
    std::string& data = fake->nodes[Key(file->path)].data;
    // Bytes over old ones take no new room.
    const size_t over = file->position < data.size() ? std::min<size_t>(size, data.size() - file->position) : 0;
    // At position 4 of a 10-byte file, a write of 8 bytes covers 6 old ones and asks the disk for
    // only 2.
    const size_t count = over + Room(size - over);
    if (data.size() < file->position + count) data.resize(file->position + count);
    std::memcpy(&data[file->position], bytes, count);
    file->position += count;
    *written = uint32_t(count);
    // A write cut short by a full disk still gives 1, with fewer bytes in `written`, so a caller
    // must compare the two sizes. It gives 0 only when bytes were asked for and none could be
    // written.
    return count == size || count > 0 ? 1 : 0;
}

int fake_ops::seekFile(FileHandle handle, uint32_t offset) {
    auto* file = Known(handle);
    if (file == nullptr) return 0;
    // The offset counts from the start and may lie past the end; the file itself does not change
    // until something is written.
    file->position = offset;
    return 1;
}

int fake_ops::fileSize(FileHandle handle, uint32_t* size) {
    auto* file = Known(handle);
    if (file == nullptr) return 0;
    *size = uint32_t(fake->nodes[Key(file->path)].data.size());
    return 1;
}

int fake_ops::truncateFile(FileHandle handle, uint32_t size) {
    auto* file = Known(handle);
    if (file == nullptr || !file->write) return 0;
    // Only calls with a valid writing handle are recorded, with path and size, so a test can check
    // when and to what length a file was set.
    fake->calls.push_back("truncateFile " + file->path + " " + std::to_string(size));
    std::string& data = fake->nodes[Key(file->path)].data;
    // Shrinking gives the difference back. Growing is all or nothing, unlike writeFile: from 40 to
    // 100 bytes with 50 free fails and leaves the data alone.
    if (size < data.size()) GiveBack(data.size() - size);
    else if (fake->freeBytes >= 0 && size - data.size() > size_t(fake->freeBytes))
        return 0;  // no room to grow it
    else
        Room(size - data.size());
    data.resize(size);
    // The position moves to the new end, so the next write appends.
    file->position = size;
    return 1;
}

// A file is known by its path as the platform resolves it: either
// separator, doubled ones, and "." and ".." names all lead to the same file.
int fake_ops::fileIdentity(FileHandle handle, FileIdentity* identity) {
    auto* file = Known(handle);
    if (file == nullptr) return 0;
    std::vector<std::string> names;
    std::string name;
    // The added backslash closes the last name, which would otherwise never be pushed.
    // "C:\a\..\b//c" leaves the names C:, b and c.
    for (const char c : file->path + "\\") {
        if (c != '\\' && c != '/') {
            name += c;
            continue;
        }
        // A ".." with no name before it is kept as a name of its own.
        if (name == ".." && !names.empty()) names.pop_back();
        else if (!name.empty() && name != ".")
            names.push_back(name);
        name.clear();
    }
    std::string resolved;
    for (const std::string& each : names) resolved += (resolved.empty() ? "" : "\\") + each;
    *identity = {1, uint64_t(std::hash<std::string>()(Key(resolved)))};
    return 1;
}

int fake_ops::closeFile(FileHandle handle) {
    auto* file = Known(handle);
    if (file == nullptr) return 0;
    fake->calls.push_back("closeFile " + file->path);
    // Leaves the set before it is freed, so a second close finds nothing and gives 0.
    fake->files.erase(file);
    delete file;
    return 1;
}

int fake_ops::copyFileNoOverwrite(const char* source, const char* destination) {
    // Both paths are noted under the same word, so CallsOf("copyFile") lists source and
    // destination in turn.
    fake->NotePath("copyFile", source);
    fake->NotePath("copyFile", destination);
    auto from = fake->nodes.find(Key(source));
    if (from == fake->nodes.end() || from->second.folder || from->second.held || !CanBeMade(destination)) return 0;
    // Any node at the destination, file or folder, stops the copy, and the parent folder has to
    // exist.
    if (fake->nodes.count(Key(destination)) || !FolderThere(ParentOf(destination))) return 0;
    FakeNode copy;
    copy.data = from->second.data.substr(0, Room(from->second.data.size()));
    copy.name = NameOf(Trimmed(destination));
    copy.held = fake->heldCopies;
    // Compared before the copy is stored. A full disk gives a shorter copy, and the call then
    // fails even if that copy stays behind because it is held.
    const bool whole = copy.data.size() == from->second.data.size();
    fake->nodes[Key(destination)] = copy;
    if (whole) return 1;
    // The backend removes its own cut copy where it can.
    if (!copy.held) {
        GiveBack(copy.data.size());
        fake->nodes.erase(Key(destination));
    }
    return 0;
}

int fake_ops::deleteFile(const char* path) {
    fake->NotePath(__func__, path);
    auto node = fake->nodes.find(Key(path));
    // Unlike reading, deleting is also refused for a locked file.
    if (node == fake->nodes.end() || node->second.folder || node->second.locked || node->second.held || IsOpen(path))
        return 0;
    GiveBack(node->second.data.size());
    fake->nodes.erase(node);
    return 1;
}

int fake_ops::createFolder(const char* path) {
    fake->NotePath(__func__, path);
    // Makes one level only: the parent must be there, and a folder that already exists gives 0 as
    // well.
    if (!CanBeMade(path) || fake->nodes.count(Key(path)) || IsDrive(path) || !FolderThere(ParentOf(path))) return 0;
    fake->AddFolder(path);
    return 1;
}

int fake_ops::removeFolder(const char* path) {
    fake->NotePath(__func__, path);
    auto node = fake->nodes.find(Key(path));
    if (node == fake->nodes.end() || !node->second.folder) return 0;
    // Lets a removal fail a set number of times: with 2, the first two calls give 0 and the third
    // goes on to the checks below.
    if (node->second.removeFailures > 0) {
        --node->second.removeFailures;
        return 0;
    }
    // A plain folder has to be empty. A link goes whatever its target holds, and the target is
    // left alone.
    if (node->second.held || (!node->second.link && !fake->Children(path).empty())) return 0;
    fake->nodes.erase(node);
    return 1;
}

PathKind fake_ops::pathKind(const char* path) {
    fake->NotePath(__func__, path);
    auto node = fake->nodes.find(Key(path));
    if (node == fake->nodes.end()) return PATH_NONE;
    return node->second.folder ? PATH_FOLDER : PATH_FILE;
}

void FillEntry(FindEntry* entry, const std::string& name, bool folder, bool link) {
    std::memset(entry, 0, sizeof *entry);
    // A name longer than the entry's field is cut to fit and still ends with a NUL.
    std::snprintf(entry->name, sizeof entry->name, "%s", name.c_str());
    entry->isFolder = folder;
    entry->isReparsePoint = link;
}

// FindFirstFileA's patterns over the nodes, "." and ".." first in every folder
// but a drive's root.
void ListInMemory(const std::string& pattern, FakePlatform::Listing* listing) {
    const size_t slash = pattern.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash);
    const std::string names = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    FindEntry item;
    if (names.empty()) return;  // a trailing backslash always fails
    // Without a wildcard the pattern names one node, which is reported itself, even if it is a
    // folder or its parent is held.
    if (names.find_first_of("*?") == std::string::npos) {
        auto node = fake->nodes.find(Key(pattern));
        if (node == fake->nodes.end()) return;
        FillEntry(&item, node->second.name, node->second.folder, node->second.link);
        listing->entries.push_back(item);
        return;
    }
    // A held folder lists nothing, so findFirst fails on it.
    if (!FolderThere(folder) || IsHeld(folder)) return;
    std::string listed = folder;
    if (!IsDrive(folder)) {
        // A link shows the children of its target, since nodes are stored under the target's path
        // and not under the link's.
        if (fake->nodes[Key(folder)].link) listed = fake->nodes[Key(folder)].target;
        for (const char* dot : {".", ".."}) {
            if (!NameMatchesPattern(names.c_str(), dot)) continue;
            FillEntry(&item, dot, true, false);
            listing->entries.push_back(item);
        }
    }
    for (const std::string& child : fake->Children(listed)) {
        const FakeNode& node = fake->nodes[child];
        // Children returns folded keys, so both the match and the entry use the node's name with
        // its own letters.
        if (!NameMatchesPattern(names.c_str(), node.name.c_str())) continue;
        FillEntry(&item, node.name, node.folder, node.link);
        listing->entries.push_back(item);
    }
}

FindHandle fake_ops::findFirst(const char* pattern, FindEntry* entry) {
    fake->NotePath(__func__, pattern);
    auto* listing = new FakePlatform::Listing;
    // The whole result is gathered now, so files made or deleted while the caller goes through it
    // do not change what it sees.
    ListInMemory(pattern, listing);
    // With no match the listing is freed and the caller gets null, so there is no handle to close.
    if (listing->entries.empty()) {
        delete listing;
        return nullptr;
    }
    *entry = listing->entries[0];
    // Entry 0 has just been handed out; findNext goes on from 1.
    listing->next = 1;
    fake->listings.insert(listing);
    return listing;
}

int fake_ops::findNext(FindHandle handle, FindEntry* entry) {
    auto* listing = static_cast<FakePlatform::Listing*>(handle);
    // The handle is looked up first, so the listing is not touched once it has been closed.
    if (!fake->listings.count(listing) || listing->next >= listing->entries.size()) return 0;
    *entry = listing->entries[listing->next++];
    return 1;
}

int fake_ops::findClose(FindHandle handle) {
    auto* listing = static_cast<FakePlatform::Listing*>(handle);
    if (!fake->listings.erase(listing)) return 0;
    delete listing;
    return 1;
}

// --- processes

// The program is the command line's first token, by the platform's splitting rule.
int fake_ops::createProcess(char* commandLine, uint32_t flags, ProcessInfo* info) {
    // The command line and flags are recorded even if no program is found. The name must match a
    // key in `programs` exactly, letter case included.
    fake->commandLines.push_back(commandLine);
    fake->processFlags.push_back(flags);
    std::vector<std::string> tokens = SplitCommandLine(commandLine);
    if (tokens.empty() || tokens[0].empty()) return 0;
    auto program = fake->programs.find(tokens[0]);
    if (program == fake->programs.end()) return 0;
    // The process handle points to the exit code that getExitCode will read. The thread handle is
    // only something to close; both count in OpenHandles until closeHandle gets them.
    int* process = new int(int(program->second));
    int* thread = new int(0);
    fake->processHandles.insert(process);
    fake->processHandles.insert(thread);
    info->process = process;
    info->thread = thread;
    return 1;
}

int fake_ops::waitProcess(void* process) {
    // The process counts as ended from the start, so a wait returns at once. Waits on unknown
    // handles are counted too.
    ++fake->waits;
    return fake->processHandles.count(static_cast<int*>(process)) ? 1 : 0;
}

int fake_ops::getExitCode(void* process, uint32_t* code) {
    if (fake->exitCodeUnreadable || !fake->processHandles.count(static_cast<int*>(process))) return 0;
    *code = uint32_t(*static_cast<int*>(process));
    return 1;
}

int fake_ops::closeHandle(void* handle) {
    int* known = static_cast<int*>(handle);
    if (!fake->processHandles.erase(known)) return 0;
    delete known;
    return 1;
}

void fake_ops::addListBoxLine(WindowHandle listBox, const char* text) {
    fake->listLines.push_back({listBox, text});
}

// --- the component: never there in these tests

int fake_ops::comInitialize() {
    // Initialising succeeds, so the tested code gets as far as createImageProcess and meets the
    // missing component there.
    return 1;
}
void fake_ops::comUninitialize() {}
ComObject fake_ops::createImageProcess() {
    return nullptr;
}
int32_t fake_ops::callImageProcess(ComObject, ImageOperation, const char*, const char*, int32_t*) {
    return -1;
}
void fake_ops::releaseImageProcess(ComObject) {}

// --- the dialog

FakeDialog* Dialog(DialogHandle handle) {
    // Unlike file handles, this one is not looked up anywhere; it must be the FakeDialog of a
    // running dialog.
    return static_cast<FakeDialog*>(handle);
}

intptr_t fake_ops::runDialog(void* module, const DialogTemplate* dialogTemplate, WindowHandle owner,
                             DialogProcedure procedure, intptr_t parameter) {
    fake->dialogModule = module;
    fake->dialogName = dialogTemplate && dialogTemplate->name ? dialogTemplate->name : "";
    fake->dialogOwner = owner;
    // Module, name and owner are already recorded here, so a test can check them even when the
    // dialog cannot be made.
    if (fake->dialogCannotBeCreated) return -1;
    fake->controls.clear();
    fake->controlStyles.clear();
    // The controls as the template describes them: which start disabled, which
    // check themselves when clicked.
    for (uint32_t i = 0; dialogTemplate && i < dialogTemplate->count; ++i) {
        const DialogControl& control = dialogTemplate->controls[i];
        // Controls with the id -1 cannot be told apart by id, so they get no entry.
        if (control.id == -1) continue;
        fake->controls[control.id].enabled = (control.style & kStyleDisabled) == 0;
        // The button kind is read only for buttons, because other control classes use the same
        // style bits for other things.
        fake->controlStyles[control.id] = control.atom == CONTROL_BUTTON ? control.style & kButtonKind : 0;
    }
    FakeDialog dialog(*fake, procedure);
    dialog.Send(DIALOG_INIT, 0, parameter);
    // The test's driver plays the user. It is skipped when the procedure ended the dialog while it
    // was being set up.
    if (fake->dialogDriver && !dialog.ended) fake->dialogDriver(dialog);
    if (!dialog.ended) {
        // The driver returned without ending the dialog. The flag tells the test, and the cancel
        // command gives the procedure a chance to end it so that the run does not hang.
        fake->dialogLeftOpen = true;
        dialog.Send(DIALOG_COMMAND, kAnswerCancel, 0);  // Escape
    }
    return dialog.endValue;
}

void fake_ops::endDialog(DialogHandle dialog, intptr_t value) {
    fake->controlWrites.push_back("end " + std::to_string(value));
    // Only marks the end and keeps the value; runDialog returns it once the procedure and the
    // driver are back. The entry in controlWrites shows which writes came before the end.
    Dialog(dialog)->ended = true;
    Dialog(dialog)->endValue = value;
}

void fake_ops::setCheck(DialogHandle, int id, int state) {
    fake->controlWrites.push_back("check " + std::to_string(id) + "=" + std::to_string(state));
    // Sets this control alone; other radio buttons keep their marks, unlike after a Click.
    fake->controls[id].check = state;
}

int fake_ops::getCheck(DialogHandle, int id) {
    return fake->controls[id].check;
}

void fake_ops::setItemUnsigned(DialogHandle, int id, uint32_t value) {
    fake->controlWrites.push_back("unsigned " + std::to_string(id) + "=" + std::to_string(value));
    fake->controls[id].text = std::to_string(value);
}

uint32_t fake_ops::getItemUnsigned(DialogHandle, int id, int* translated) {
    // Works on the current text, whether the program set it or the test typed it, so text that is
    // not a number reaches the conversion too.
    return DialogTextToUnsigned(fake->controls[id].text.c_str(), translated);
}

void fake_ops::setItemText(DialogHandle, int id, const char* text) {
    fake->controlWrites.push_back("text " + std::to_string(id) + "=" + text);
    fake->controls[id].text = text;
}

uint32_t fake_ops::getItemText(DialogHandle, int id, char* buffer, uint32_t size) {
    if (size == 0) return 0;
    const std::string& text = fake->controls[id].text;
    // One byte is kept for the terminator: with a size of 4, the text "12345" comes back as "123"
    // and the result is 3.
    uint32_t count = uint32_t(std::min<size_t>(text.size(), size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return count;
}

void fake_ops::enableItem(DialogHandle, int id, int enable) {
    fake->controlWrites.push_back("enable " + std::to_string(id) + "=" + std::to_string(enable));
    fake->controls[id].enabled = enable != 0;
}

int fake_ops::getOpenFileName(OpenFileRequest* request) {
    FakeOpenFileCall call;
    call.structSize = request->structSize;
    call.owner = request->owner;
    if (request->filter != nullptr) {
        const char* p = request->filter;
        // The filter is a row of strings, each with its NUL, closed by an empty one. All NULs are
        // copied: "A", "*.a" and the empty string make 7 bytes. An ordinary string copy would stop
        // after "A".
        for (;;) {
            size_t length = std::strlen(p);
            call.filter.append(p, length + 1);
            if (length == 0) break;
            p += length + 1;
        }
    }
    call.filterIndex = request->filterIndex;
    // "(none)" tells a null pointer from an empty text.
    call.initialFile = request->file != nullptr ? request->file : "(none)";
    call.fileSize = request->fileSize;
    call.hasFileTitle = request->fileTitle != nullptr;
    call.fileTitleSize = request->fileTitleSize;
    call.initialFolder = request->initialFolder;
    call.title = request->title != nullptr ? request->title : "(none)";
    call.flags = request->flags;
    fake->openFileCalls.push_back(call);
    // No queued answer means that the user cancelled.
    if (fake->openFileAnswers.empty()) return 0;
    std::string answer = fake->openFileAnswers.front();
    fake->openFileAnswers.pop_front();
    // The answer needs its length plus one for the NUL. One that does not fit is used up, and the
    // request's buffer stays as it was.
    if (answer.size() + 1 > request->fileSize) return 0;  // the platform's buffer-too-small error
    std::memcpy(request->file, answer.c_str(), answer.size() + 1);
    return 1;
}

// The lead bytes of the code page that the fake plays (rules/code_page.h).
int fake_ops::isLeadByte(unsigned char byte) {
    return fake ? IsLeadByteIn(fake->codePage, byte) : 0;
}

// The same list that declared the entries fills the table, so the order of the initialisers
// follows the list and not the order of the definitions above.
#define FAKE_ENTRY(result, name, parameters, kind, failure) fake_ops::name,
const PlatformOps kFakeOps = {PLATFORM_OPERATIONS(FAKE_ENTRY)};
#undef FAKE_ENTRY
}  // namespace

FakePlatform::FakePlatform() {
    // Table and pointer are both saved, so a fake can be made over a real backend or over another
    // fake.
    saved_ = g_platform;
    previous_ = fake;
    g_platform = kFakeOps;
    fake = this;
    // Clears what an earlier test left in the tested code's own state; the destructor does the
    // same for the next one.
    ResetModuleState();
}

FakePlatform::~FakePlatform() {
    // Frees what the tested code left open. A test that looks for leaks has to ask OpenHandles
    // before this point.
    for (auto* file : files) delete file;
    for (auto* listing : listings) delete listing;
    for (auto* handle : processHandles) delete handle;
    g_platform = saved_;
    fake = previous_;
    ResetModuleState();
}

// Puts the node in directly: no call is noted, the parent is not checked and a node already there
// is replaced. The other Add functions work the same way, and AddFile takes no room from
// freeBytes.
void FakePlatform::AddFolder(const std::string& path) {
    FakeNode node;
    node.folder = true;
    node.name = NameOf(Trimmed(path));
    nodes[Key(path)] = node;
}

void FakePlatform::AddFile(const std::string& path, const std::string& data) {
    FakeNode node;
    node.data = data;
    node.name = NameOf(Trimmed(path));
    nodes[Key(path)] = node;
}

void FakePlatform::AddFolderLink(const std::string& path, const std::string& target) {
    FakeNode node;
    node.folder = true;
    node.link = true;
    // The target is not checked; a listing through the link finds whatever nodes lie under that
    // path at the time.
    node.target = target;
    node.name = NameOf(Trimmed(path));
    nodes[Key(path)] = node;
}

void FakePlatform::AddFileLink(const std::string& path) {
    FakeNode node;
    node.link = true;
    node.name = NameOf(Trimmed(path));
    nodes[Key(path)] = node;
}

bool FakePlatform::Exists(const std::string& path) const {
    return nodes.count(Key(path)) != 0;
}

bool FakePlatform::IsFolder(const std::string& path) const {
    auto node = nodes.find(Key(path));
    return node != nodes.end() && node->second.folder;
}

std::string FakePlatform::FileData(const std::string& path) const {
    auto node = nodes.find(Key(path));
    // "(missing)" keeps a file that is not there apart from an empty one.
    return node != nodes.end() ? node->second.data : "(missing)";
}

FakeNode& FakePlatform::Node(const std::string& path) {
    // Throws std::out_of_range if the node does not exist. The reference lets a test set flags
    // such as `held` or `locked`.
    return nodes.at(Key(path));
}

std::vector<std::string> FakePlatform::Children(const std::string& folder) const {
    std::vector<std::string> result;
    const std::string key = Key(folder);
    for (const auto& node : nodes)
        if (ParentOf(node.first) == key) result.push_back(node.first);
    return result;
}

void FakePlatform::SetProfile(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& value) {
    // Changes the text without an entry in profileWrites, so that list holds only what the tested
    // code wrote.
    ProfileTextWriteString(&profiles[Lower(file.c_str())], section.c_str(), key.c_str(), value.c_str());
}

void FakePlatform::SetProfileText(const std::string& file, const std::string& text) {
    profiles[Lower(file.c_str())] = text;
}

bool FakePlatform::ProfileText(const std::string& file, std::string* text) const {
    auto f = profiles.find(Lower(file.c_str()));
    // With no such file, `text` is left alone. The result tells a missing file from an empty one,
    // which RunCase in the settings table needs.
    if (f == profiles.end()) return false;
    *text = f->second;
    return true;
}

bool FakePlatform::HasProfile(const std::string& file, const std::string& section, const std::string& key) const {
    auto f = profiles.find(Lower(file.c_str()));
    std::string value;
    return f != profiles.end() && ProfileTextFindValue(f->second, section.c_str(), key.c_str(), &value);
}

std::string FakePlatform::Profile(const std::string& file, const std::string& section, const std::string& key) const {
    auto f = profiles.find(Lower(file.c_str()));
    std::string value;
    if (f == profiles.end() || !ProfileTextFindValue(f->second, section.c_str(), key.c_str(), &value))
        return "(missing)";
    return value;
}

int FakePlatform::OpenHandles() const {
    // A started process counts twice, once for its own handle and once for its thread.
    return int(files.size() + listings.size() + processHandles.size());
}

void FakePlatform::NotePath(const char* operation, const char* path) {
    calls.push_back(std::string(operation) + " " + path);
    // The platform's usual limit is 260 characters with the NUL. Longer paths are only noted and
    // the operation goes on, so a test has to look at overlongPaths.
    if (std::strlen(path) > 259) overlongPaths.push_back(std::string(operation) + " " + path);
}

std::vector<std::string> FakePlatform::CallsOf(const std::string& operation) const {
    std::vector<std::string> result;
    for (const std::string& call : calls)
        if (call.compare(0, operation.size() + 1, operation + " ") == 0)
            result.push_back(call.substr(operation.size() + 1));
    return result;
}

void FakeDialog::Click(int id) {
    FakeControl& control = fake_.controls[id];
    // A disabled control does not react: no state changes and no command is sent.
    if (!control.enabled) return;
    const uint32_t kind = fake_.controlStyles[id];
    // The state changes before the command goes out, so the procedure already reads the new one,
    // as with the platform's automatic buttons.
    if (kind == kButtonAutoCheckBox) control.check = !control.check;
    if (kind == kButtonAutoRadio)  // the template's one group
        for (auto& [other, style] : fake_.controlStyles)
            if (style == kButtonAutoRadio) fake_.controls[other].check = other == id;
    Send(DIALOG_COMMAND, uintptr_t(id), 0);
}

void FakeDialog::Type(int id, const std::string& text) {
    // Sends no message and leaves no entry in controlWrites; the procedure sees the text when it
    // next reads the control.
    fake_.controls[id].text = text;
}

// Through the table as it stands: the file's first half stays.
void CutToHalf(const char* path) {
    std::string data;
    FileHandle file = g_platform.openFile(path, FILE_OPEN_READ);
    if (file == nullptr) return;
    char block[4096];
    uint32_t got = 0;
    while (g_platform.readFile(file, block, sizeof block, &got) && got > 0) data.append(block, got);
    // The fake refuses a second open while a handle is left, so the close has to come first.
    g_platform.closeFile(file);
    file = g_platform.openFile(path, FILE_CREATE_WRITE);
    if (file == nullptr) return;
    uint32_t written = 0;
    // The division rounds down: of 5 bytes, 2 stay.
    g_platform.writeFile(file, data.data(), uint32_t(data.size() / 2), &written);
    g_platform.closeFile(file);
}
