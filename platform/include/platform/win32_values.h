// The Win32 values that cross the table of operations, named once for the
// logic, both backends and the unit tests' recording platform. Only the
// values are ours to write down; the win32 backend checks each against the
// platform's own headers (platform/win32/values_check.cpp).
#pragma once

#include <cstdint>

// Message box styles: the buttons in the low four bits, then the icon.
constexpr uint32_t kBoxOk = 0x00000000;               // MB_OK
constexpr uint32_t kBoxRetryCancel = 0x00000005;      // MB_RETRYCANCEL
constexpr uint32_t kBoxButtons = 0x0000000F;          // MB_TYPEMASK
constexpr uint32_t kBoxIconInformation = 0x00000040;  // MB_ICONINFORMATION

// A message box's answer, and a dialog's end value.
constexpr int kAnswerOk = 1;      // IDOK
constexpr int kAnswerCancel = 2;  // IDCANCEL
constexpr int kAnswerRetry = 4;   // IDRETRY

// Processes: the creation flag of a program started without a console, and
// the exit code of one that still runs.
constexpr uint32_t kDetachedProcess = 0x00000008;  // DETACHED_PROCESS
constexpr uint32_t kStillActive = 259;             // STILL_ACTIVE

// The open-file request's flags.
constexpr uint32_t kOpenFileCreatePrompt = 0x00002000;  // OFN_CREATEPROMPT

// Control styles in a dialog template.
constexpr uint32_t kStyleDisabled = 0x08000000;  // WS_DISABLED
constexpr uint32_t kButtonKind = 0x0000000F;     // BS_TYPEMASK
constexpr uint32_t kButtonAutoCheckBox = 3;      // BS_AUTOCHECKBOX
constexpr uint32_t kButtonAutoRadio = 9;         // BS_AUTORADIOBUTTON

// COM results (HRESULT): negative is failure.
constexpr int32_t kResultOk = 0;                                 // S_OK
constexpr int32_t kResultPointer = int32_t(0x80004003);          // E_POINTER
constexpr int32_t kResultFailure = int32_t(0x80004005);          // E_FAIL
constexpr int32_t kResultInvalidArgument = int32_t(0x80070057);  // E_INVALIDARG
