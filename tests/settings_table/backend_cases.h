// The backend cases of the settings table (backend_cases.cpp).
#pragma once

// Prints one line per case; 0 when every case could be run.
int RunBackendCases(const char* folder);
