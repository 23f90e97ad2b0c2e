// Pictures of a batch through the single run's encoders, into files that get
// their name only once whole.
#include "tools/batch_write.h"

#include <errno.h>
#include <stdio.h>

#include "tools/batch_system.h"
#include "tools/image_png.h"
#include "tools/image_write.h"

// Makes the parent folders, opens a BatchFile, encodes the picture into it as PPM or PNG, and
// commits it under path only when the encoder succeeds; a failed encode is discarded. The separate
// thumbnail test reads pixels[0] only once both sizes are known to be 1.
int batch_is_empty_thumbnail(int32_t width, int32_t height, const uint32_t* pixels) {
    return width == 1 && height == 1 && pixels[0] == 0;
}

int batch_write_picture(const char* path, const SnapPicture* picture, int ppm, char* why, int why_size) {
    if (!batch_make_parents(path, 0777)) {
        batch_reason(why, why_size, "cannot make the folder of", path);
        return 0;
    }
    BatchFile file;
    if (!batch_file_open(path, 0, &file, why, why_size))
        return 0;
    // Alpha goes to the PNG encoder alone, since PPM has no channel for it.
    int ok = ppm ? image_ppm_encode(file.file, picture->pixels, picture->width, picture->height)
                 : image_png_encode(file.file, picture->pixels, picture->width, picture->height, picture->alpha);
    if (!ok) {
        errno = EIO;
        batch_reason(why, why_size, "cannot write", path);
        batch_file_discard(&file);
        return 0;
    }
    return batch_file_commit(&file, path, why, why_size);
}
