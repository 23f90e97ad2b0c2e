// The batch's system calls on Windows, on the wide-character API: paths
// stay UTF-8 inside the program and become UTF-16 at each call. A picture is
// written under a temporary name beside its path (CREATE_NEW picks one no
// one else holds) and moved onto it by MoveFileExW; Ctrl+C lets the model in
// hand finish, so the file in writing is always completed or removed.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "path/wide.h"
#include "tools/batch_system.h"

// In UTF-16 units, the terminator included. At 64 KB each, the wide buffers are static rather than
// on the stack, so the functions that hold them must not run on two threads at once.
enum { WIDE_PATH = 32768 };

// The UTF-16 form of a path into a buffer of WIDE_PATH characters.
static int widen(const char* path, wchar_t* wide) {
    wchar_t* converted = wide_from_utf8(path);
    // Strictly less, which leaves room for the terminator. The converted string is freed whether
    // it fits or not.
    int ok = converted && wcslen(converted) < WIDE_PATH;
    if (ok)
        wcscpy(wide, converted);
    free(converted);
    return ok;
}

static char* narrow(const wchar_t* wide) {
    return wide_to_utf8(wide);
}

// The system's last error in the words of the C library's messages, so
// that the lines read as they do on Linux where the errors are alike.
static void last_error_text(char* text, size_t size) {
    // Read before any other call can replace it.
    DWORD error = GetLastError();
    int code = 0;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: code = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT: code = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: code = ENOSPC; break;
    case ERROR_FILENAME_EXCED_RANGE: code = ENAMETOOLONG; break;
    // An error without a counterpart leaves code at 0 and is put in the system's own words below.
    default: break;
    }
    if (code) {
        snprintf(text, size, "%s", strerror(code));
        return;
    }
    // No arguments are passed, so IGNORE_INSERTS leaves placeholders such as %1 in the message as
    // they stand.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             (DWORD)size, nullptr);
    // System messages end in a full stop and a line break; both go, so the text can stand at the
    // end of a line of the batch's own.
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.'))
        text[--n] = '\0';
    // Reached when the system has no message for the error or it does not fit, so the number is
    // still told.
    if (n == 0)
        snprintf(text, size, "error %lu", (unsigned long)error);
}

void batch_reason(char* why, int why_size, const char* what, const char* path) {
    char text[256];
    last_error_text(text, sizeof text);
    // When the line would be cut, the path is left out and the reason kept.
    if (snprintf(why, (size_t)why_size, "%s %s: %s", what, path, text) >= why_size)
        snprintf(why, (size_t)why_size, "%s: %s", what, text);
}

static int64_t unix_ns(FILETIME time) {
    int64_t ticks = (int64_t)((uint64_t)time.dwHighDateTime << 32 | time.dwLowDateTime);
    // A FILETIME counts steps of 100 ns from 1601. The constant is the count at the start of 1970,
    // so one step past it gives 100 ns, and earlier times come out negative.
    return (ticks - 116444736000000000LL) * 100;
}

// The volume and index that name the file itself.
static void file_id(const wchar_t* wide, BatchStat* out) {
    // Asks for no access to the contents and shares everything, so a file that another program has
    // open can usually still be identified. On failure the id stays zero, as batch_stat set it.
    HANDLE handle = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
        out->id[0] = info.dwVolumeSerialNumber;
        out->id[1] = (uint64_t)info.nFileIndexHigh << 32 | info.nFileIndexLow;
    }
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

int batch_stat(const char* path, BatchStat* out, char* why, int why_size) {
    static wchar_t wide[WIDE_PATH];
    WIN32_FILE_ATTRIBUTE_DATA data;
    *out = BatchStat{};
    if (!widen(path, wide) || !GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) {
        last_error_text(why, (size_t)why_size);
        return BATCH_MISSING;
    }
    // Whatever is not a folder counts as a file here; BATCH_OTHER is not returned.
    out->kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? BATCH_FOLDER : BATCH_FILE;
    out->bytes = (int64_t)((uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow);
    out->mtime_ns = unix_ns(data.ftLastWriteTime);
    // A folder's id stays zero, so ids tell only files apart.
    if (out->kind == BATCH_FILE)
        file_id(wide, out);
    return out->kind;
}

int batch_folder_entries(const char* folder, char*** entries, char* why, int why_size) {
    static wchar_t wide[WIDE_PATH];
    char pattern[WIDE_PATH];
    // The search takes a pattern, not a folder: models becomes models\*.
    if (snprintf(pattern, sizeof pattern, "%s\\*", folder) >= (int)sizeof pattern || !widen(pattern, wide)) {
        snprintf(why, (size_t)why_size, "its name is too long");
        return -1;
    }
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(wide, &found);
    if (find == INVALID_HANDLE_VALUE) {
        last_error_text(why, (size_t)why_size);
        return -1;
    }
    BatchEntries list = {nullptr, 0, 0, 0};
    // FindFirstFileW has already delivered an entry, so it is handled before the next is asked
    // for.
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0)
            batch_entries_add(&list, narrow(found.cFileName));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return batch_entries_finish(&list, entries, why, why_size);
}

