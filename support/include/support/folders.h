#pragma once

// `path` holds at most 259 characters, as each caller's 260-byte buffer does.
int FolderExists(const char* path);
int DeleteFolderTree(const char* path);

// True when FolderExists and DeleteFolderTree can list `path`: its pattern
// "%s\*.*" fits the 260-byte path buffer, so the folder has at most 255 characters.
bool FolderIsListable(const char* path);
