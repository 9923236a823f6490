// What a failure may leave of INDEX.DAT and IMAGES.DAT, judged against the lines
// of the same batch played without one: the fault sweep over the portable
// backend and the partial effects over the recording platform share it.
#pragma once

#include <string>

// Every line of `got` is whole, and is a line of `clean` but for its document and
// image numbers (which depend on which sides were stored before it), or, in
// IMAGES.DAT, with the tag of an image that could not be read taken as missing:
// nothing of a failed write is glued to it, and no byte of it comes from a read
// that failed. Fails the current test with `where` otherwise.
void ExpectLinesOfTheCleanRun(const std::string& where, const std::string& file, const std::string& clean,
                              const std::string& got);
