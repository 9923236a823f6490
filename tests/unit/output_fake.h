// Test helpers for the batch output: a recording image-processing component on
// top of the recording platform, and a one-tag TIFF file builder.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/unit/fake_platform.h"

// Replaces the component entries of g_platform (FakePlatform restores them).
// Every call is recorded in `events`: "init", "create", "START <doc> <page>",
// "APPEND <doc> <page>", "release", "uninit". A successful operation builds the
// document in the fake's memory: START makes it "[page bytes]", APPEND adds one
// more "[page bytes]"; a page that does not exist gives the value -1.
struct FakeComponent {
    explicit FakeComponent(FakePlatform& fake);
    ~FakeComponent();

    FakePlatform& fake;
    int initResult = 1;     // what comInitialize answers
    bool creatable = true;  // createImageProcess gives an instance
    // Answers of the operations, in order (HRESULT, value); empty: (0, 0).
    std::deque<std::pair<int32_t, int32_t>> answers;
    std::vector<std::string> events;
    int instances = 0;        // created and not released
    int initialisations = 0;  // successful comInitialize not undone
};

// A little-endian TIFF whose first IFD holds one entry, `tag`, with `value`.
std::string TiffWithTag(uint16_t tag, const std::string& value);
