// What the posix backend needs from its host: whoever stands in for the user
// (the capture-host stand-in, a test) registers here.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Answers a message box: caption, text and style in, the button id out (kAnswerOk, kAnswerCancel,
// kAnswerRetry of platform/win32_values.h).
typedef int (*MessageBoxAnswerer)(const char* caption, const char* text, uint32_t style);
void PosixSetMessageBoxAnswerer(MessageBoxAnswerer answerer);

// Receives each list-box line.
typedef void (*ListBoxSink)(WindowHandle listBox, const char* text);
void PosixSetListBoxSink(ListBoxSink sink);

// Answers the open-file request: fill request->file and return 1, or return 0 (cancel).
typedef int (*OpenFileAnswerer)(OpenFileRequest* request);
void PosixSetOpenFileAnswerer(OpenFileAnswerer answerer);

// Acts as the user on an open dialog, after its initialisation, until it ends.
typedef void (*DialogDriver)(DialogHandle dialog);
void PosixSetDialogDriver(DialogDriver driver);

// What a user can do to the in-memory dialog model, and read back from it.
void PosixDialogClick(DialogHandle dialog,
                      int id);  // a button: moves the check of an automatic control, then the command
void PosixDialogType(DialogHandle dialog, int id, const char* text);  // replaces an edit's text (no command sent)
int PosixDialogIsEnabled(DialogHandle dialog, int id);                // a check is read with the table's getCheck
const char* PosixDialogGetText(DialogHandle dialog, int id);
int PosixDialogHasEnded(DialogHandle dialog);

// Makes the image-processing component look unregistered (createImageProcess fails).
void PosixSetComponentRegistered(int registered);

// The ANSI code page that the lead-byte test answers from: 1252 unless a test
// sets another (932, 936, 949 and 950 have double-byte characters).
void PosixSetCodePage(uint32_t codePage);

// Another program opens the folder `path` without sharing (held 1), or lets it go (0).
// While it is held the folder cannot be listed or removed, as with the platform's
// sharing violation; its attributes still show it. False when there is no such folder.
bool PosixHoldFolder(const char* path, int held);
// The same for the file `path`: while it is held it cannot be opened (a create leaves
// it as it was), copied, deleted or replaced.
bool PosixHoldFile(const char* path, int held);

// Files, listings and processes this backend has open: 0 when nothing leaks.
int PosixOpenHandleCount();

// The crash tests' crash point, from the environment (SALVENOR_CRASH_AT, SALVENOR_CRASH_LOG;
// platform/posix/crash_point.cpp): nothing changes when neither is set.
void PosixArmCrashPoint();

// What a kill in the middle of a transfer of `length` bytes at `offset` leaves of it: the OS
// moves a write page by page and a kill stops it only between two pages, so the whole 4 KiB
// pages of the file up to its middle are made, and none of a transfer within one page.
uint64_t PosixKilledPart(uint64_t offset, uint64_t length);
