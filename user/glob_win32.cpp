// Wildcards in the arguments, as the C runtime's expansion would give them:
// FindFirstFileW over the pattern's folder, "." and ".." left out, the
// matches sorted without regard to case.
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "user/args_win32.h"

// One match: the pattern's folder part, then the name found.
static wchar_t* join(const wchar_t* pattern, size_t folder, const wchar_t* name) {
    size_t length = wcslen(name);
    wchar_t* path = (wchar_t*)malloc(sizeof(wchar_t) * (folder + length + 1));
    if (path) {
        memcpy(path, pattern, sizeof(wchar_t) * folder);
        memcpy(path + folder, name, sizeof(wchar_t) * (length + 1));
    }
    return path;
}

static int by_name(const void* a, const void* b) {
    return _wcsicmp(*(const wchar_t* const*)a, *(const wchar_t* const*)b);
}

static int is_dots(const wchar_t* name) {
    return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0;
}

// The matches of pattern, sorted, in a new array of count heap names; 0 when
// no memory is left (what was found is freed).
static int find_all(const wchar_t* pattern, wchar_t*** found, int* count) {
    size_t folder = 0;
    for (size_t i = 0; pattern[i]; i++)
        if (pattern[i] == L'\\' || pattern[i] == L'/' || pattern[i] == L':')
            folder = i + 1;
    *found = nullptr;
    *count = 0;
    int capacity = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern, &data);
    if (find == INVALID_HANDLE_VALUE)
        return 1;
    int ok = 1;
    do {
        if (is_dots(data.cFileName))
            continue;
        if (*count == capacity) {
            capacity = capacity ? capacity * 2 : 8;
            wchar_t** grown = (wchar_t**)realloc(*found, sizeof(wchar_t*) * (size_t)capacity);
            if (!grown) {
                ok = 0;
                break;
            }
            *found = grown;
        }
        wchar_t* path = join(pattern, folder, data.cFileName);
        if (!path) {
            ok = 0;
            break;
        }
        (*found)[(*count)++] = path;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    if (ok && *count > 1)
        qsort(*found, (size_t)*count, sizeof(wchar_t*), by_name);
    return ok;
}

int user_glob(UserArgs* args, const wchar_t* pattern) {
    wchar_t** found;
    int count;
    int ok = find_all(pattern, &found, &count);
    if (ok && count == 0)
        ok = user_args_add(args, pattern);
    for (int i = 0; i < count; i++) {
        if (ok)
            ok = user_args_add(args, found[i]);
        free(found[i]);
    }
    free(found);
    return ok;
}
