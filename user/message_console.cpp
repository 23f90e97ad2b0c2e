// Messages on standard output, byte for byte as formatted. Flushed at once:
// a message can come while the window is open, long before the program ends.
#include <stdarg.h>
#include <stdio.h>

#include "user/user.h"

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-formatted, as the program's messages are
void user_message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

void user_text(int mistake, const char* text) {
    fputs(text, mistake ? stderr : stdout);
    fflush(mistake ? stderr : stdout);
}
