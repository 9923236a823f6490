#pragma once

// `path` holds at most 259 characters, as each caller's 260-byte buffer does.
int FolderExists(const char* path);
int DeleteFolderTree(const char* path);

// True when FolderExists and DeleteFolderTree can list `path`: its pattern
// "%s\*.*" fits the 260-byte path buffer, so the folder has at most 255 characters.
bool FolderIsListable(const char* path);

// True when a folder or file named `name` would be made with exactly that name.
// '\\' and '/' both separate folders; each name between them has no character
// that the platform refuses in a name (< > : " | ? * and control characters), no
// blank or dot at its end, which the platform would drop, and is no device name
// (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with or without an extension).
bool NameKeptAsGiven(const char* name);
