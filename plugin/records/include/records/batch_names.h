// The names in a batch folder, and the rule by which a path fits the platform's
// 260-byte path buffer. Every path that the plug-in forms in a batch folder is
// one of these, so the length checks and the names cannot drift apart.
#pragma once

#include <cstddef>

#include "records/state.h"

// The two index files, each "<batch folder>\<name>".
constexpr char kIndexFileName[] = "INDEX.DAT";
constexpr char kImagesFileName[] = "IMAGES.DAT";

// An image copy or a document file: "<batch folder>\<number>.TIF", the number
// written with at least eight digits. A macro, so that it joins other format texts.
#define BATCH_IMAGE_NAME "%08lu.TIF"

// What is added to a folder to list its entries.
constexpr char kListPattern[] = "\\*.*";

// True when a path of `length` characters, followed by `suffix`, fits in a path
// buffer with its terminating NUL.
constexpr bool FitsInPath(size_t length, const char* suffix) {
    size_t added = 0;
    while (suffix[added] != '\0') ++added;
    return length + added < kPathSize;
}

// The same for a path and one of the batch folder's names, joined by a backslash.
constexpr bool FitsInPathWithName(size_t length, const char* name) {
    return FitsInPath(length + 1, name);
}
