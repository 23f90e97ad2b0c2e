// The completion scripts, one generator per shell.
#include <string.h>

#include "cli/cli.h"

int cli_complete(const CliProgram* program, const char* shell) {
    (void)program;
    (void)shell;
    return 0;
}
