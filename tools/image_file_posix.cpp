// New files through mkstemp, moved into place by rename.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/image_file.h"

FILE* image_file_create(const char* path, char* temp, int temp_size) {
    if (snprintf(temp, (size_t)temp_size, "%s.XXXXXX", path) >= temp_size)
        return nullptr;
    int fd = mkstemp(temp);
    if (fd < 0)
        return nullptr;
    // mkstemp makes the file 0600; a picture is as readable as any new file.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(temp);
    }
    return file;
}

int image_file_replace(const char* temp, const char* path) {
    return rename(temp, path) == 0;
}
