// Our names for the Win32 values that cross the table, each checked against
// the platform's headers: a value written down wrong fails the build.
#include <windows.h>
#include <commdlg.h>

#include "platform/win32_values.h"

static_assert(kBoxOk == MB_OK && kBoxRetryCancel == MB_RETRYCANCEL && kBoxButtons == MB_TYPEMASK &&
                  kBoxIconInformation == MB_ICONINFORMATION,
              "message box styles");
static_assert(kAnswerOk == IDOK && kAnswerCancel == IDCANCEL && kAnswerRetry == IDRETRY, "answers");
static_assert(kDetachedProcess == DETACHED_PROCESS && kStillActive == STILL_ACTIVE, "processes");
static_assert(kOpenFileCreatePrompt == OFN_CREATEPROMPT, "open-file flags");
static_assert(kStyleDisabled == WS_DISABLED && kButtonKind == BS_TYPEMASK && kButtonAutoCheckBox == BS_AUTOCHECKBOX &&
                  kButtonAutoRadio == BS_AUTORADIOBUTTON,
              "control styles");
static_assert(kResultOk == S_OK && kResultPointer == E_POINTER && kResultFailure == E_FAIL &&
                  kResultInvalidArgument == E_INVALIDARG,
              "COM results");
