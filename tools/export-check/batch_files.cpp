/*
 * Reads a batch's index files as raw bytes and holds their lines to a strict grammar. The text
 * that ReadText loads goes through SplitCrLfLines, and its lines then go to ParseIndexLine or
 * CheckImageLine. No state is kept between calls: results come back through the reference
 * parameters, and `error` is written only when a function returns false.
 */
#include "tools/export-check/batch_files.h"

#include <cctype>
#include <cstdio>

bool ReadText(const std::string& path, std::string& text) {
    // Binary mode keeps each CR on Windows; text mode would turn CR LF into LF, and SplitCrLfLines
    // would refuse the first line.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    text.clear();
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    // fread gives 0 both at the end and on a failure, so only ferror tells them apart.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool SplitCrLfLines(const std::string& text, bool quoteAware, std::vector<std::string>& lines, std::string& error,
                    bool& cut) {
    lines.clear();
    cut = false;
    std::string current;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A doubled quote flips the state twice and so leaves it unchanged: "a""b" flips it four
        // times and ends outside.
        if (c == '"' && quoteAware) quoted = !quoted;
        if (!quoted && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines.push_back(current);
            current.clear();
            ++i;
            continue;
        }
        // The lone CR is kept so that `current` is not empty below; a text of just CR would
        // otherwise pass as whole.
        if (!quoted && c == '\r' && i + 1 == text.size()) {
            current += c;  // cut between its CR and its LF
            break;
        }
        if (!quoted && (c == '\r' || c == '\n')) {
            error = "line " + std::to_string(lines.size() + 1) + " has a bare CR or LF (lines end with CR LF)";
            return false;
        }
        current += c;
    }
    // Nothing is left over when the text ended with CR LF or was empty; an empty text gives no
    // lines and no error.
    if (!current.empty()) {
        // A crash cuts a line anywhere, also inside a quoted value; a quote that is never
        // closed in a text that does end with CR LF is a broken line, not a cut one.
        const bool endsWithCrLf = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
        cut = !(quoted && endsWithCrLf);
        error = "line " + std::to_string(lines.size() + 1) + " does not end with CR LF" +
                (!quoted        ? ""
                 : endsWithCrLf ? " (a quote is never closed)"
                                : " (it is cut inside a quoted value)");
        return false;
    }
    return true;
}

namespace {

// The index slots from `at` to the line's end: each empty, or a quoted text with doubled
// inner quotes, separated by ';'. Counts them into `slots`; false with `error` set when a
// slot is unclosed, is followed by anything but ';', or the line ends in an empty slot.
bool ScanSlots(const std::string& line, size_t at, size_t& slots, std::string& error) {
    slots = 0;
    size_t i = at;
    if (i == line.size()) return true;
    for (;;) {
        // For "a";;"b" the loop counts three slots, the middle one empty because its first
        // character is already the ';'.
        ++slots;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    error = "slot " + std::to_string(slots) + " has no closing quote";
                    return false;
                }
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        }
        if (i == line.size()) return true;
        if (line[i] != ';') {
            error = "slot " + std::to_string(slots) + " is followed by '" + line[i] + "', not ';'";
            return false;
        }
        ++i;
        if (i == line.size()) {
            error = "ends with an empty slot (nothing follows the last slot that has an entry)";
            return false;
        }
    }
}

// <folder>\<8 or more digits>.TIF, as the plug-in names a document.
bool IsDocumentName(const std::string& file) {
    size_t slash = file.find_last_of("\\/");
    if (slash == std::string::npos) return false;
    size_t digits = 0;
    for (size_t i = slash + 1; i + 4 < file.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(file[i]))) return false;
        ++digits;
    }
    return digits >= 8;
}

}  // namespace

bool ParseIndexLine(const std::string& line, IndexLine& out, std::string& error) {
    static const std::string head = "MIRSAK;";
    if (line.compare(0, head.size(), head) != 0) {
        error = "does not begin with MIRSAK;";
        return false;
    }
    size_t end = line.find(".TIF;", head.size());
    if (end == std::string::npos) {
        error = "has no document file ending in .TIF;";
        return false;
    }
    // With MIRSAK;C:\B\10000001.TIF; the match is at 20, so 20 + 4 - 7 = 17 characters are kept,
    // and the slots would start at 25, the line's end: there are none.
    out.documentFile = line.substr(head.size(), end + 4 - head.size());
    if (!IsDocumentName(out.documentFile)) {
        error = "document file " + out.documentFile + " is not <folder>\\<8 digits>.TIF";
        return false;
    }
    return ScanSlots(line, end + 5, out.slots, error);
}

bool CheckImageLine(const std::string& line, size_t& extraFields, std::string& error) {
    // 115 characters of text, 34 quotes and 16 separators make the 165 of a line without extra
    // fields.
    static const size_t widths[17] = {4, 2, 10, 10, 10, 10, 5, 10, 10, 10, 10, 10, 10, 1, 1, 1, 1};
    size_t at = 0;
    extraFields = 0;
    for (size_t f = 0; f < 17; ++f) {
        const std::string where = "field " + std::to_string(f + 1);
        if (f > 0) {
            if (at >= line.size() || line[at] != ';') {
                error = where + " is not preceded by ';'";
                return false;
            }
            ++at;
        }
        // The closing quote is found by width, not searched for, so a quote within the value does
        // not end it.
        if (at + widths[f] + 2 > line.size() || line[at] != '"' || line[at + widths[f] + 1] != '"') {
            error = where + " is not a quoted text of " + std::to_string(widths[f]) + " characters";
            return false;
        }
        std::string value = line.substr(at + 1, widths[f]);
        // Counted from 1, fields 3 to 6 and 10 to 13 must be digits; fields 8 and 9 are as wide
        // but may hold any text.
        bool number = (f >= 2 && f <= 5) || (f >= 9 && f <= 12);
        for (char c : value)
            if (number && !std::isdigit(static_cast<unsigned char>(c))) {
                error = where + " \"" + value + "\" is not a ten-digit number";
                return false;
            }
        // The last test narrows the one before it: fields 15 and 16 may be 0 or 1, but field 17
        // only 0.
        if ((f == 0 && value != "I06v") || (f == 1 && value != "01") || (f == 13 && value != "F" && value != "R") ||
            (f >= 14 && value != "0" && value != "1") || (f == 16 && value != "0")) {
            error = where + " has the unexpected value \"" + value + "\"";
            return false;
        }
        at += widths[f] + 2;
    }
    // Extra fields: ;"text" each; a text may hold quotes, since nothing is escaped.
    while (at < line.size()) {
        if (line.compare(at, 2, ";\"") != 0) {
            error = "extra field " + std::to_string(extraFields + 1) + " does not begin with ;\"";
            return false;
        }
        // Only the sequence ";" ends a text before the line does: ;"a"b";"c" holds two fields, a"b
        // and c.
        size_t close = line.find("\";\"", at + 2);
        size_t stop = close == std::string::npos ? line.size() - 1 : close;
        // With ;" alone at the line's end, `stop` falls on the opening quote, which must not count
        // as the closing one too.
        if (stop < at + 2 || line[stop] != '"') {
            error = "extra field " + std::to_string(extraFields + 1) + " has no closing quote";
            return false;
        }
        ++extraFields;
        at = stop + 1;
    }
    return true;
}
