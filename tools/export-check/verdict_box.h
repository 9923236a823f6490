// Where export-check's report goes when it has no console, as when the plug-in starts it
// (detached: its standard output leads nowhere): into %TEMP%\export-check\<batch>.txt,
// <batch> the batch folder's name, and a box shows the verdict with that file's path.
// EXPORT_CHECK_BOX_SECONDS, when set, closes the box after that many seconds (0: no box),
// so that automated runs are not held by it.
#pragma once

#include <cstdio>
#include <string>

#ifdef _WIN32
constexpr char kFolderSeparator[] = "\\";
#else
constexpr char kFolderSeparator[] = "/";
#endif

// True when standard output leads somewhere (a console, a file, a pipe). Always natively.
bool HasOutput();

// The report file for the check of `argument` (a PLOXA argument or a batch folder), opened
// for writing, its folder made; `path` names it, also when it cannot be opened (nullptr).
std::FILE* OpenReport(const std::string& argument, std::string& path);

// The verdict of the report at `path`: its lines from the one that begins with "batch " on,
// or its last line when none does.
std::string VerdictOf(const std::string& path);

// The box with `text`; its icon says whether `result` (the exit code) is 0.
void ShowVerdict(const std::string& text, int result);
