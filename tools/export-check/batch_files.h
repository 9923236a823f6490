// Parsing of the two index files of a batch folder, from their bytes.
#pragma once

#include <string>
#include <vector>

// The bytes of the file at `path` (as the OS names it), whole; false when it cannot be read.
bool ReadText(const std::string& path, std::string& text);

struct IndexLine {
    std::string documentFile;  // as written, Windows-style
    size_t slots = 0;          // index slots after the document file
};

// Splits `text` into lines ended by CR LF. With `quoteAware`, a CR or LF inside double
// quotes belongs to the field (INDEX.DAT doubles its quotes, so they pair up; IMAGES.DAT
// does not, so it is split plainly). False, with `error` set, when the text does not end
// with CR LF or holds a bare CR or LF. `cut` tells the first of those: only the last line
// lacks its CR LF (a line that a stop cut short), and `lines` holds every whole line.
bool SplitCrLfLines(const std::string& text, bool quoteAware, std::vector<std::string>& lines, std::string& error,
                    bool& cut);

// One INDEX.DAT line: MIRSAK;<folder>\<8+ digits>.TIF;<slots>, each slot empty or quoted
// with inner quotes doubled. False with `error` set otherwise.
bool ParseIndexLine(const std::string& line, IndexLine& out, std::string& error);

// One IMAGES.DAT line: the 17 quoted fixed fields of their fixed widths (165 characters),
// then zero or more ;"..." extra fields. False with `error` set otherwise.
bool CheckImageLine(const std::string& line, size_t& extraFields, std::string& error);
