// The plug-in's two module-level records: the options and the batch in progress.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr uint32_t kPathSize = 260;  // 259 characters and the NUL
constexpr uint32_t kMessageSize = 1024;
constexpr uint32_t kLineBufferSize = 2100;

// The image numbering modes that resetType holds. The setup dialog stores one
// of the three; a batch numbers any other value as continuous.
enum NumberingMode : int32_t {
    NUMBERING_FROM_ZERO = 0,   // every batch starts at image number 0
    NUMBERING_FROM_ONE = 1,    // every batch starts at 1
    NUMBERING_CONTINUOUS = 2,  // a batch starts at nextImageNumber
};

struct PluginOptionsRecord {
    int32_t docIndexEnabled;
    int32_t imgIndexEnabled;
    int32_t resetType;  // a NumberingMode, or any other value (numbered as continuous)
    uint32_t nextImageNumber;
};

enum BatchState { BATCH_IDLE = 0, BATCH_OPEN = 1, BATCH_ABORTED = 2 };

struct BatchContextRecord {
    BatchState state;
    char outputRoot[kPathSize];
    char batchName[kPathSize];
    char batchFolder[kPathSize];
    char settingsPath[kPathSize];
    char indexPath[kPathSize];
    char imagesPath[kPathSize];
    FileHandle indexFile;
    FileHandle imagesFile;
    uint32_t imageNumber;
    uint32_t docNumber;
    uint32_t docFirstImage;
    int32_t exportNumber;
    int folderCreated;  // this batch's StartBtc created batchFolder and no EndBtc has followed
};

extern PluginOptionsRecord PluginOptions;
extern BatchContextRecord BatchContext;

// The line buffer shared by the INDEX.DAT and IMAGES.DAT lines.
extern char lineBuffer[kLineBufferSize];

// The image number that a batch starts from under the numbering options: 0, 1,
// or the stored next number (continuous).
uint32_t FirstImageNumber();

// Back to the state of a freshly loaded library (tests and the host stand-in).
void ResetModuleState();
