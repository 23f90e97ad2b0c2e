// The completion scripts, one generator per shell, and what they share: the
// description's option and operand lists in the shells' terms.
#include "cli/cli_complete.h"

#include <stdio.h>
#include <string.h>

// Picks the generator for a shell by its name and gives the generators one view of the
// description: kinds as words the scripts can branch on, word sets as text, and a single index
// that runs over the program's own options and then the common ones. All output goes straight to
// standard output.
const char* cli_kind_name(CliComplete complete) {
    switch (complete) {
    case CLI_WORDS: return "words";
    case CLI_LIST: return "list";
    case CLI_FRAMED: return "framed";
    case CLI_MODEL: return "model";
    case CLI_FILE: return "file";
    case CLI_DIR: return "dir";
    default: return "any";
    }
}

void cli_print_words(CliWords words) {
    for (int i = 0; words && words(i); i++)
        printf(" %s", words(i));
}

void cli_print_template(const char* text, const char* program) {
    for (const char* p = text; *p; p++) {
        if (strncmp(p, "@P@", 3) == 0) {
            fputs(program, stdout);
            // The loop's own p++ steps over the marker's third character.
            p += 2;
        } else {
            putchar(*p);
        }
    }
}

// "--" is the last common option.
int cli_option_count(const CliProgram* program) {
    return program->option_count + cli_common_option_count - 1;
}

const CliOption* cli_option(const CliProgram* program, int i) {
    // With 5 options of its own, a program's index 5 is cli_common_options[0], --help.
    return i < program->option_count ? &program->options[i] : &cli_common_options[i - program->option_count];
}

int cli_complete(const CliProgram* program, const char* shell) {
    if (strcmp(shell, "bash") == 0)
        cli_complete_bash(program);
    else if (strcmp(shell, "zsh") == 0)
        cli_complete_zsh(program);
    else if (strcmp(shell, "fish") == 0)
        cli_complete_fish(program);
    else
        return 0;
    return 1;
}
