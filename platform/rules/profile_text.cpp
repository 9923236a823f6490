// Profile (INI) texts read and edited with the rules of the platform's
// GetPrivateProfileStringA and WritePrivateProfileStringA, as measured under
// Wine: the posix backend runs them over a file's bytes, the unit tests'
// recording platform over texts in memory. An edit changes only the bytes it
// concerns, and each line that is added ends with CR LF.
#include "rules/profile_text.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "text/case_fold.h"

namespace {

// A comment (';' first) is found when asked for by its whole name, ';' included,
// but is never listed.
enum LineKind { LINE_BLANK, LINE_COMMENT, LINE_SECTION, LINE_KEY, LINE_OTHER };

struct Line {
    size_t begin;  // first byte of the line
    size_t end;    // end of its text, before the line break
    size_t next;   // first byte of the next line
    LineKind kind;
    std::string name;   // section or key name, trimmed
    size_t valueBegin;  // key: the byte after '='
    std::string value;  // key: the value, trimmed
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1a;
}

// Texts are C strings to the platform: a NUL inside a line ends the name or value.
std::string Trimmed(const std::string& text, size_t begin, size_t end) {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    std::string out = text.substr(begin, end - begin);
    size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    return out;
}

std::string TrimmedName(const char* name) {
    std::string text = name;
    return Trimmed(text, 0, text.size());
}

// Names match without regard to ASCII case.
bool SameName(const std::string& a, const std::string& b) {
    return SameTextIgnoringCase(a.data(), a.size(), b.data(), b.size());
}

// The position of the first `c` at or after `from`, or the text's size.
size_t NextOf(const std::string& text, char c, size_t from) {
    if (from >= text.size()) return text.size();
    const void* found = std::memchr(text.data() + from, c, text.size() - from);
    return found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) : text.size();
}

// The last `c` among the `count` bytes at `from`, or nullptr (memrchr, which
// not every C library has).
const char* LastOf(const char* from, char c, size_t count) {
    while (count > 0)
        if (from[--count] == c) return from + count;
    return nullptr;
}

