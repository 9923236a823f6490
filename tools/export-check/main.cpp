// export-check: a sample export application. The plug-in starts it at batch end with
// the one argument PLOXA,<INDEX.DAT path>,<number>; it checks the batch and exits 0 when
// the batch is consistent.
//
// Environment, for tests: EXPORT_CHECK_LOG names a file to which the argument received is
// appended as one line; EXPORT_CHECK_EXIT, when set, is the exit code to give at once.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/export-check/batch_check.h"

int main(int argc, char** argv) {
    // A command line split at blanks is joined again, so the log shows what arrived.
    std::string argument;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) argument += ' ';
        argument += argv[i];
    }
    if (const char* log = std::getenv("EXPORT_CHECK_LOG"); log && *log) {
        if (std::FILE* f = std::fopen(log, "ab")) {
            std::fprintf(f, "%s\n", argument.c_str());
            std::fclose(f);
        }
    }
    if (const char* code = std::getenv("EXPORT_CHECK_EXIT"); code && *code) return std::atoi(code);

    std::printf("export-check: %s\n", argument.c_str());
    if (argument.empty()) {
        std::printf("no argument: nothing to check\n");
        return 0;
    }
    static const std::string tag = "PLOXA,";
    size_t lastComma = argument.find_last_of(',');
    if (argument.compare(0, tag.size(), tag) != 0 || lastComma < tag.size()) {
        std::printf("ERROR: the argument is not PLOXA,<INDEX.DAT path>,<number>\n");
        return 2;
    }
    std::string indexPath = argument.substr(tag.size(), lastComma - tag.size());
    std::string number = argument.substr(lastComma + 1);
    char* end = nullptr;
    long value = std::strtol(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0') {
        std::printf("ERROR: the number \"%s\" after the last comma is not a decimal number\n", number.c_str());
        return 2;
    }
    std::printf("export number: %ld\n", value);
    if (indexPath.empty()) {
        std::printf("no document index: nothing to check\n");
        return 0;
    }
    int result = CheckBatch(indexPath, stdout);
    std::fflush(stdout);
    return result;
}
