// New files through CreateFileW (CREATE_NEW picks a name no one else holds),
// moved into place by MoveFileExW, which replaces the target as rename does
// on Linux. The names are UTF-8 until the call.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "path/wide.h"
#include "tools/image_file.h"

// The new file, or INVALID_HANDLE_VALUE with the reason in *error.
static HANDLE create_new(const char* name, DWORD* error) {
    wchar_t* wide = wide_from_utf8(name);
    HANDLE handle = INVALID_HANDLE_VALUE;
    *error = ERROR_INVALID_NAME;
    if (wide) {
        handle = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        *error = GetLastError();
    }
    free(wide);
    return handle;
}

static void delete_file(const char* name) {
    wchar_t* wide = wide_from_utf8(name);
    if (wide)
        DeleteFileW(wide);
    free(wide);
}

// Tries names path.<process>.<n> until one is new; 0 when none can be made.
static HANDLE create_beside(const char* path, char* temp, int temp_size) {
    for (unsigned n = 0; n < 1000; n++) {
        if (snprintf(temp, (size_t)temp_size, "%s.%lx.%u", path, GetCurrentProcessId(), n) >= temp_size)
            return INVALID_HANDLE_VALUE;
        DWORD error;
        HANDLE handle = create_new(temp, &error);
        if (handle != INVALID_HANDLE_VALUE || error != ERROR_FILE_EXISTS)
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
        delete_file(temp);
        return nullptr;
    }
    FILE* file = _fdopen(fd, "wb");
    if (!file) {
        _close(fd);
        delete_file(temp);
    }
    return file;
}

int image_file_replace(const char* temp, const char* path) {
    wchar_t* wide_temp = wide_from_utf8(temp);
    wchar_t* wide_path = wide_from_utf8(path);
    int done = wide_temp && wide_path && MoveFileExW(wide_temp, wide_path, MOVEFILE_REPLACE_EXISTING) != 0;
    free(wide_temp);
    free(wide_path);
    return done;
}
