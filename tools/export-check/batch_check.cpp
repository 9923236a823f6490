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

int CheckBatch(const std::string& indexPath, std::FILE* out) {
    int errors = 0;
    auto error = [&](const std::string& what) {
        std::fprintf(out, "ERROR: %s\n", what.c_str());
        ++errors;
    };
    std::string text;
    if (!ReadText(OsPath(indexPath), text)) {
        error("cannot read the document index " + indexPath);
        return 1;
    }
    std::vector<std::string> lines;
    std::string why;
    if (!SplitCrLfLines(text, true, lines, why)) {
        error(indexPath + ": " + why);
        return 1;
    }
    std::fprintf(out, "index: %s, %u lines\n", indexPath.c_str(), unsigned(lines.size()));

    std::vector<std::string> documents;   // distinct, in order of first mention
    std::set<std::string> seen;
    for (size_t i = 0; i < lines.size(); ++i) {
        IndexLine entry;
        if (!ParseIndexLine(lines[i], entry, why)) {
            error(indexPath + " line " + std::to_string(i + 1) + " " + why);
            continue;
        }
        if (seen.insert(entry.documentFile).second) documents.push_back(entry.documentFile);
    }

    long totalPages = 0;
    std::fprintf(out, "documents: %u\n", unsigned(documents.size()));
    for (const std::string& document : documents) {
        int32_t pages = CountTiffPages(OsPath(document).c_str());
        if (pages < 0) {
            error("document " + document + (pages == -5 ? " is missing or unreadable" :
                                                          " is not a valid multi-page TIFF"));
            continue;
        }
        std::fprintf(out, "  %s: %d pages\n", document.c_str(), int(pages));
        totalPages += pages;
    }
    std::fprintf(out, "pages: %ld\n", totalPages);

    size_t slash = indexPath.find_last_of("\\/");
    std::string imagesPath = (slash == std::string::npos ? std::string() : indexPath.substr(0, slash + 1)) + "IMAGES.DAT";
    if (ReadText(OsPath(imagesPath), text)) {
        if (!SplitCrLfLines(text, false, lines, why)) {
            error(imagesPath + ": " + why);
        } else {
            std::fprintf(out, "image lines: %u (%s)\n", unsigned(lines.size()), imagesPath.c_str());
            size_t extras;
            for (size_t i = 0; i < lines.size(); ++i)
                if (!CheckImageLine(lines[i], extras, why))
                    error(imagesPath + " line " + std::to_string(i + 1) + ": " + why);
            if (long(lines.size()) != totalPages)
                error("the documents hold " + std::to_string(totalPages) + " pages but IMAGES.DAT has " +
                      std::to_string(lines.size()) + " image lines");
        }
    } else {
        std::fprintf(out, "image lines: no IMAGES.DAT\n");
    }
    std::fprintf(out, errors ? "batch INCONSISTENT: %d errors\n" : "batch OK\n", errors);
    return errors ? 1 : 0;
}
