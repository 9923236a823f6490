// The host process's own resource figures, for the resources command: what a
// long batch must not make grow. Each backend reports what its system can
// count, as `name=value` words; a name ending in `-kb` is memory in KiB, any
// other is a count of handles.
#pragma once

#include <string>

// False with `error` set when the figures cannot be read.
bool HostResourceFigures(std::string* figures, std::string* error);
