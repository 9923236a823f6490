// capture-host: stands in for the capture host. Loads the plug-in and plays a
// script of calls against it, writing a transcript (see docs/capture-host.md).
#include <cstdio>
#include <cstring>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "host/host_backend.h"
#include "host/player.h"
#include "host/transcript.h"

namespace {

int Usage() {
    fprintf(stderr,
            "usage: capture-host [--plugin PATH] [--root PATH] [--samples PATH] [--export PATH]\n"
            "                    [--set NAME=VALUE]... [--transcript FILE] [--com-apartment] SCRIPT\n"
            "  --com-apartment  the thread is in a single-threaded COM apartment from before the first\n"
            "                   event to the exit, as in the usual GUI host (win32; no effect natively)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    PlayerOptions options;
    options.pluginPath = "salvenor.dll";
    const char* transcriptPath = nullptr;
    const char* scriptPath = nullptr;
    bool apartment = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (argument == "--plugin" && hasValue) {
            options.pluginPath = argv[++i];
        } else if (argument == "--root" && hasValue) {
            options.placeholders["ROOT"] = argv[++i];
        } else if (argument == "--samples" && hasValue) {
            options.placeholders["SAMPLES"] = argv[++i];
        } else if (argument == "--export" && hasValue) {
            options.placeholders["EXPORT"] = argv[++i];
        } else if (argument == "--set" && hasValue) {
            std::string pair = argv[++i];
            size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0) return Usage();
            options.placeholders[pair.substr(0, equals)] = pair.substr(equals + 1);
        } else if (argument == "--transcript" && hasValue) {
            transcriptPath = argv[++i];
        } else if (argument == "--com-apartment") {
            apartment = true;
        } else if (argument.compare(0, 2, "--") == 0 || scriptPath != nullptr) {
            return Usage();
        } else {
            scriptPath = argv[i];
        }
    }
    if (scriptPath == nullptr) return Usage();

    FILE* transcript = stdout;
    if (transcriptPath != nullptr) {
        transcript = fopen(transcriptPath, "wb");
        if (transcript == nullptr) {
            fprintf(stderr, "capture-host: cannot write %s\n", transcriptPath);
            return 2;
        }
    }
#ifdef _WIN32
    else {
        // One LF per line in both builds.
        _setmode(_fileno(stdout), _O_BINARY);
    }
#endif
    TranscriptOpen(transcript);
    std::vector<std::pair<std::string, std::string>> values(options.placeholders.begin(), options.placeholders.end());
    TranscriptSetPlaceholders(values);
    std::string error;
    if (apartment && !HostEnterApartment(&error)) {
        fprintf(stderr, "capture-host: %s\n", error.c_str());
        if (transcript != stdout) fclose(transcript);
        return 2;
    }
    int status = PlayScript(scriptPath, options);
    // An apartment that the plug-in did not leave as it found it is a fault the script did not provide for.
    if (apartment && !HostLeaveApartment(&error)) {
        fprintf(stderr, "capture-host: %s\n", error.c_str());
        if (status == 0) status = 3;
    }
    if (transcript != stdout) fclose(transcript);
    return status;
}
