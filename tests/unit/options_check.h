// PluginOptions held against the four values a test expects of it, each named
// where it differs; EXPECT_OPTIONS reports the line that asked.
#pragma once

#include <gtest/gtest.h>

#include "records/state.h"

inline void ExpectOptions(const PluginOptionsRecord& expected) {
    EXPECT_EQ(PluginOptions.docIndexEnabled, expected.docIndexEnabled) << "docIndexEnabled";
    EXPECT_EQ(PluginOptions.imgIndexEnabled, expected.imgIndexEnabled) << "imgIndexEnabled";
    EXPECT_EQ(PluginOptions.resetType, expected.resetType) << "resetType";
    EXPECT_EQ(PluginOptions.nextImageNumber, expected.nextImageNumber) << "nextImageNumber";
}

// EXPECT_OPTIONS(docIndexEnabled, imgIndexEnabled, resetType, nextImageNumber)
#define EXPECT_OPTIONS(...) \
    do { \
        SCOPED_TRACE("PluginOptions"); \
        ExpectOptions(PluginOptionsRecord{__VA_ARGS__}); \
    } while (0)
