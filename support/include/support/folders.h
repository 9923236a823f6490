#pragma once

int FolderExists(const char* path);
int DeleteFolderTree(const char* path);

// True when FolderExists and DeleteFolderTree can list `path`: its pattern
// "%s\*.*" fits the 260-byte path buffer, so the folder has at most 255 characters.
bool FolderIsListable(const char* path);

// True when a folder or file named `name` would be made with exactly that name:
// no character that the platform refuses in a name (< > : " / | ? * and control
// characters) and no blank or dot at its end, which the platform would drop.
bool NameKeptAsGiven(const char* name);
