// The win32 backend's operations, one file per concern; platform_table.cpp
// puts them into the one table.
#pragma once

#include "platform/platform.h"

namespace win32 {
// Profile files, formatting, message boxes, list box (win32_user.cpp).
uint32_t getProfileString(const char* section, const char* key, const char* defaultText, char* buffer, uint32_t size,
                          const char* file);
int writeProfileString(const char* section, const char* key, const char* value, const char* file);
// No size is passed, so the buffer must have room for 1,024 bytes.
int formatMessage(char* buffer1024, const char* format, va_list args);
// The box is owned by the calling thread's focus window, or by none when there is no focus.
int messageBox(const char* text, const char* caption, uint32_t style);
void addListBoxLine(WindowHandle listBox, const char* text);

// Files, folders, listings (win32_files.cpp).
FileHandle openFile(const char* path, FileMode mode);
// Success with a count of 0 means the end of the file.
int readFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got);
int writeFile(FileHandle file, const void* data, uint32_t size, uint32_t* written);
// The offset counts from the start of the file: 3,000,000,000 becomes a negative LONG, but the
// zero high half makes it read as unsigned again.
int seekFile(FileHandle file, uint32_t offset);
int closeFile(FileHandle file);
int copyFileNoOverwrite(const char* source, const char* destination);
int deleteFile(const char* path);
int createFolder(const char* path);
int removeFolder(const char* path);
FindHandle findFirst(const char* pattern, FindEntry* entry);
int findNext(FindHandle find, FindEntry* entry);
int findClose(FindHandle find);

// Processes (win32_process.cpp).
int createProcess(char* commandLine, uint32_t flags, ProcessInfo* info);
int waitProcess(void* process);
// A program still running also succeeds, giving kStillActive, so wait for it first.
int getExitCode(void* process, uint32_t* code);
int closeHandle(void* handle);

// COM and the image-processing component (win32_component.cpp).
int comInitialize();
// Call once for each comInitialize that returned 1, and not after a 0.
void comUninitialize();
ComObject createImageProcess();
// The result place is read as well as written: its value goes into the component and is replaced
// even when the call fails.
int32_t callImageProcess(ComObject object, ImageOperation operation, const char* documentPath, const char* pagePath,
                         int32_t* resultValue);
// The object must not be null; release it before comUninitialize.
void releaseImageProcess(ComObject object);

// The setup dialog and its controls (win32_dialog.cpp).
intptr_t runDialog(void* module, const DialogTemplate* dialog, WindowHandle owner, DialogProcedure procedure, intptr_t parameter);
void endDialog(DialogHandle dialog, intptr_t value);
void setCheck(DialogHandle dialog, int id, int state);
int getCheck(DialogHandle dialog, int id);
void setItemUnsigned(DialogHandle dialog, int id, uint32_t value);
// A field that holds no valid number also gives 0; only translated tells the two apart.
uint32_t getItemUnsigned(DialogHandle dialog, int id, int* translated);
void setItemText(DialogHandle dialog, int id, const char* text);
uint32_t getItemText(DialogHandle dialog, int id, char* buffer, uint32_t size);
void enableItem(DialogHandle dialog, int id, int enable);
int getOpenFileName(OpenFileRequest* request);
}  // namespace win32
