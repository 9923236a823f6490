// The name of the file that a new document is written to before it takes its own.
#pragma once

#include <cstdint>
#include <string>

// Beside the document and no longer than it: the document's name with its end written over
// by the process number (8 hex digits, the low ones where the name is shorter) and ".new".
// A name of fewer than 5 characters, or one that this would leave as it is, gets
// "<name>.<8 hex digits>.new" instead.
std::string SparePath(const std::string& documentPath, uint32_t process);
