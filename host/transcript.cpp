/*
 * Prints transcript lines to the stream given to TranscriptOpen, or to stdout when there is none,
 * and quotes text with known values turned back into ${NAME}. The placeholder list is shared state
 * that Shown reads through Unplace, so it has to be set first.
 */
#include "host/transcript.h"

#include <algorithm>

#include "host/script_text.h"

namespace {
FILE* transcriptFile = nullptr;
bool keepPaths = false;
std::vector<std::pair<std::string, std::string>> placeholders;  // name, value; longest value first
}  // namespace

void TranscriptOpen(FILE* out) {
    transcriptFile = out;
}

void TranscriptKeepPaths() {
    keepPaths = true;
    placeholders.clear();
}

void TranscriptSetPlaceholders(const std::vector<std::pair<std::string, std::string>>& nameValues) {
    placeholders.clear();
    if (keepPaths) return;
    // An empty value would match everywhere and advance by nothing, leaving Unplace in an endless
    // loop.
    for (const auto& pair : nameValues)
        if (!pair.second.empty()) placeholders.push_back(pair);
    // Unplace takes the first match, so /a/b must come before /a.
    std::stable_sort(placeholders.begin(), placeholders.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
}

std::string Unplace(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const auto& pair : placeholders) {
            if (text.compare(at, pair.second.size(), pair.second) == 0) {
                out += "${" + pair.first + "}";
                at += pair.second.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[at++];
    }
    return out;
}

std::string Shown(const std::string& text) {
    // Values are held unescaped, so they must be matched before EscapeText doubles any
    // backslashes.
    return "\"" + EscapeText(Unplace(text)) + "\"";
}

void TranscriptLine(const std::string& line) {
    FILE* out = transcriptFile ? transcriptFile : stdout;
    fputs(line.c_str(), out);
    fputc('\n', out);
    fflush(out);
    if (out != stdout) fflush(stdout);
}
