// The backend cases of the settings table (backend_cases.cpp).
#pragma once

// Prints one line per case; 0 when every case could be run. `recording`
// (native only): over the unit tests' recording platform.
int RunBackendCases(const char* folder, bool recording);
