// The posix backend's table: portable stand-ins for every platform operation.
#include "posix_internal.h"

const PlatformOps kDefaultPlatform = {
    PosixGetProfileString,
    PosixWriteProfileString,
    PosixFormatMessage,
    PosixMessageBox,
    PosixOpenFile,
    PosixReadFile,
    PosixWriteFile,
    PosixSeekFile,
    PosixCloseFile,
    PosixCopyFileNoOverwrite,
    PosixDeleteFile,
    PosixCreateFolder,
    PosixRemoveFolder,
    PosixFindFirst,
    PosixFindNext,
    PosixFindClose,
    PosixCreateProcess,
    PosixWaitProcess,
    PosixGetExitCode,
    PosixCloseHandle,
    PosixAddListBoxLine,
    PosixComInitialize,
    PosixComUninitialize,
    PosixCreateImageProcess,
    PosixCallImageProcess,
    PosixReleaseImageProcess,
    PosixRunDialog,
    PosixEndDialog,
    PosixSetCheck,
    PosixGetCheck,
    PosixSetItemUnsigned,
    PosixGetItemUnsigned,
    PosixSetItemText,
    PosixGetItemText,
    PosixEnableItem,
    PosixGetOpenFileName,
};

PlatformOps g_platform = kDefaultPlatform;

void* moduleInstance = nullptr;

namespace {
int openHandles = 0;
}

void PosixHandleOpened() { ++openHandles; }
void PosixHandleClosed() { --openHandles; }
int PosixOpenHandleCount() { return openHandles; }

std::string PosixMapPath(const char* path) {
    std::string mapped = path ? path : "";
    for (char& c : mapped)
        if (c == '\\') c = '/';
    return mapped;
}
