// A console program asks for nothing: with no argument it says how it is used.
#include "user/user.h"

int user_ask_missing(int* argc, char*** argv) {
    (void)argc;
    (void)argv;
    return 1;
}
