// The setup dialog's controls in template order, once for both builds: text,
// id, class atom (0x0080 button, 0x0081 edit, 0x0082 static), style, x, y,
// width, height. setup.rc makes the resource of it, and the setup dialog hands
// it to the platform, whose portable backend models the controls from it.
// Every style is a number, so that the resource compiler adds no bit of its own.
#pragma once

#include "config/setup_ids.h"

#define SETUP_CONTROLS(X) \
    X("Produce document index file", ID_DOC_INDEX, 0x0080, 0x58030003, 12, 5, 105, 10) \
    X("Produce image index file", ID_IMG_INDEX, 0x0080, 0x58010003, 12, 20, 93, 10) \
    X("Image numbering starts from", ID_NONE, 0x0082, 0x50020000, 12, 36, 89, 8) \
    X("0", ID_RESET_0, 0x0080, 0x50020009, 11, 50, 20, 10) \
    X("1", ID_RESET_1, 0x0080, 0x50000009, 11, 63, 20, 10) \
    X("Continuous", ID_CONTINUOUS, 0x0080, 0x50000009, 11, 76, 51, 10) \
    X("Next image number", ID_NEXT_LABEL, 0x0082, 0x50020000, 11, 90, 62, 8) \
    X("", ID_NEXT_NUMBER, 0x0081, 0x50832080, 79, 88, 53, 12) \
    X("OK", ID_OK, 0x0080, 0x50010001, 177, 13, 50, 14) \
    X("Cancel", ID_CANCEL, 0x0080, 0x50010000, 177, 32, 50, 14) \
    X("", ID_NONE, 0x0080, 0x50000007, 0, 105, 270, 100) \
    X("", ID_EXPORT_PATH, 0x0081, 0x50810080, 2, 135, 241, 13) \
    X("Application d'export vers HF", ID_NONE, 0x0082, 0x50020202, 2, 123, 89, 8) \
    X("...", ID_BROWSE, 0x0080, 0x50010000, 243, 134, 21, 13)
