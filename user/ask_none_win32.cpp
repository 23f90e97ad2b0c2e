// A console program asks for nothing: with no argument it says how it is used.
#include "user/args_win32.h"

int user_ask_missing(int* argc, char*** argv) {
    (void)argc;
    (void)argv;
    return 1;
}
