// The live platform table of the win32 build: every entry is the real call.
#include "win32_ops.h"

// Entries are matched to the members of PlatformOps by position. Neighbours of the same type, such
// as createFolder and removeFolder, could be swapped without a compile error, so the order here
// must follow the declaration.
const PlatformOps kDefaultPlatform = {
    win32::getProfileString,
    win32::writeProfileString,
    win32::formatMessage,
    win32::messageBox,
    win32::openFile,
    win32::readFile,
    win32::writeFile,
    win32::seekFile,
    win32::closeFile,
    win32::copyFileNoOverwrite,
    win32::deleteFile,
    win32::createFolder,
    win32::removeFolder,
    win32::findFirst,
    win32::findNext,
    win32::findClose,
    win32::createProcess,
    win32::waitProcess,
    win32::getExitCode,
    win32::closeHandle,
    win32::addListBoxLine,
    win32::comInitialize,
    win32::comUninitialize,
    win32::createImageProcess,
    win32::callImageProcess,
    win32::releaseImageProcess,
    win32::runDialog,
    win32::endDialog,
    win32::setCheck,
    win32::getCheck,
    win32::setItemUnsigned,
    win32::getItemUnsigned,
    win32::setItemText,
    win32::getItemText,
    win32::enableItem,
    win32::getOpenFileName,
};

// A separate, writable copy: replacing an entry here redirects later calls made through it, while
// kDefaultPlatform keeps the real ones.
PlatformOps g_platform = kDefaultPlatform;

void* moduleInstance = nullptr;
