// The setup dialog's behaviour, over the platform's dialog-control operations.
#pragma once

#include <cstdint>

#include "config/setup_ids.h"
#include "platform/platform.h"


// The setup dialog's template: its resource name and its controls.
extern const DialogTemplate kSetupTemplate;

// The dialog procedure: TRUE for DIALOG_INIT and every DIALOG_COMMAND, FALSE otherwise.
// For DIALOG_INIT, lParam is the AppSetupRec.
intptr_t SetupDialogProcedure(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Runs the dialog for a valid record; returns its end value (1, 2 or the platform's -1).
intptr_t RunSetupDialog(const struct AppSetupRec* record);
