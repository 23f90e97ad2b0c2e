// Messages of a program without a console: each in a box titled "Demo", as
// the window is, shown until the user closes it. The box disables the
// thread's windows while it is up, so the model's window waits for it.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "path/wide.h"
#include "user/user.h"

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-formatted, as the program's messages are
void user_message(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The console's line break before the message has no place in a box.
    const char* line = text;
    while (*line == '\n')
        line++;
    wchar_t* wide = wide_from_utf8(line);
    MessageBoxW(nullptr, wide ? wide : L"", L"Demo", MB_OK | MB_ICONWARNING | MB_TASKMODAL);
    free(wide);
}
