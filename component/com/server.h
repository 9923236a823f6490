// imageprocess.dll: module-wide state of the COM in-process server around the appender.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

// {36908740-0E5C-4476-A6AE-02550133BBC3}
static const CLSID CLSID_ImageProcess = {0x36908740, 0x0E5C, 0x4476, {0xA6, 0xAE, 0x02, 0x55, 0x01, 0x33, 0xBB, 0xC3}};
#define IMAGEPROCESS_CLSID_TEXT L"{36908740-0E5C-4476-A6AE-02550133BBC3}"
#define IMAGEPROCESS_PROGID L"ACLib.ImageProcess"

// The type library embedded as resource TYPELIB 1 (imageprocess.idl), version 1.0.
// {759EB20A-753D-4C7D-BD5B-318E191BD2EE}
static const GUID LIBID_ImageProcessLib = {
    0x759EB20A, 0x753D, 0x4C7D, {0xBD, 0x5B, 0x31, 0x8E, 0x19, 0x1B, 0xD2, 0xEE}};
#define IMAGEPROCESS_LIBID_TEXT L"{759EB20A-753D-4C7D-BD5B-318E191BD2EE}"
constexpr WORD kTypeLibMajor = 1;
constexpr WORD kTypeLibMinor = 0;

extern HINSTANCE g_serverModule;
// Live objects and factory locks: the DLL may unload only when both are zero.
extern LONG g_serverObjects;
extern LONG g_serverLocks;

// The full path of this DLL, however long; an HRESULT of the failure otherwise.
HRESULT ServerModulePath(std::wstring& path);

// The type information of IImageProcess from this DLL's own type library (a new reference).
HRESULT LoadImageProcessTypeInfo(ITypeInfo** info);

// Creates an ImageProcess object and asks it for `iid`.
HRESULT CreateImageProcess(REFIID iid, void** out);
