// The probes' one way to check: every failed check is printed and counted, and the run's
// exit status says whether there was one.
#pragma once

#include <cstdio>

inline int g_probeFailures = 0;

#define CHECK(condition) \
    do { \
        if (!(condition)) { \
            ++g_probeFailures; \
            std::printf("FAIL %s:%d: %s\n", __func__, __LINE__, #condition); \
        } \
    } while (0)

// Prints the verdict for what was probed and gives the exit status: 0 when every check passed.
inline int ProbeVerdict(const char* what) {
    std::printf("%s: %s\n", what, g_probeFailures == 0 ? "every check passed" : "checks failed");
    return g_probeFailures == 0 ? 0 : 1;
}
