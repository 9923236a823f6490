// Shared by the files of the posix backend; not seen above platform/.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// A Windows-style path as the OS takes it: every '\' becomes '/'.
std::string PosixMapPath(const char* path);

// Bookkeeping for PosixOpenHandleCount.
void PosixHandleOpened();
// Counts handles, not programs: a started program is counted twice, for its process and its
// thread, so both must be closed before the count returns to 0.
void PosixHandleClosed();

// The entries of the table, one file per concern.
uint32_t PosixGetProfileString(const char* section, const char* key, const char* defaultText, char* buffer,
                               uint32_t size, const char* file);
// Value NULL removes the key and key NULL the section; section NULL succeeds only when key and
// value are NULL too.
int PosixWriteProfileString(const char* section, const char* key, const char* value, const char* file);

FileHandle PosixOpenFile(const char* path, FileMode mode);
int PosixReadFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got);
int PosixWriteFile(FileHandle file, const void* data, uint32_t size, uint32_t* written);
int PosixSeekFile(FileHandle file, uint32_t offset);
int PosixCloseFile(FileHandle file);
int PosixCopyFileNoOverwrite(const char* source, const char* destination);
int PosixDeleteFile(const char* path);
int PosixCreateFolder(const char* path);
int PosixRemoveFolder(const char* path);

FindHandle PosixFindFirst(const char* pattern, FindEntry* entry);
int PosixFindNext(FindHandle find, FindEntry* entry);
int PosixFindClose(FindHandle find);

int PosixCreateProcess(char* commandLine, uint32_t flags, ProcessInfo* info);
// Blocks until the program ends; its status is kept, so the exit code can still be asked for
// afterwards.
int PosixWaitProcess(void* process);
// Does not wait. A running program gives result 1 with code 259, so the result alone does not mean
// that it has ended.
int PosixGetExitCode(void* process, uint32_t* code);
// Takes either handle of a ProcessInfo and frees it, so the handle must not be used again. A
// program still running is not stopped.
int PosixCloseHandle(void* handle);

// The buffer must have room for 1,024 bytes.
int PosixFormatMessage(char* buffer1024, const char* format, va_list args);
// Text comes before caption here, while a MessageBoxAnswerer takes the caption first.
int PosixMessageBox(const char* text, const char* caption, uint32_t style);
void PosixAddListBoxLine(WindowHandle listBox, const char* text);

int PosixComInitialize();
void PosixComUninitialize();
ComObject PosixCreateImageProcess();
int32_t PosixCallImageProcess(ComObject object, ImageOperation operation, const char* documentPath,
                              const char* pagePath, int32_t* resultValue);
void PosixReleaseImageProcess(ComObject object);

intptr_t PosixRunDialog(void* module, const DialogTemplate* dialogTemplate, WindowHandle owner, DialogProcedure procedure,
                        intptr_t parameter);
void PosixEndDialog(DialogHandle dialog, intptr_t value);
void PosixSetCheck(DialogHandle dialog, int id, int state);
int PosixGetCheck(DialogHandle dialog, int id);
void PosixSetItemUnsigned(DialogHandle dialog, int id, uint32_t value);
// A typed 0 and text that is no number both return 0; only `translated` tells them apart.
uint32_t PosixGetItemUnsigned(DialogHandle dialog, int id, int* translated);
void PosixSetItemText(DialogHandle dialog, int id, const char* text);
uint32_t PosixGetItemText(DialogHandle dialog, int id, char* buffer, uint32_t size);
void PosixEnableItem(DialogHandle dialog, int id, int enable);
int PosixGetOpenFileName(OpenFileRequest* request);
