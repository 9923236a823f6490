// The one table of platform operations. All logic above platform/ reaches the
// operating system only through `g_platform`; each backend (win32/, posix/)
// fills it. Tests may replace single entries (fault injection).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

typedef void* FileHandle;     // nullptr = none
typedef void* FindHandle;     // nullptr = the listing could not be started
typedef void* WindowHandle;
typedef void* DialogHandle;
typedef void* ComObject;      // an IImageProcess instance; nullptr = none

enum FileMode {
    FILE_CREATE_WRITE = 0,  // create or replace, write access, no sharing, normal attributes
    FILE_OPEN_READ = 1,     // existing file, read access, others may read
};

struct FindEntry {
    char name[260];         // entry name, no folder part
    int isFolder;           // folder attribute
    int isReparsePoint;     // symbolic link or junction: never descended into
};

struct ProcessInfo {
    void* process;
    void* thread;
};

enum ImageOperation {
    IMAGE_APPEND = 8,       // AppendMultiTiff, table entry 8
    IMAGE_START = 9,        // StartMultiTiff, table entry 9
};

// The portable form of the ANSI open-file request.
struct OpenFileRequest {
    uint32_t structSize;    // 76
    WindowHandle owner;
    const char* filter;     // pairs of NUL-terminated texts, ended by an empty one
    uint32_t filterIndex;
    char* file;             // in: initial name; out: the chosen full path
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

struct PlatformOps {
    // Profile files, with the platform's rules. getProfileString returns the
    // number of characters delivered, never more than size - 1, buffer NUL-ended.
    uint32_t (*getProfileString)(const char* section, const char* key, const char* defaultText,
                                 char* buffer, uint32_t size, const char* file);
    int (*writeProfileString)(const char* section, const char* key, const char* value, const char* file);

    // The platform's wvsprintf into a 1,024-byte buffer (cut at 1,023 characters).
    int (*formatMessage)(char* buffer1024, const char* format, va_list args);

    // A modal message box owned by the focus window of the calling thread.
    int (*messageBox)(const char* text, const char* caption, uint32_t style);

    // Files. Results: 1 success, 0 failure.
    FileHandle (*openFile)(const char* path, FileMode mode);
    int (*readFile)(FileHandle file, void* buffer, uint32_t size, uint32_t* got);
    int (*writeFile)(FileHandle file, const void* data, uint32_t size, uint32_t* written);
    int (*seekFile)(FileHandle file, uint32_t offset);  // from the start of the file
    int (*closeFile)(FileHandle file);
    int (*copyFileNoOverwrite)(const char* source, const char* destination);
    int (*deleteFile)(const char* path);

    // Folders and listings.
    int (*createFolder)(const char* path);  // one level
    int (*removeFolder)(const char* path);  // an empty folder, or a folder link itself
    FindHandle (*findFirst)(const char* pattern, FindEntry* entry);
    int (*findNext)(FindHandle find, FindEntry* entry);
    int (*findClose)(FindHandle find);

    // Processes. createProcess takes a writable command line (the program is its
    // first quoted token) and the creation flags.
    int (*createProcess)(char* commandLine, uint32_t flags, ProcessInfo* info);
    int (*waitProcess)(void* process);  // no time limit
    int (*getExitCode)(void* process, uint32_t* code);
    int (*closeHandle)(void* handle);

    // The host's list box (LB_ADDSTRING).
    void (*addListBoxLine)(WindowHandle listBox, const char* text);

    // The image-processing component. comInitialize returns 1 when the
    // initialisation succeeded and must be undone by comUninitialize.
    int (*comInitialize)();
    void (*comUninitialize)();
    ComObject (*createImageProcess)();  // ProgID lookup and in-process creation; nullptr on failure
    // Returns an HRESULT (negative = failure); *resultValue receives the operation's value.
    int32_t (*callImageProcess)(ComObject object, ImageOperation operation, const char* documentPath,
                                const char* pagePath, int32_t* resultValue);
    void (*releaseImageProcess)(ComObject object);

    // The setup dialog: runDialog runs the modal dialog from `dialog` (its
    // resource in `module`, or its controls), calling `procedure` for its
    // messages; returns the end value or -1.
    intptr_t (*runDialog)(void* module, const DialogTemplate* dialog, WindowHandle owner, DialogProcedure procedure,
                          intptr_t parameter);
    void (*endDialog)(DialogHandle dialog, intptr_t value);
    void (*setCheck)(DialogHandle dialog, int id, int state);
    int (*getCheck)(DialogHandle dialog, int id);
    void (*setItemUnsigned)(DialogHandle dialog, int id, uint32_t value);
    uint32_t (*getItemUnsigned)(DialogHandle dialog, int id, int* translated);
    void (*setItemText)(DialogHandle dialog, int id, const char* text);
    uint32_t (*getItemText)(DialogHandle dialog, int id, char* buffer, uint32_t size);
    void (*enableItem)(DialogHandle dialog, int id, int enable);
    int (*getOpenFileName)(OpenFileRequest* request);  // 1 when a file was chosen
};

// The live table. Each backend provides kDefaultPlatform and initialises g_platform from it.
extern PlatformOps g_platform;
extern const PlatformOps kDefaultPlatform;

// The module instance, stored by the library entry routine (win32) and used to
// find the dialog template.
extern void* moduleInstance;
