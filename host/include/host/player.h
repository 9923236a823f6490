// Plays a script of calls against the plug-in and writes the transcript.
#pragma once

#include <map>
#include <string>

struct PlayerOptions {
    std::string pluginPath;
    std::map<std::string, std::string> placeholders;  // ROOT, SAMPLES, EXPORT and any --set
};

enum { PLAY_DONE = 0, PLAY_SCRIPT_ERROR = 2, PLAY_UNEXPECTED = 3 };

// Returns PLAY_DONE when the script ran (whatever the plug-in answered),
// PLAY_SCRIPT_ERROR for a script that cannot be played, PLAY_UNEXPECTED when a
// message box, dialog or open-file request came that the script did not
// provide for, or an answer it provided was never used.
int PlayScript(const std::string& scriptPath, const PlayerOptions& options);
