// UTF-8 and the UTF-16 of the Win32 wide-character calls, for Windows files:
// every name or text handed to the system is converted at the call, and what
// the system gives back (a command line, a dropped or chosen file) becomes
// UTF-8 at once.
#pragma once
#include <wchar.h>

// The UTF-16 form of a NUL-terminated UTF-8 text, in a new heap block the
// caller frees; null when the text is not UTF-8 or no memory is left.
wchar_t* wide_from_utf8(const char* text);
// The UTF-8 form of a NUL-terminated UTF-16 text, in a new heap block the
// caller frees; null when no memory is left. An unpaired surrogate becomes
// U+FFFD, as the system's conversion makes it.
char* wide_to_utf8(const wchar_t* text);
