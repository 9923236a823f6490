#include "records/state.h"

#include <cstring>

PluginOptionsRecord PluginOptions;
BatchContextRecord BatchContext;
char lineBuffer[kLineBufferSize];

void ResetModuleState() {
    std::memset(&PluginOptions, 0, sizeof PluginOptions);
    std::memset(&BatchContext, 0, sizeof BatchContext);
}
