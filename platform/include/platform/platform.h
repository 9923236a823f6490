// The one table of platform operations. All logic above platform/ reaches the
// operating system only through `g_platform`; each backend (win32/, posix/)
// fills it. Tests may replace single entries (fault injection).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/win32_values.h"

typedef void* FileHandle;  // nullptr = none
typedef void* FindHandle;  // nullptr = the listing could not be started
typedef void* WindowHandle;
typedef void* DialogHandle;
typedef void* ComObject;  // an IImageProcess instance; nullptr = none

enum FileMode {
    FILE_CREATE_WRITE = 0,  // create or replace, write access, no sharing, normal attributes
    FILE_OPEN_READ = 1,     // existing file, read access, others may read
};

// What is at a path, by its attributes (pathKind).
enum PathKind {
    PATH_NONE = 0,     // nothing of that name: neither it nor its folder is there
    PATH_FILE = 1,     // a file
    PATH_FOLDER = 2,   // a folder, or a folder link
    PATH_UNKNOWN = 3,  // the platform could not tell (access denied, a name it cannot look up)
};

struct FindEntry {
    char name[260];      // entry name, no folder part
    int isFolder;        // folder attribute
    int isReparsePoint;  // symbolic link or junction: never descended into
};

struct ProcessInfo {
    void* process;
    void* thread;
};

// What replaceProfileString made of a write.
enum ProfileReplacement {
    PROFILE_NOT_WRITTEN = 0,  // the new file could not be written; the file is as it was
    PROFILE_REPLACED = 1,     // the file is the new one (or was left, having nothing to change)
    PROFILE_IN_PLACE = 2,     // the file cannot be replaced here: the platform's writer must do it
};

// Which of the component's two operations is called. Not their places in the
// interface's table of functions: those are the backend's business.
enum ImageOperation {
    IMAGE_START = 1,   // StartMultiTiff
    IMAGE_APPEND = 2,  // AppendMultiTiff
};

// Which file an open file is, whatever path named it: two handles of one file give
// the same identity (the volume serial number and file index on Windows, the device
// and inode natively).
struct FileIdentity {
    uint64_t volume;
    uint64_t index;
};

// The portable form of the ANSI open-file request.
struct OpenFileRequest {
    uint32_t structSize;  // 76
    WindowHandle owner;
    const char* filter;  // pairs of NUL-terminated texts, ended by an empty one
    uint32_t filterIndex;
    char* file;  // in: initial name; out: the chosen full path
    uint32_t fileSize;
    char* fileTitle;
    uint32_t fileTitleSize;
    const char* initialFolder;
    const char* title;
    uint32_t flags;
};

// A dialog template as the logic describes it: the name of its resource in the
// module, which the win32 backend loads, and its controls in template order,
// from which the portable backend builds its model. `atom` is the control's
// predefined class (CONTROL_BUTTON, CONTROL_EDIT, CONTROL_STATIC); a control
// without an id has -1.
enum { CONTROL_BUTTON = 0x0080, CONTROL_EDIT = 0x0081, CONTROL_STATIC = 0x0082 };
struct DialogControl {
    const char* text;
    int id;
    uint16_t atom;
    uint32_t style;
};
struct DialogTemplate {
    const char* name;
    const DialogControl* controls;
    uint32_t count;
};

