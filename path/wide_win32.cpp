// The conversions through the system's own, which knows every script:
// MultiByteToWideChar and WideCharToMultiByte with the UTF-8 code page.
#include <stdlib.h>
#include <windows.h>

#include "path/wide.h"

wchar_t* wide_from_utf8(const char* text) {
    // Invalid bytes are refused rather than replaced: a name with them names no file.
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (count <= 0)
        return nullptr;
    wchar_t* wide = (wchar_t*)malloc(sizeof(wchar_t) * (size_t)count);
    if (wide && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, count) != count) {
        free(wide);
        return nullptr;
    }
    return wide;
}

char* wide_to_utf8(const wchar_t* text) {
    int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return nullptr;
    char* bytes = (char*)malloc((size_t)count);
    if (bytes && WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, count, nullptr, nullptr) != count) {
        free(bytes);
        return nullptr;
    }
    return bytes;
}