// Lines end at CR LF, LF or a lone CR; the last one may have no break. The
// searches are the C library's, and the next CR and LF are kept from line to
// line, so a file is read through about once.
std::vector<Line> ParseLines(const std::string& text) {
    std::vector<Line> lines;
    size_t breaks = 0;  // every line but the last ends at one of them: room for all at once
    for (size_t at = NextOf(text, '\n', 0); at < text.size(); at = NextOf(text, '\n', at + 1)) ++breaks;
    for (size_t at = NextOf(text, '\r', 0); at < text.size(); at = NextOf(text, '\r', at + 1)) ++breaks;
    lines.reserve(breaks + 1);
    size_t pos = 0;
    size_t nextCr = NextOf(text, '\r', 0), nextLf = NextOf(text, '\n', 0);
    while (pos < text.size()) {
        Line line{pos, pos, pos, LINE_OTHER, {}, 0, {}};
        if (nextCr < pos) nextCr = NextOf(text, '\r', pos);
        if (nextLf < pos) nextLf = NextOf(text, '\n', pos);
        const size_t end = nextCr < nextLf ? nextCr : nextLf;
        line.end = end;
        if (end < text.size())
            line.next = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? end + 2 : end + 1;
        else
            line.next = end;
        pos = line.next;

        size_t s = line.begin, e = line.end;
        while (s < e && IsBlank(text[s])) ++s;
        while (e > s && IsBlank(text[e - 1])) --e;
        if (s == e) {
            line.kind = LINE_BLANK;
        } else {
            // A section is '[' and the line's last ']' after it, searched within the line only.
            const void* close = text[s] == '[' ? LastOf(text.data() + s + 1, ']', e - s - 1) : nullptr;
            if (close != nullptr) {
                line.kind = LINE_SECTION;
                line.name = Trimmed(text, s + 1, static_cast<size_t>(static_cast<const char*>(close) - text.data()));
            } else {
                const void* found = std::memchr(text.data() + s, '=', e - s);
                if (found != nullptr) {
                    const size_t equals = static_cast<size_t>(static_cast<const char*>(found) - text.data());
                    line.kind = text[s] == ';' ? LINE_COMMENT : LINE_KEY;
                    line.name = Trimmed(text, s, equals);
                    line.valueBegin = equals + 1;
                    line.value = Trimmed(text, equals + 1, e);
                }
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Index of the first section of that name, or -1. Later sections of the same name are never searched.
int FindSection(const std::vector<Line>& lines, const std::string& name) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == LINE_SECTION && SameName(lines[i].name, name)) return static_cast<int>(i);
    return -1;
}

// One past the last line of the section that starts at `header`.
size_t SectionEnd(const std::vector<Line>& lines, size_t header) {
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != LINE_SECTION) ++i;
    return i;
}

int FindKey(const std::vector<Line>& lines, int header, const std::string& name) {
    if (header < 0) return -1;
    size_t end = SectionEnd(lines, static_cast<size_t>(header));
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
        if ((lines[i].kind == LINE_KEY || lines[i].kind == LINE_COMMENT) && SameName(lines[i].name, name))
            return static_cast<int>(i);
    return -1;
}

// Copies a value as the platform does: a value enclosed in one pair of equal
// quotation marks loses them, but the cut to size - 1 comes first, so a cut
// value loses its last kept character instead of the closing mark.
uint32_t CopyValue(char* buffer, uint32_t size, const char* value) {
    bool quoted = false;
    if ((value[0] == '"' || value[0] == '\'') && value[1] && value[std::strlen(value) - 1] == value[0]) {
        quoted = true;
        ++value;
    }
    size_t length = std::strlen(value);
    size_t n = length < size - 1 ? length : size - 1;
    if (quoted && size >= length && n > 0) --n;
    std::memcpy(buffer, value, n);
    buffer[n] = '\0';
    return static_cast<uint32_t>(n);
}

// A list of NUL-ended names and one more NUL. When it does not fit, the last
// name is cut and followed by two NULs, and the result is size - 2.
uint32_t CopyList(char* buffer, uint32_t size, const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        list += name;
        list += '\0';
    }
    if (list.empty()) {
        buffer[0] = '\0';
        if (size >= 2) buffer[1] = '\0';
        return 0;
    }
    list += '\0';
    if (list.size() <= size) {
        std::memcpy(buffer, list.data(), list.size());
        return static_cast<uint32_t>(list.size() - 1);
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

}  // namespace

// Missing file, section or key: the default, with its trailing blanks cut and
// its quotes handled like a value's. A key given as `key=` is found and empty.
// Section NULL lists the sections, key NULL the keys of the section.
uint32_t ProfileTextGetString(const std::string& text, const char* section, const char* key, const char* defaultText,
                              char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    std::vector<Line> lines = ParseLines(text);

    if (!section) {
        std::vector<std::string> names;
        for (const Line& line : lines)
            if (line.kind == LINE_SECTION) names.push_back(line.name);
        return CopyList(buffer, size, names);
    }
    int header = FindSection(lines, TrimmedName(section));
    if (!key) {
        std::vector<std::string> names;
        if (header >= 0) {
            size_t end = SectionEnd(lines, static_cast<size_t>(header));
            for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
                if (lines[i].kind == LINE_KEY) names.push_back(lines[i].name);
        }
        return CopyList(buffer, size, names);
    }
    int found = FindKey(lines, header, TrimmedName(key));
    if (found >= 0) return CopyValue(buffer, size, lines[static_cast<size_t>(found)].value.c_str());

    std::string fallback = defaultText ? defaultText : "";
    size_t keep = fallback.size();
    while (keep > 1 && fallback[keep - 1] == ' ') --keep;  // a default of one blank stays
    fallback.resize(keep);
    return CopyValue(buffer, size, fallback.c_str());
}

// Value NULL removes the key, key NULL the section (the first of that name).
// A new key goes after the last non-blank line of its section, a new section at
// the end of the text. False when nothing changed: a removal that found nothing.
bool ProfileTextWriteString(std::string* text, const char* section, const char* key, const char* value) {
    std::vector<Line> lines = ParseLines(*text);
    int header = FindSection(lines, TrimmedName(section));
    if (!key) {
        if (header < 0) return false;
        size_t end = SectionEnd(lines, static_cast<size_t>(header));
        size_t from = lines[static_cast<size_t>(header)].begin;
        size_t to = end < lines.size() ? lines[end].begin : text->size();
        text->erase(from, to - from);
        return true;
    }
    int found = FindKey(lines, header, TrimmedName(key));
    if (!value) {
        if (found < 0) return false;
        const Line& line = lines[static_cast<size_t>(found)];
        text->erase(line.begin, line.next - line.begin);
        return true;
    }

    const char* stored = value;
    while (*stored && IsBlank(*stored)) ++stored;  // the platform drops a value's leading blanks
    if (found >= 0) {
        const Line& line = lines[static_cast<size_t>(found)];
        text->replace(line.valueBegin, line.end - line.valueBegin, stored);
    } else if (header >= 0) {
        size_t end = SectionEnd(lines, static_cast<size_t>(header));
        size_t last = static_cast<size_t>(header);
        for (size_t i = last + 1; i < end; ++i)
            if (lines[i].kind != LINE_BLANK) last = i;
        std::string added = std::string(key) + "=" + stored + "\r\n";
        const Line& after = lines[last];
        if (after.next == after.end) added.insert(0, "\r\n");  // the file's last line had no break
        text->insert(after.next, added);
    } else {
        if (!text->empty() && text->back() != '\n' && text->back() != '\r') *text += "\r\n";
        *text += std::string("[") + section + "]\r\n" + key + "=" + stored + "\r\n";
    }
    return true;
}

// The trimmed text of the key's line, before any quote rule.
bool ProfileTextFindValue(const std::string& text, const char* section, const char* key, std::string* value) {
    std::vector<Line> lines = ParseLines(text);
    int found = FindKey(lines, FindSection(lines, TrimmedName(section)), TrimmedName(key));
    if (found < 0) return false;
    *value = lines[static_cast<size_t>(found)].value;
    return true;
}

// All NULL is the cache flush: it succeeds and touches no file; a section of
// NULL with anything else fails. A missing file is made, empty, by a removal;
// a removal that finds nothing leaves an existing file as it was.
ProfileWriteStep ProfileFileWrite(std::string* text, bool exists, const char* section, const char* key,
                                  const char* value) {
    if (!section) return (!key && !value) ? PROFILE_KEEPS_FILE : PROFILE_FAILS;
    if (!exists) text->clear();
    if (!exists && (!key || !value)) return PROFILE_WRITES_FILE;
    return ProfileTextWriteString(text, section, key, value) ? PROFILE_WRITES_FILE : PROFILE_KEEPS_FILE;
}

bool ProfileTextIsWide(const std::string& text) {
    return text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'));
}
