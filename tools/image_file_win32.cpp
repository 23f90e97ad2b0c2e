// New files through CreateFileA (CREATE_NEW picks a name no one else holds),
// moved into place by MoveFileExA, which replaces the target as rename does
// on Linux.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "tools/image_file.h"

// Tries names path.<process>.<n> until one is new; 0 when none can be made.
static HANDLE create_beside(const char* path, char* temp, int temp_size) {
    for (unsigned n = 0; n < 1000; n++) {
        if (snprintf(temp, (size_t)temp_size, "%s.%lx.%u", path, GetCurrentProcessId(), n) >= temp_size)
            return INVALID_HANDLE_VALUE;
        HANDLE handle = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return handle;
    }
    return INVALID_HANDLE_VALUE;
}

FILE* image_file_create(const char* path, char* temp, int temp_size) {
    HANDLE handle = create_beside(path, temp, temp_size);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    int fd = _open_osfhandle((intptr_t)handle, _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        DeleteFileA(temp);
        return nullptr;
    }
    FILE* file = _fdopen(fd, "wb");
    if (!file) {
        _close(fd);
        DeleteFileA(temp);
    }
    return file;
}

int image_file_replace(const char* temp, const char* path) {
    return MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING) != 0;
}
