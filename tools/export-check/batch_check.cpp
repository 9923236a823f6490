#include "tools/export-check/batch_check.h"

#include <cctype>
#include <set>
#include <vector>

#include "component/tiff_walk.h"
#include "tools/export-check/batch_files.h"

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

// The errors found so far, each written as it is found. `atEnd` counts those that a batch
// stopped while it ran leaves (its last lines cut, its last document cut, image lines of a
// document that has no index line yet), and `whole` the documents read whole.
struct Report {
    std::FILE* out;
    int errors = 0;
    int atEnd = 0;
    std::vector<std::string> whole;
    void Error(const std::string& what, bool end = false) {
        std::fprintf(out, "ERROR: %s\n", what.c_str());
        ++errors;
        if (end) ++atEnd;
    }
};

// The lines of the file at `path` (as written), whole; a last line cut short is an error
// (at the end), and the lines before it are still read. False when none can be read.
bool ReadLines(const std::string& path, const std::string& text, bool quoteAware, std::vector<std::string>& lines,
               Report& report) {
    std::string why;
    bool cut = false;
    if (SplitCrLfLines(text, quoteAware, lines, why, cut)) return true;
    report.Error(path + ": " + why, cut);
    return cut;
}

// The folder part of a path as written (without its last separator), and the separator it
// uses; an empty folder for a bare file name.
struct Folder {
    std::string path;
    char separator = '\\';
};

Folder FolderOf(const std::string& file) {
    size_t slash = file.find_last_of("\\/");
    if (slash == std::string::npos) return Folder{};
    return Folder{file.substr(0, slash), file[slash]};
}

// The same folder on Windows: separators and ASCII letter case do not matter.
bool SameFolder(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(a[i])));
        char y = b[i] == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(b[i])));
        if (x != y) return false;
    }
    return true;
}

// The documents that the index names, each as the file of that name in the folder of the
// index that was given: a batch folder copied or moved elsewhere is checked where it is,
// never through the paths that INDEX.DAT was written with. Distinct names, in order of
// first mention; each folder that INDEX.DAT names other than the given one is told once.
std::vector<std::string> IndexedDocuments(const std::string& indexPath, const std::vector<std::string>& lines,
                                          Report& report) {
    const Folder given = FolderOf(indexPath);
    std::vector<std::string> documents, otherFolders;
    std::set<std::string> seen;
    std::string why;
    for (size_t i = 0; i < lines.size(); ++i) {
        IndexLine entry;
        if (!ParseIndexLine(lines[i], entry, why)) {
            report.Error(indexPath + " line " + std::to_string(i + 1) + " " + why);
            continue;
        }
        const Folder named = FolderOf(entry.documentFile);
        const std::string name = entry.documentFile.substr(named.path.size() + 1);
        bool told = false;
        for (const std::string& other : otherFolders) told = told || SameFolder(other, named.path);
        if (!SameFolder(named.path, given.path) && !told) {
            otherFolders.push_back(named.path);
            std::fprintf(report.out, "folder: INDEX.DAT line %u names the folder %s; the files read are in %s\n",
                         unsigned(i + 1), named.path.c_str(), given.path.empty() ? "." : given.path.c_str());
        }
        if (seen.insert(name).second)
            documents.push_back(given.path.empty() ? name : given.path + given.separator + name);
    }
    return documents;
}

long CountPages(const std::vector<std::string>& documents, Report& report) {
    long totalPages = 0;
    std::fprintf(report.out, "documents: %u\n", unsigned(documents.size()));
    for (const std::string& document : documents) {
        const TiffOutcome counted = CountTiffPagesWithReason(OsPath(document).c_str());
        const int32_t pages = counted.result;
        if (pages < 0) {
            // The last one may have been cut by the stop of a batch that did not end.
            report.Error("document " + document +
                             (pages == kTiffDocumentUnreadable ? " is missing or unreadable"
                                                               : " is not a valid multi-page TIFF"),
                         &document == &documents.back());
            // The check that refused it, on a line of its own.
            std::fprintf(report.out, "  why: %s", TiffCheckName(counted.check));
            if (counted.tag != 0) std::fprintf(report.out, ", tag %u", unsigned(counted.tag));
            std::fprintf(report.out, "\n");
            continue;
        }
        std::fprintf(report.out, "  %s: %d pages\n", document.c_str(), int(pages));
        report.whole.push_back(document + ", " + std::to_string(pages) + " pages");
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
    if (!ReadLines(imagesPath, text, false, lines, report)) return;
    std::fprintf(report.out, "image lines: %u (%s)\n", unsigned(lines.size()), imagesPath.c_str());
    size_t extras;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!CheckImageLine(lines[i], extras, why))
            report.Error(imagesPath + " line " + std::to_string(i + 1) + ": " + why);
    // More lines: the pages of a document whose index line was not written yet.
    if (long(lines.size()) != totalPages)
        report.Error("the documents hold " + std::to_string(totalPages) + " pages but IMAGES.DAT has " +
                         std::to_string(lines.size()) + " image lines",
                     long(lines.size()) > totalPages);
}

// A batch that the plug-in did not end: which documents are whole, and what to do.
void TellInterrupted(const std::string& indexPath, const Report& report) {
    const Folder folder = FolderOf(indexPath);
    std::fprintf(report.out,
                 "batch INTERRUPTED: only its end is missing or cut, as when the capture host stops during "
                 "a batch; it did not end, and no export application ran for it\n");
    std::fprintf(report.out, "whole documents: %u\n", unsigned(report.whole.size()));
    for (const std::string& document : report.whole) std::fprintf(report.out, "  %s\n", document.c_str());
    std::fprintf(report.out,
                 "what to do: move the folder %s aside (rename it, or move it out of the output folder) before the "
                 "batch is run again, which the plug-in refuses while the folder is there (\"Batch already exists\"); "
                 "then scan the batch again\n",
                 folder.path.empty() ? "." : folder.path.c_str());
}

}  // namespace

int CheckBatch(const std::string& indexPath, bool ended, std::FILE* out) {
    Report report{out, 0, 0, {}};
    std::string text;
    if (!ReadText(OsPath(indexPath), text)) {
        report.Error("cannot read the document index " + indexPath);
        return kBatchInconsistent;
    }
    std::vector<std::string> lines;
    if (!ReadLines(indexPath, text, true, lines, report)) {
        std::fprintf(out, "batch INCONSISTENT: %d errors\n", report.errors);
        return kBatchInconsistent;
    }
    std::fprintf(out, "index: %s, %u lines\n", indexPath.c_str(), unsigned(lines.size()));
    long totalPages = CountPages(IndexedDocuments(indexPath, lines, report), report);
    CheckImageIndex(indexPath, totalPages, report);
    if (report.errors == 0) {
        std::fprintf(out, "batch OK\n");
        return kBatchOk;
    }
    if (!ended && report.errors == report.atEnd) {
        TellInterrupted(indexPath, report);
        return kBatchInterrupted;
    }
    std::fprintf(out, "batch INCONSISTENT: %d errors\n", report.errors);
    return kBatchInconsistent;
}
