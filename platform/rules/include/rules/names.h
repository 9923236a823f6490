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

// A character that Windows refuses in every name: < > : " | ? * or a control character.
bool IsRefusedInName(unsigned char c);

// False when the last name of `path` holds a character that Windows refuses in
// a name. Both '\' and '/' separate names; the second byte of a double-byte
// character is neither.
bool NameCanBeMade(const char* path, LeadByteTest isLeadByte);

// True when a folder or file named `name` would be made with exactly that name,
// which is what the plug-in asks of a batch name before it makes its folder.
// '\' and '/' both separate folders; each name between them has no refused
// character, no blank or dot at its end (which the platform would drop: this
// refuses "." and ".." too), and is no device name (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, in any case, with or without an extension). A null name is
// not judged here.
bool NameKeptAsGiven(const char* name, LeadByteTest isLeadByte);

// The platform's wildcards, without regard to case: '*' any run, '?' any one
// character. "*.*" matches every name, those without a dot too.
bool NameMatchesPattern(const char* pattern, const char* name);