int batch_is_folder_link(const char* path) {
    static wchar_t wide[WIDE_PATH];
    DWORD attributes = widen(path, wide) ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    // Symbolic links and junctions both carry the reparse attribute. The invalid value has every
    // bit set, so it must be ruled out before the bit is tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The mode has no use here: new folders get the default security. For C:\a\b\x.png the path is cut
// to C:\a\b, the loop makes C:\a, and the last call makes C:\a\b.
int batch_make_parents(const char* path, int) {
    static wchar_t wide[WIDE_PATH];
    if (!widen(path, wide))
        return 0;
    wchar_t* last = nullptr;
    // Windows takes either slash, and a path may mix them, so the last of both kinds is sought.
    for (wchar_t* p = wide; *p; p++)
        if (*p == L'/' || *p == L'\\')
            last = p;
    if (!last || last == wide)
        return 1;
    *last = L'\0';
    DWORD attributes = GetFileAttributesW(wide);
    // Something has the name already: a folder will do, a file in its place will not.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    for (wchar_t* p = wide + 1; *p; p++) {
        // The slash after a drive's colon is passed over, since the drive itself is not to be
        // made.
        if ((*p != L'/' && *p != L'\\') || p[-1] == L':')
            continue;
        wchar_t slash = *p;
        *p = L'\0';
        // The result is not looked at, because a folder that exists already fails here too; the
        // call after the loop decides.
        CreateDirectoryW(wide, nullptr);
        *p = slash;
    }
    return CreateDirectoryW(wide, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Nothing to set up: the workers ignore Ctrl+C, so no handler has to remove their file.
void batch_file_guard() {}

int batch_file_open(const char* path, int private_file, BatchFile* file, char* why, int why_size) {
    static wchar_t wide[WIDE_PATH];
    *file = BatchFile{};
    // Zero is a valid descriptor, so the cleared struct must not keep it: a discard would close
    // it.
    file->fd = -1;
    file->private_file = private_file;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Only a name already taken leads to the next number; other errors end the search. Process 500
    // tries a.png.1f4.0, then a.png.1f4.1, the process number being in hex.
    for (unsigned n = 0; n < 1000 && handle == INVALID_HANDLE_VALUE; n++) {
        if (snprintf(file->temp, sizeof file->temp, "%s.%lx.%u", path, GetCurrentProcessId(), n) >=
                (int)sizeof file->temp ||
            !widen(file->temp, wide))
            break;
        // Shared with no one, so the file must be closed before it can be moved or deleted.
        handle = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        batch_reason(why, why_size, "cannot write", path);
        return 0;
    }
    // Set before the steps that may still fail, so that the discard deletes the file.
    file->named = 1;
    // On success the descriptor owns the handle and closes it. Only when this call fails does the
    // handle need a CloseHandle of its own.
    file->fd = _open_osfhandle((intptr_t)handle, _O_BINARY);
    file->file = file->fd >= 0 ? _fdopen(file->fd, "wb") : nullptr;
    if (!file->file) {
        if (file->fd < 0)
            CloseHandle(handle);
        batch_reason(why, why_size, "cannot write", path);
        batch_file_discard(file);
        return 0;
    }
    return 1;
}

void batch_file_discard(BatchFile* file) {
    static wchar_t wide[WIDE_PATH];
    if (file->file)
        fclose(file->file);
    else if (file->fd >= 0)
        _close(file->fd);
    file->file = nullptr;
    file->fd = -1;
    // Comes after the closing, as an open file that is not shared cannot be deleted. Clearing
    // named then makes a second discard do nothing.
    if (file->named && widen(file->temp, wide))
        DeleteFileW(wide);
    file->named = 0;
}

int batch_file_commit(BatchFile* file, const char* path, char* why, int why_size) {
    static wchar_t wide_temp[WIDE_PATH], wide_path[WIDE_PATH];
    int ok = fflush(file->file) == 0 && !ferror(file->file);
    // fclose stands first so that it runs even when the flush failed; with ok in front, the file
    // would stay open. Its own failure counts as a failed write.
    ok = fclose(file->file) == 0 && ok;
    // Cleared so that a discard after a failed move does not close the stream twice.
    file->file = nullptr;
    file->fd = -1;
    ok = ok && widen(file->temp, wide_temp) && widen(path, wide_path) &&
         MoveFileExW(wide_temp, wide_path, MOVEFILE_REPLACE_EXISTING);
    if (!ok) {
        batch_reason(why, why_size, "cannot write", path);
        // named is still set, so this deletes the temporary file.
        batch_file_discard(file);
        return 0;
    }
    file->named = 0;
    return 1;
}

int batch_is_terminal() {
    return _isatty(_fileno(stderr));
}

int64_t batch_memory_available() {
    MEMORYSTATUSEX status;
    // The call fails unless the struct's size is filled in beforehand.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? (int64_t)status.ullAvailPhys : -1;
}
