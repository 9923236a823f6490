// The setup dialog's behaviour, over the platform's dialog-control operations.
#pragma once

#include <cstdint>

#include "platform/platform.h"

enum {
    ID_DOC_INDEX = 1000,
    ID_IMG_INDEX = 1001,
    ID_RESET_0 = 1002,
    ID_RESET_1 = 1003,
    ID_CONTINUOUS = 1004,
    ID_NEXT_LABEL = 1005,
    ID_NEXT_NUMBER = 1006,
    ID_EXPORT_PATH = 1008,
    ID_BROWSE = 1010,
    ID_OK = 1,
    ID_CANCEL = 2,
};

// The dialog procedure: TRUE for DIALOG_INIT and every DIALOG_COMMAND, FALSE otherwise.
// For DIALOG_INIT, lParam is the AppSetupRec.
intptr_t SetupDialogProcedure(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Runs the dialog for a valid record; returns its end value (1, 2 or the platform's -1).
intptr_t RunSetupDialog(const struct AppSetupRec* record);
