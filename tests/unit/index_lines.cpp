#include "tests/unit/index_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {
// A file's CR LF lines; false when it ends in a cut line.
bool LinesOf(const std::string& text, std::vector<std::string>* lines) {
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines->push_back(text.substr(start, end - start));
    return start == text.size();
}

// A line with its document and image numbers left out: which numbers a line
// carries depends on which sides were stored before it, its other bytes do not.
std::string WithoutNumbers(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 4, ".TIF") == 0 && i >= 8 && out.size() >= 8) out.replace(out.size() - 8, 8, "#");
        out += line[i];
    }
    return out;
}

// An IMAGES.DAT line as it is when its image's tag could not be read: the fields
// taken from the tag as for a missing tag, and no extra field.
std::string WithEmptyTag(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (int i = 0; i < 17 && start <= line.size(); ++i) {
        const size_t end = std::min(line.find(';', start), line.size());
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    if (fields.size() != 17) return line;
    const std::string blanks = "\"          \"", zeros = "\"0000000000\"";
    for (int i : {7, 8}) fields[i] = blanks;
    for (int i : {9, 10, 11, 12}) fields[i] = zeros;
    fields[14] = fields[15] = "\"0\"";
    std::string out = fields[0];
    for (int i = 1; i < 17; ++i) out += ";" + fields[i];
    return out;
}

}  // namespace

void ExpectLinesOfTheCleanRun(const std::string& where, const std::string& file, const std::string& clean,
                              const std::string& got) {
    std::vector<std::string> cleanLines, lines;
    LinesOf(clean, &cleanLines);
    EXPECT_TRUE(LinesOf(got, &lines)) << where << ": " << file << " ends in a cut line";
    std::set<std::string> known;
    for (const std::string& line : cleanLines) {
        known.insert(WithoutNumbers(line));
        known.insert(WithoutNumbers(WithEmptyTag(line)));
    }
    for (const std::string& line : lines)
        EXPECT_TRUE(known.count(WithoutNumbers(line))) << where << ": " << file << " holds the line " << line;
}
