// The Windows command line's arguments as they are gathered: UTF-8 copies in
// a growing array, kept for the rest of the process as the runtime's are.
#pragma once
#include <wchar.h>

struct UserArgs {
    char** items;  // heap copies, then a null after the last
    int count;
    int capacity;
};

// Adds the UTF-8 form of wide; 0 when no memory is left.
int user_args_add(UserArgs* args, const wchar_t* wide);

// glob_win32.cpp: the names that pattern matches, each with the pattern's
// folder in front, in case-insensitive order (as the C runtime's expansion
// gives them); the pattern itself when it matches nothing. 0 when no memory
// is left.
int user_glob(UserArgs* args, const wchar_t* pattern);

// ask_none_win32.cpp or ask_open_win32.cpp, by the form: a command line with no
// argument, handed over once it is read. Returns 0 when the program ends.
int user_ask_missing(int* argc, char*** argv);
