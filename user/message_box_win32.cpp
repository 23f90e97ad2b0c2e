// Messages of a program without a console: each in a box titled "Demo", as
// the window is, shown until the user closes it. The box disables the
// thread's windows while it is up, so the model's window waits for it.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "path/wide.h"
#include "user/user.h"

// The formatted text in a heap block of its own size: a message may hold a
// path of any length, and a cut one could end inside a character.
static char* format_text(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, again);
    va_end(again);
    char* text = length >= 0 ? (char*)malloc((size_t)length + 1) : nullptr;
    if (text)
        vsnprintf(text, (size_t)length + 1, format, args);
    return text;
}

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-formatted, as the program's messages are
void user_message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = format_text(format, args);
    va_end(args);
    // The console's line break before the message has no place in a box.
    const char* line = text ? text : "";
    while (*line == '\n')
        line++;
    wchar_t* wide = wide_from_utf8(line);
    MessageBoxW(nullptr, wide ? wide : L"", L"Demo", MB_OK | MB_ICONWARNING | MB_TASKMODAL);
    free(wide);
    free(text);
}

// A program without a console answers --help and its mistakes in a box too,
// or they would be seen nowhere.
void user_text(int mistake, const char* text) {
    wchar_t* wide = wide_from_utf8(text);
    MessageBoxW(nullptr, wide ? wide : L"", L"Demo",
                MB_OK | MB_TASKMODAL | (mistake ? MB_ICONWARNING : MB_ICONINFORMATION));
    free(wide);
}
