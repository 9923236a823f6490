// The transcript: one line per call, result, message box, list-box line and
// dialog action. Texts are shown escaped, with the root folder and the other
// placeholders' values written back as ${NAME}, so that the same script gives
// the same transcript in both builds.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

void TranscriptOpen(FILE* out);
// Paths as they are, for a reader (smoke.cmd's failure report): no value is written back.
void TranscriptKeepPaths();
// Values to write back as ${NAME}; the longest value is replaced first.
void TranscriptSetPlaceholders(const std::vector<std::pair<std::string, std::string>>& nameValues);
// The text with the placeholders' values written back, not escaped.
std::string Unplace(const std::string& text);
// Quoted, escaped, placeholders written back: "..." on one line.
std::string Shown(const std::string& text);
// Writes one line and flushes, so that output of started programs cannot overtake it.
void TranscriptLine(const std::string& line);
