#pragma once

int FolderExists(const char* path);
int DeleteFolderTree(const char* path);
