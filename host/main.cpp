// capture-host: stands in for the capture host. Loads the plug-in and plays a
// script of calls against it, writing a transcript (see docs/capture-host.md).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Returns the exit status for main to pass on; 2 is also the value of PLAY_SCRIPT_ERROR.
int Usage() {
    fprintf(stderr,
            "usage: capture-host [--plugin PATH] [--root PATH] [--samples PATH] [--export PATH]\n"
            "                    [--set NAME=VALUE]... [--transcript FILE] [--com-apartment] [--code-page N]\n"
            "                    [--real-paths] SCRIPT\n"
            "  --com-apartment  the thread is in a single-threaded COM apartment from before the first\n"
            "                   event to the exit, as in the usual GUI host (win32; no effect natively)\n"
            "  --code-page N    the ANSI code page the plug-in sees (natively; win32: the system's must be N)\n"
            "  --real-paths     the transcript shows paths as they are, not as ${ROOT} and the like\n");
    return 2;
}

// What the command line asks for.
struct Arguments {
    PlayerOptions options;
    // Points into argv, as scriptPath does, so nothing is freed; null sends the transcript to
    // stdout.
    const char* transcriptPath = nullptr;
    const char* scriptPath = nullptr;
    bool apartment = false;
    uint32_t codePage = 0;  // 0: as the build has it
};

// The options: name, whether a value follows, and what it sets (false: usage).
struct Option {
    const char* name;
    bool takesValue;
    // `value` is null for an option that takes none, and the result is then ignored.
    bool (*apply)(Arguments* arguments, const char* value);
};

// Splits at the first '=': "A=b=c" sets A to "b=c", "A=" sets an empty value, "=x" is refused. A
// repeated name replaces the earlier value, so --set ROOT=... and --root write the same entry and
// the later one wins.
bool SetPlaceholder(Arguments* arguments, const char* value) {
    std::string pair = value;
    size_t equals = pair.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    arguments->options.placeholders[pair.substr(0, equals)] = pair.substr(equals + 1);
    return true;
}

bool SetCodePage(Arguments* arguments, const char* value) {
    char* end = nullptr;
    unsigned long page = std::strtoul(value, &end, 10);
    // strtoul by itself would accept blanks and a sign, so the first character must be 1 to 9;
    // that also refuses 0, which means "not asked for". "932x" fails at the end check, and a
    // number too large for the type comes back as its maximum and fails the limit.
    if (*value < '1' || *value > '9' || *end != '\0' || page > 65535) return false;
    arguments->codePage = uint32_t(page);
    return true;
}

// The comma operator makes each assignment yield true, so these options accept any text.
// --real-paths acts during parsing, before the transcript is opened.
const Option kOptions[] = {
    {"--plugin", true, [](Arguments* a, const char* v) { return a->options.pluginPath = v, true; }},
    {"--root", true, [](Arguments* a, const char* v) { return a->options.placeholders["ROOT"] = v, true; }},
    {"--samples", true, [](Arguments* a, const char* v) { return a->options.placeholders["SAMPLES"] = v, true; }},
    {"--export", true, [](Arguments* a, const char* v) { return a->options.placeholders["EXPORT"] = v, true; }},
    {"--set", true, SetPlaceholder},
    {"--transcript", true, [](Arguments* a, const char* v) { return a->transcriptPath = v, true; }},
    {"--com-apartment", false, [](Arguments* a, const char*) { return a->apartment = true; }},
    {"--code-page", true, SetCodePage},
    {"--real-paths", false, [](Arguments*, const char*) { return TranscriptKeepPaths(), true; }},
};

// False for anything that is not an option, its value or the one script.
bool ParseArguments(int argc, char** argv, Arguments* arguments) {
    for (int i = 1; i < argc; ++i) {
        const Option* option = nullptr;
        for (const Option& candidate : kOptions)
            if (std::strcmp(argv[i], candidate.name) == 0) option = &candidate;
        // The word after such an option is its value even if it begins with "--". When the option
        // is the last word, this test and the next fail, and the "--" test below refuses the line.
        if (option != nullptr && option->takesValue && i + 1 < argc) {
            if (!option->apply(arguments, argv[++i])) return false;
        } else if (option != nullptr && !option->takesValue) {
            option->apply(arguments, nullptr);
        } else if (std::strncmp(argv[i], "--", 2) == 0 || arguments->scriptPath != nullptr) {
            return false;
        } else {
            arguments->scriptPath = argv[i];
        }
    }
    // Options alone are not enough: a script must be named.
    return arguments->scriptPath != nullptr;
}

}  // namespace

// Order matters: the transcript and its placeholders are ready before any line is written, and the
// code page and apartment are set before PlayScript makes the first call. Setup failures go to
// stderr and end with 2 without playing anything.
int main(int argc, char** argv) {
    Arguments arguments;
    // Set before parsing, so that --plugin replaces it.
    arguments.options.pluginPath = "salvenor.dll";
    if (!ParseArguments(argc, argv, &arguments)) return Usage();
    PlayerOptions& options = arguments.options;
    const char* transcriptPath = arguments.transcriptPath;
    const char* scriptPath = arguments.scriptPath;
    const bool apartment = arguments.apartment;

    FILE* transcript = stdout;
    if (transcriptPath != nullptr) {
        // Binary mode keeps each line end a single LF on Windows too.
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
    // The map's pairs have const names, so they are copied into the pair type that the transcript
    // takes.
    std::vector<std::pair<std::string, std::string>> values(options.placeholders.begin(), options.placeholders.end());
    TranscriptSetPlaceholders(values);
    std::string error;
    // 0 skips the call and leaves the code page as it is.
    if (arguments.codePage != 0 && !HostSetCodePage(arguments.codePage, &error)) {
        fprintf(stderr, "capture-host: %s\n", error.c_str());
        // Only a file opened here is closed; stdout is left to the runtime.
        if (transcript != stdout) fclose(transcript);
        return 2;
    }
    if (apartment && !HostEnterApartment(&error)) {
        fprintf(stderr, "capture-host: %s\n", error.c_str());
        if (transcript != stdout) fclose(transcript);
        return 2;
    }
    int status = PlayScript(scriptPath, options);
    // An apartment that the plug-in did not leave as it found it is a fault the script did not provide for.
    if (apartment && !HostLeaveApartment(&error)) {
        fprintf(stderr, "capture-host: %s\n", error.c_str());
        // 3 is PLAY_UNEXPECTED. It replaces only a 0, so a script error still exits with 2.
        if (status == 0) status = 3;
    }
    // Closed after the apartment has been left, so the file stays open for as long as the plug-in
    // may still cause lines.
    if (transcript != stdout) fclose(transcript);
    return status;
}
