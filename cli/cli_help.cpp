// --help and --version, from the program's description.
#include <stdio.h>
#include <string.h>

#include "cli/cli.h"

// The option column's width: the longest "--name VALUE" up to this, longer
// ones put their text on the next line.
enum { OPTION_COLUMN = 22 };

// Prints text, each '\n' followed by the indent.
static void print_indented(const char* text, int indent) {
    for (const char* p = text; *p; p++) {
        putchar(*p);
        if (*p == '\n')
            printf("%*s", indent, "");
    }
    putchar('\n');
}

static void print_option(const CliOption* option) {
    char head[64];
    snprintf(head, sizeof head, "%s%s%s", option->name, option->value ? " " : "", option->value ? option->value : "");
    int width = (int)strlen(head);
    if (width > OPTION_COLUMN - 2)
        printf("  %s\n%*s", head, OPTION_COLUMN + 2, "");
    else
        printf("  %-*s", OPTION_COLUMN, head);
    print_indented(option->help, OPTION_COLUMN + 2);
}

void cli_help(const CliProgram* program) {
    const char* line = program->usage;
    const char* lead = "Usage:";
    while (*line) {
        const char* end = strchr(line, '\n');
        int length = end ? (int)(end - line) : (int)strlen(line);
        printf("%-6s %s %.*s\n", lead, program->name, length, line);
        lead = "";
        line += length + (end ? 1 : 0);
    }
    printf("%s\n\nOptions:\n", program->about);
    for (int i = 0; i < program->option_count; i++)
        print_option(&program->options[i]);
    for (int i = 0; i < cli_common_option_count; i++)
        print_option(&cli_common_options[i]);
    if (program->epilogue)
        printf("\n%s\n", program->epilogue);
}

// The version is the project's, as the build and the Windows version records have it.
void cli_version(const CliProgram* program) {
    if (strcmp(program->name, "stlview") == 0)
        printf("stlview %s\n", STLVIEW_VERSION);
    else
        printf("%s (stlview) %s\n", program->name, STLVIEW_VERSION);
}
