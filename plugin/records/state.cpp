/*
 * Holds the options, batch and line buffer that the plug-in shares; being zero at load, they
 * number from 0 until options are set.
 */
#include "records/state.h"

#include <cstring>

PluginOptionsRecord PluginOptions;
BatchContextRecord BatchContext;
char lineBuffer[kLineBufferSize];

void ResetModuleState() {
    std::memset(&PluginOptions, 0, sizeof PluginOptions);
    std::memset(&BatchContext, 0, sizeof BatchContext);
}

uint32_t FirstImageNumber() {
    if (PluginOptions.resetType == NUMBERING_FROM_ZERO) return 0;
    if (PluginOptions.resetType == NUMBERING_FROM_ONE) return 1;
    return PluginOptions.nextImageNumber;
}
