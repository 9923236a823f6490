// Shared by the parts of the win32 host backend: the window watch (a CBT hook
// that sees every dialog-class window the plug-in or the platform opens) and
// the driver that performs the queued setup-dialog actions.
#pragma once

#include <windows.h>

namespace hostwin {

// Installs the watch on the calling thread, once.
void InstallWatch();

// The loaded plug-in: windows created from its module are its own dialogs.
void SetPluginModule(HMODULE module);
HMODULE PluginModule();

// Points g_hostSetComponentRegistered at the win32 switch, when the plug-in imports the ProgID lookup.
void InstallComponentSwitch(HMODULE plugin);

// Called by the watch.
void DriverSetupOpened(HWND dialog);
void DriverFileDialogOpened(HWND dialog);
bool DriverIsFileDialog(HWND window);
// The common dialog's own box (not the create question) was answered OK:
// the open-file dialog cannot end with a file and is cancelled.
void DriverFileDialogRefused(HWND dialog);
void DriverWindowDestroyed(HWND window);

}  // namespace hostwin
