// On Linux the arguments are the bytes the program was given, UTF-8 file
// names included, and the shell has expanded the wildcards.
#include "user/user.h"

int user_args(int* argc, char*** argv) {
    (void)argc;
    (void)argv;
    return 1;
}