typedef intptr_t (*DialogProcedure)(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

enum { DIALOG_INIT = 0x0110, DIALOG_COMMAND = 0x0111 };  // WM_INITDIALOG, WM_COMMAND

// Whether an operation gives a resource back: a failed release still releases,
// as a failed CloseHandle does (fault injection calls through, then fails).
enum PlatformOperationKind { OPERATION_USES = 0, OPERATION_RELEASES = 1 };

// What an operation gives when it fails, in the list below: a void one gives nothing.
#define PLATFORM_NO_VALUE

// Every platform operation, once: X(result, name, (parameters), kind, failure),
// `failure` being what the operation gives when it fails. The
// table, each backend's declarations and table, the recording fake and the
// fault-injection list are all made from this list. To add an operation, add
// a line here and one function of that name to each backend (win32::name,
// posix::name) and to the fake (tests/unit/fake_platform.cpp).
#define PLATFORM_OPERATIONS(X) \
    /* Profile files, with the platform's rules. getProfileString returns the number of characters        */ \
    /* delivered, never more than size - 1, buffer NUL-ended.                                              */ \
    X(uint32_t, getProfileString, \
      (const char* section, const char* key, const char* defaultText, char* buffer, uint32_t size, const char* file), \
      OPERATION_USES, 0) \
    X(int, writeProfileString, (const char* section, const char* key, const char* value, const char* file), \
      OPERATION_USES, 0) \
    /* writeProfileString made by replacing the file whole, so that a kill or a full disk leaves the old  */ \
    /* file or the new one: the text that the platform's writer would leave (rules/profile_text.h) goes   */ \
    /* to a new file beside it, flushed, which then takes its place with its attributes and security.     */ \
    /* PROFILE_REPLACED also when there is nothing to change; PROFILE_NOT_WRITTEN when the new file could */ \
    /* not be written (a full disk): the file is as it was. PROFILE_IN_PLACE when the file cannot be      */ \
    /* replaced (held open without delete sharing, not read whole, no new file beside it; a removal       */ \
    /* from a missing file): the caller writes it with writeProfileString. A missing file is made whole   */ \
    /* beside its name, then given it. Nothing is left beside the file.                                   */ \
    X(ProfileReplacement, replaceProfileString, \
      (const char* section, const char* key, const char* value, const char* file), OPERATION_USES, \
      PROFILE_NOT_WRITTEN) \
    /* The platform's wvsprintf into a 1,024-byte buffer (cut at 1,023 characters).                        */ \
    X(int, formatMessage, (char* buffer1024, const char* format, va_list args), OPERATION_USES, 0) \
    /* A modal message box owned by the focus window of the calling thread.                                */ \
    X(int, messageBox, (const char* text, const char* caption, uint32_t style), OPERATION_USES, 0) \
    /* Files. Results: 1 success, 0 failure. seekFile counts from the start of the file. A failed         */ \
    /* writeFile may have written part of its bytes (a full disk), *written telling how many; a failed    */ \
    /* readFile may have filled part of the buffer. A file or folder that another program holds open     */ \
    /* without sharing cannot be opened, deleted, removed or listed.                                     */ \
    X(FileHandle, openFile, (const char* path, FileMode mode), OPERATION_USES, nullptr) \
    X(int, readFile, (FileHandle file, void* buffer, uint32_t size, uint32_t* got), OPERATION_USES, 0) \
    X(int, writeFile, (FileHandle file, const void* data, uint32_t size, uint32_t* written), OPERATION_USES, 0) \
    X(int, seekFile, (FileHandle file, uint32_t offset), OPERATION_USES, 0) \
    /* fileSize gives an open file's size in bytes; truncateFile cuts a file open for writing back to     */ \
    /* `size` bytes and leaves its position there, so that the next write follows them.                  */ \
    X(int, fileSize, (FileHandle file, uint32_t * size), OPERATION_USES, 0) \
    X(int, truncateFile, (FileHandle file, uint32_t size), OPERATION_USES, 0) \
    /* fileIdentity tells which file an open file is (FileIdentity).                                      */ \
    X(int, fileIdentity, (FileHandle file, FileIdentity * identity), OPERATION_USES, 0) \
    X(int, closeFile, (FileHandle file), OPERATION_RELEASES, 0) \
    /* copyFileNoOverwrite fails when the destination exists; a failed copy leaves no destination of    */ \
    /* its own (but a cut copy that another program opened at once and holds: it stays), and a copy that */ \
    /* succeeds is whole and writable.                                                                   */ \
    X(int, copyFileNoOverwrite, (const char* source, const char* destination), OPERATION_USES, 0) \
    X(int, deleteFile, (const char* path), OPERATION_USES, 0) \
    /* Folders and listings. createFolder makes one level; removeFolder removes an empty folder, or a      */ \
    /* folder link itself.                                                                                 */ \
    X(int, createFolder, (const char* path), OPERATION_USES, 0) \
    X(int, removeFolder, (const char* path), OPERATION_USES, 0) \
    X(FindHandle, findFirst, (const char* pattern, FindEntry* entry), OPERATION_USES, nullptr) \
    /* pathKind reads a path's attributes without opening it: a folder that another program holds open  */ \
    /* without sharing cannot be listed, but is still there.                                             */ \
    X(PathKind, pathKind, (const char* path), OPERATION_USES, PATH_UNKNOWN) \
    X(int, findNext, (FindHandle find, FindEntry * entry), OPERATION_USES, 0) \
    X(int, findClose, (FindHandle find), OPERATION_RELEASES, 0) \
    /* Processes. createProcess takes a writable command line (the program is its first quoted token)      */ \
    /* and the creation flags; waitProcess waits without a time limit.                                     */ \
    X(int, createProcess, (char* commandLine, uint32_t flags, ProcessInfo* info), OPERATION_USES, 0) \
    X(int, waitProcess, (void* process), OPERATION_USES, 0) \
    X(int, getExitCode, (void* process, uint32_t* code), OPERATION_USES, 0) \
    X(int, closeHandle, (void* handle), OPERATION_RELEASES, 0) \
    /* The host's list box (LB_ADDSTRING).                                                                 */ \
    X(void, addListBoxLine, (WindowHandle listBox, const char* text), OPERATION_USES, PLATFORM_NO_VALUE) \
    /* The image-processing component. comInitialize returns 1 when the initialisation succeeded and must  */ \
    /* be undone by comUninitialize. createImageProcess looks the ProgID up and creates the object in     */ \
    /* process (nullptr on failure). callImageProcess returns an HRESULT (negative = failure) and puts the */ \
    /* operation's value in *resultValue.                                                                  */ \
    X(int, comInitialize, (), OPERATION_USES, 0) \
    X(void, comUninitialize, (), OPERATION_RELEASES, PLATFORM_NO_VALUE) \
    X(ComObject, createImageProcess, (), OPERATION_USES, nullptr) \
    X(int32_t, callImageProcess, \
      (ComObject object, ImageOperation operation, const char* documentPath, const char* pagePath, \
       int32_t* resultValue), \
      OPERATION_USES, kResultFailure) \
    X(void, releaseImageProcess, (ComObject object), OPERATION_RELEASES, PLATFORM_NO_VALUE) \
    /* The setup dialog: runDialog runs the modal dialog from `dialog` (its resource in `module`, or its   */ \
    /* controls), calling `procedure` for its messages; returns the end value or -1. getOpenFileName       */ \
    /* gives 1 when a file was chosen.                                                                     */ \
    X(intptr_t, runDialog, \
      (void* module, const DialogTemplate* dialog, WindowHandle owner, DialogProcedure procedure, intptr_t parameter), \
      OPERATION_USES, -1) \
    X(void, endDialog, (DialogHandle dialog, intptr_t value), OPERATION_RELEASES, PLATFORM_NO_VALUE) \
    X(void, setCheck, (DialogHandle dialog, int id, int state), OPERATION_USES, PLATFORM_NO_VALUE) \
    X(int, getCheck, (DialogHandle dialog, int id), OPERATION_USES, 0) \
    X(void, setItemUnsigned, (DialogHandle dialog, int id, uint32_t value), OPERATION_USES, PLATFORM_NO_VALUE) \
    X(uint32_t, getItemUnsigned, (DialogHandle dialog, int id, int* translated), OPERATION_USES, 0) \
    X(void, setItemText, (DialogHandle dialog, int id, const char* text), OPERATION_USES, PLATFORM_NO_VALUE) \
    X(uint32_t, getItemText, (DialogHandle dialog, int id, char* buffer, uint32_t size), OPERATION_USES, 0) \
    X(void, enableItem, (DialogHandle dialog, int id, int enable), OPERATION_USES, PLATFORM_NO_VALUE) \
    X(int, getOpenFileName, (OpenFileRequest * request), OPERATION_USES, 0) \
    /* 1 when `byte` begins a double-byte character in the system's ANSI code page.                        */ \
    X(int, isLeadByte, (unsigned char byte), OPERATION_USES, 0)

#define PLATFORM_TABLE_ENTRY(result, name, parameters, kind, failure) result(*name) parameters;
struct PlatformOps {
    PLATFORM_OPERATIONS(PLATFORM_TABLE_ENTRY)
};
#undef PLATFORM_TABLE_ENTRY

// Declares one function per operation, for a backend inside its namespace. Each
// definition names its operation qualified (posix::openFile), so one with other
// types than the table's does not compile, and a missing one fails the link.
#define PLATFORM_DECLARE_OPERATION(result, name, parameters, kind, failure) result name parameters;

// The number of operations, and each one's name (for messages), in table order.
#define PLATFORM_OPERATION_NAME(result, name, parameters, kind, failure) #name,
constexpr const char* kPlatformOperationNames[] = {PLATFORM_OPERATIONS(PLATFORM_OPERATION_NAME)};
#undef PLATFORM_OPERATION_NAME
constexpr size_t kPlatformOperationCount = sizeof kPlatformOperationNames / sizeof kPlatformOperationNames[0];
static_assert(sizeof(PlatformOps) == kPlatformOperationCount * sizeof(void*), "one table entry per operation");

// The live table. Each backend provides kDefaultPlatform and initialises g_platform from it.
extern PlatformOps g_platform;
extern const PlatformOps kDefaultPlatform;

// The module instance, stored by the library entry routine (win32) and used to
// find the dialog template.
extern void* moduleInstance;
