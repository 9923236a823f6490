#pragma once

#include <cstdint>

// Starts "program" "argument", waits without limit, returns the exit code, or -1
// when the process cannot be created or its exit code cannot be read.
int32_t LaunchProgram(const char* programPath, const char* argumentText);
