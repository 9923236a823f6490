// The platform's rules for names in folders: what a last name becomes, which
// names cannot be made, and how FindFirstFileA's patterns match. The posix
// backend applies them to the disk, the unit tests' recording platform to its
// files in memory. Letters match without regard to case (text/case_fold.h).
#pragma once

#include <string>

// Whether `byte` begins a double-byte character in the ANSI code page in use.
typedef int (*LeadByteTest)(unsigned char byte);

// "f." and "f " name "f": the last name of `path` (after its last `separator`)
// loses the dots and blanks at its end; "." and ".." stay what they are, and so
// does a name of blanks only.
void DropTrailingDotsAndBlanks(std::string* path, char separator);

// False when the last name of `path` holds a character that Windows refuses in
// a name: < > : " | ? * or a control character. Both '\' and '/' separate
// names; the second byte of a double-byte character is neither.
bool NameCanBeMade(const char* path, LeadByteTest isLeadByte);

// The platform's wildcards, without regard to case: '*' any run, '?' any one
// character. "*.*" matches every name, those without a dot too.
bool NameMatchesPattern(const char* pattern, const char* name);
