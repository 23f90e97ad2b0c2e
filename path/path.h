// Opening files by name. A path is UTF-8 in every program on every system;
// these calls hand it to the system in the system's own form, so a name in
// any script opens (on Windows, where the byte form would be the ANSI code
// page's, through the wide-character calls).
#pragma once
#include <stdio.h>

// fopen(path, mode): null when the file cannot be opened.
FILE* path_open(const char* path, const char* mode);
// remove(path): 0 when done.
int path_remove(const char* path);
