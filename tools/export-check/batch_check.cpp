#include "tools/export-check/batch_check.h"

#include <set>
#include <vector>

#include "component/tiff_walk.h"
#include "tools/export-check/batch_files.h"

namespace {

bool ReadText(const std::string& path, std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    text.clear();
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

std::string OsPath(const std::string& windowsPath) {
#ifdef _WIN32
    return windowsPath;
#else
    std::string path = windowsPath;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
#endif
}

namespace {

// The errors found so far, each written as it is found.
struct Report {
    std::FILE* out;
    int errors = 0;
    void Error(const std::string& what) {
        std::fprintf(out, "ERROR: %s\n", what.c_str());
        ++errors;
    }
};

// The documents that the index names: distinct, in order of first mention.
std::vector<std::string> IndexedDocuments(const std::string& indexPath, const std::vector<std::string>& lines,
                                          Report& report) {
    std::vector<std::string> documents;
    std::set<std::string> seen;
    std::string why;
    for (size_t i = 0; i < lines.size(); ++i) {
        IndexLine entry;
        if (!ParseIndexLine(lines[i], entry, why)) {
            report.Error(indexPath + " line " + std::to_string(i + 1) + " " + why);
            continue;
        }
        if (seen.insert(entry.documentFile).second) documents.push_back(entry.documentFile);
    }
    return documents;
}

long CountPages(const std::vector<std::string>& documents, Report& report) {
    long totalPages = 0;
    std::fprintf(report.out, "documents: %u\n", unsigned(documents.size()));
    for (const std::string& document : documents) {
        int32_t pages = CountTiffPages(OsPath(document).c_str());
        if (pages < 0) {
            report.Error("document " + document +
                         (pages == -5 ? " is missing or unreadable" : " is not a valid multi-page TIFF"));
            continue;
        }
        std::fprintf(report.out, "  %s: %d pages\n", document.c_str(), int(pages));
        totalPages += pages;
    }
    std::fprintf(report.out, "pages: %ld\n", totalPages);
    return totalPages;
}

// IMAGES.DAT beside the index, when there is one: one good line per page.
void CheckImageIndex(const std::string& indexPath, long totalPages, Report& report) {
    size_t slash = indexPath.find_last_of("\\/");
    std::string imagesPath = (slash == std::string::npos ? std::string() : indexPath.substr(0, slash + 1)) +
                             "IMAGES.DAT";
    std::string text, why;
    std::vector<std::string> lines;
    if (!ReadText(OsPath(imagesPath), text)) {
        std::fprintf(report.out, "image lines: no IMAGES.DAT\n");
        return;
    }
    if (!SplitCrLfLines(text, false, lines, why)) {
        report.Error(imagesPath + ": " + why);
        return;
    }
    std::fprintf(report.out, "image lines: %u (%s)\n", unsigned(lines.size()), imagesPath.c_str());
    size_t extras;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!CheckImageLine(lines[i], extras, why))
            report.Error(imagesPath + " line " + std::to_string(i + 1) + ": " + why);
    if (long(lines.size()) != totalPages)
        report.Error("the documents hold " + std::to_string(totalPages) + " pages but IMAGES.DAT has " +
                     std::to_string(lines.size()) + " image lines");
}

}  // namespace

int CheckBatch(const std::string& indexPath, std::FILE* out) {
    Report report{out};
    std::string text;
    if (!ReadText(OsPath(indexPath), text)) {
        report.Error("cannot read the document index " + indexPath);
        return 1;
    }
    std::vector<std::string> lines;
    std::string why;
    if (!SplitCrLfLines(text, true, lines, why)) {
        report.Error(indexPath + ": " + why);
        return 1;
    }
    std::fprintf(out, "index: %s, %u lines\n", indexPath.c_str(), unsigned(lines.size()));
    long totalPages = CountPages(IndexedDocuments(indexPath, lines, report), report);
    CheckImageIndex(indexPath, totalPages, report);
    std::fprintf(out, report.errors ? "batch INCONSISTENT: %d errors\n" : "batch OK\n", report.errors);
    return report.errors ? 1 : 0;
}
