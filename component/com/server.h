// imageprocess.dll: module-wide state of the COM in-process server around the appender.
#pragma once

#include <windows.h>

// {36908740-0E5C-4476-A6AE-02550133BBC3}
static const CLSID CLSID_ImageProcess = {0x36908740, 0x0E5C, 0x4476, {0xA6, 0xAE, 0x02, 0x55, 0x01, 0x33, 0xBB, 0xC3}};
#define IMAGEPROCESS_CLSID_TEXT L"{36908740-0E5C-4476-A6AE-02550133BBC3}"
#define IMAGEPROCESS_PROGID L"ACLib.ImageProcess"

extern HINSTANCE g_serverModule;
// Live objects and factory locks: the DLL may unload only when both are zero.
extern LONG g_serverObjects;
extern LONG g_serverLocks;

// Creates an ImageProcess object and asks it for `iid`.
HRESULT CreateImageProcess(REFIID iid, void** out);
