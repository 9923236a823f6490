// export-check: a sample export application. The plug-in starts it at batch end with
// the one argument PLOXA,<INDEX.DAT path>,<number>; it checks the batch and exits 0 when
// the batch is consistent. Given a batch folder instead, it checks a batch that may not
// have ended (after a crash of the host) and tells an interrupted one (exit code 3).
//
// Started without a console (as the plug-in starts it), it writes its report to a file
// (verdict_box.h) and shows the verdict in a box that names it.
//
// Environment, for tests: EXPORT_CHECK_LOG names a file to which the argument received is
// appended as one line; EXPORT_CHECK_EXIT, when set, is the exit code to give at once.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/export-check/batch_check.h"
#include "tools/export-check/verdict_box.h"

namespace {

bool IsFolder(const std::string& path) {
    struct stat s;
    return !path.empty() && stat(path.c_str(), &s) == 0 && (s.st_mode & S_IFMT) == S_IFDIR;
}

// The check that `argument` asks for, reported to `out`; `indexPath` is the INDEX.DAT read.
int Check(const std::string& argument, std::string& indexPath, std::FILE* out) {
    std::fprintf(out, "export-check: %s\n", argument.c_str());
    if (argument.empty()) {
        std::fprintf(out, "no argument: nothing to check\n");
        return 0;
    }
    static const std::string tag = "PLOXA,";
    if (argument.compare(0, tag.size(), tag) != 0 && IsFolder(argument)) {
        const char last = argument.back();
        indexPath = argument + (last == '\\' || last == '/' ? "" : kFolderSeparator) + "INDEX.DAT";
        std::fprintf(out, "a batch folder: it may not have ended\n");
        return CheckBatch(indexPath, false, out);
    }
    size_t lastComma = argument.find_last_of(',');
    if (argument.compare(0, tag.size(), tag) != 0 || lastComma < tag.size()) {
        std::fprintf(out, "ERROR: the argument is not PLOXA,<INDEX.DAT path>,<number> nor a batch folder\n");
        return 2;
    }
    indexPath = argument.substr(tag.size(), lastComma - tag.size());
    std::string number = argument.substr(lastComma + 1);
    char* end = nullptr;
    long long value = std::strtoll(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0') {
        std::fprintf(out, "ERROR: the number \"%s\" after the last comma is not a decimal number\n", number.c_str());
        return 2;
    }
    std::fprintf(out, "export number: %lld\n", value);
    if (indexPath.empty()) {
        std::fprintf(out, "no document index: nothing to check\n");
        return 0;
    }
    return CheckBatch(indexPath, true, out);
}

}  // namespace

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

    std::string indexPath;
    if (HasOutput()) {
        const int result = Check(argument, indexPath, stdout);
        std::fflush(stdout);
        return result;
    }
    // No console: the report goes to a file, and a box tells where.
    std::string reportPath;
    std::FILE* report = OpenReport(argument, reportPath);
    if (report == nullptr) {
        ShowVerdict("export-check could not write its report to " + reportPath, 1);
        return Check(argument, indexPath, stdout);
    }
    const int result = Check(argument, indexPath, report);
    std::fclose(report);
    ShowVerdict(VerdictOf(reportPath) + "\n\nThe whole report: " + reportPath, result);
    return result;
}
