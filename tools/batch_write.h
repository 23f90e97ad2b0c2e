// A batch's files: a picture, and the folders above it made as needed.
#pragma once
#include "tools/snap_picture.h"

// The picture as PPM (with ppm; a frame) or PNG, written whole under path.
// Returns 0 with why set when it cannot be.
int batch_write_picture(const char* path, const SnapPicture* picture, int ppm, char* why, int why_size);

// Whether a thumbnail is what the crop makes of a frame with nothing drawn:
// one transparent pixel.
int batch_is_empty_thumbnail(int32_t width, int32_t height, const uint32_t* pixels);
