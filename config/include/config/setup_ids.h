// The setup dialog's control ids: the one list that the dialog resource, the
// dialog's logic, capture-host and the template check all read. Plain
// definitions, so that the resource compiler and a script can read them too.
#pragma once

#define ID_OK 1
#define ID_CANCEL 2
#define ID_DOC_INDEX 1000
#define ID_IMG_INDEX 1001
#define ID_RESET_0 1002
#define ID_RESET_1 1003
#define ID_CONTINUOUS 1004
#define ID_NEXT_LABEL 1005
#define ID_NEXT_NUMBER 1006
#define ID_EXPORT_PATH 1008
#define ID_BROWSE 1010
#define ID_NONE -1
