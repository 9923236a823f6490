// What the script player needs from the way the plug-in is loaded and from the
// user interface it stands in for. host/native/ implements it over the posix
// backend's registration points; host/win32/ over LoadLibraryA and real windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PluginApi {
    int32_t(__attribute__((cdecl)) * version)();
    int32_t(__attribute__((cdecl)) * description)(char* buffer);
    int32_t(__attribute__((cdecl)) * label)(int32_t unused, char* buffer);
    int32_t(__attribute__((cdecl)) * mode)(int32_t mode, uint32_t structureFlags);
    int32_t(__attribute__((cdecl)) * appOpen)(const void* record);
    void(__attribute__((cdecl)) * appClose)();
    int32_t(__attribute__((cdecl)) * appSetup)(const void* record);
    void(__attribute__((cdecl)) * display)(const void* record);
    int32_t(__attribute__((cdecl)) * btcValidate)(const void* record);
    int32_t(__attribute__((cdecl)) * process)(uint32_t eventCode, const void* record);
};

// Loads the plug-in (win32: LoadLibraryA of `path`; native: the linked logic, path unused).
// Returns false with `error` set when it cannot be loaded or an entry point is missing.
bool HostLoadPlugin(const char* path, PluginApi* api, std::string* error);

// --com-apartment. win32: the thread enters a single-threaded apartment
// (CoInitializeEx, COINIT_APARTMENTTHREADED) before the first event, and leaves
// it at exit; leaving reports an apartment that the plug-in's own COM calls
// took down (one CoUninitialize more than they initialised). Native: no COM, both succeed and do nothing.
// Both return false with `error` set.
bool HostEnterApartment(std::string* error);
bool HostLeaveApartment(std::string* error);

// --code-page N. Native: the posix backend answers as a system whose ANSI code page is N
// (932, 936, 949 and 950 have double-byte characters). win32: the code page is the
// system's; false with `error` set when it is not N.
bool HostSetCodePage(uint32_t codePage, std::string* error);
// Whether `byte` begins a double-byte character in the code page that the plug-in sees.
bool HostIsLeadByte(unsigned char byte);

// Another program's open of the folder or file `path` without sharing (held true), or its
// end: win32, CreateFileA with FILE_FLAG_BACKUP_SEMANTICS and no sharing, kept until let go;
// native, the posix backend's stand-in. False when there is nothing there to hold or let go.
bool HostHold(const std::string& path, bool held);

// Called for every message box the plug-in shows; returns the button id to answer with.
typedef int (*HostBoxObserver)(const char* caption, const char* text, uint32_t style);
void HostSetBoxObserver(HostBoxObserver observer);

// The owner window to put in AppSetupRec, and a list box for DisplayRec.
void* HostOwnerWindow();
void* HostListBox();
// Lines added to the list box since the last call, in order (the list box is emptied).
std::vector<std::string> HostTakeListBoxLines();

// What the script does to the setup dialog while it is open. The actions are
// queued before OutputFormatAppSetup is called and performed in order once the
// dialog has initialised. A queued FILE_ANSWER/FILE_CANCEL answers the next
// open-file dialog. When the actions run out and the dialog is still open, it is
// cancelled with Escape and `HostDialogLeftOpen` reports true.
enum DialogActionKind {
    ACT_CLICK,         // BM_CLICK on control `id` (a disabled control ignores it)
    ACT_TYPE,          // replace the text of edit `id` with `text`
    ACT_ENTER,         // the Enter key: the default button
    ACT_ESCAPE,        // the Escape key: Cancel
    ACT_READ_CHECK,    // report the check state of `id`
    ACT_READ_ENABLED,  // report whether `id` is enabled
    ACT_READ_TEXT,     // report the text of `id`
    ACT_FILE_ANSWER,   // the next open-file dialog is answered with the path `text`
    ACT_FILE_CANCEL,   // the next open-file dialog is cancelled
};
struct DialogAction {
    DialogActionKind kind;
    int id;
    std::string text;
};
// Receives each read-back: the action, an integer value (check, enabled) and a text (edit).
// A backend may also report an open-file dialog that no queued FILE_ANSWER or
// FILE_CANCEL met (it cancels it) as the action ACT_FILE_CANCEL with value -1.
typedef void (*HostDialogReader)(const DialogAction& action, int value, const std::string& text);
void HostQueueDialogActions(const std::vector<DialogAction>& actions, HostDialogReader reader);
bool HostDialogLeftOpen();
// True when a FILE_ANSWER or FILE_CANCEL was queued but no open-file dialog took it.
bool HostFileAnswerLeft();

// Optional hooks, defined (null) by the script player. A backend calls
// g_hostDialogActionObserver, when set, just before it performs each queued
// dialog action (reads included), so that the transcript keeps the actions in
// order with the message boxes they cause.
typedef void (*HostDialogActionObserver)(const DialogAction& action);
extern HostDialogActionObserver g_hostDialogActionObserver;
// A backend that can make the image-processing component look unregistered sets
// this at load time (native: PosixSetComponentRegistered); null where it cannot.
extern void (*g_hostSetComponentRegistered)(int registered);
