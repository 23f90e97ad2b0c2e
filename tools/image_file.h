// The system's part of writing an image file whole: a new file beside the
// target, and the move that puts it in the target's place.
#pragma once
#include <stdio.h>

// Creates a file of a new name in path's folder, with the permissions a plain
// fopen would give it, and writes its name into temp. Returns the open stream
// ("wb"), or null when none can be made.
FILE* image_file_create(const char* path, char* temp, int temp_size);
// Moves the closed file temp onto path, replacing what path held. Returns 1
// when done, else 0 (temp is then still there).
int image_file_replace(const char* temp, const char* path);
