// The UTF-16 command line, split by the shell's own rules (CommandLineToArgvW)
// and made UTF-8: the arguments that the C runtime gives main are in the
// ANSI code page, in which a name in most scripts cannot be written at all.
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <shellapi.h>

#include "path/wide.h"
#include "user/args_win32.h"
#include "user/user.h"

int user_args_add(UserArgs* args, const wchar_t* wide) {
    if (args->count + 1 >= args->capacity) {
        int capacity = args->capacity ? args->capacity * 2 : 8;
        char** items = (char**)realloc(args->items, sizeof(char*) * (size_t)capacity);
        if (!items)
            return 0;
        args->items = items;
        args->capacity = capacity;
    }
    char* item = wide_to_utf8(wide);
    if (!item)
        return 0;
    args->items[args->count++] = item;
    args->items[args->count] = nullptr;
    return 1;
}

// Every argument after the program's name that holds * or ? is a pattern.
static int gather(UserArgs* args, wchar_t** wide, int count) {
    for (int i = 0; i < count; i++) {
        int pattern = i > 0 && wcspbrk(wide[i], L"*?") != nullptr;
        if (!(pattern ? user_glob(args, wide[i]) : user_args_add(args, wide[i])))
            return 0;
    }
    return 1;
}

int user_args(int* argc, char*** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Without memory for a copy the runtime's own arguments stay.
    if (!wide)
        return 1;
    UserArgs args = {nullptr, 0, 0};
    int gathered = gather(&args, wide, count);
    LocalFree(wide);
    if (!gathered) {
        for (int i = 0; i < args.count; i++)
            free(args.items[i]);
        free(args.items);
        return 1;
    }
    *argc = args.count;
    *argv = args.items;
    if (args.count == 1)
        return user_ask_missing(argc, argv);
    return 1;
}
