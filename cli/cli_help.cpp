// --help and --version, from the program's description.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "cli/cli.h"
#include "user/user.h"

// The option column's width: the longest "--name VALUE" up to this, longer
// ones put their text on the next line.
enum { OPTION_COLUMN = 20 };

// The text being made, handed to the user whole: a program without a console
// shows it in one box.
static char text[32768];
static size_t text_used;

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-formatted
static void add(const char* format, ...) __attribute__((format(printf, 1, 2)));
// NOLINTNEXTLINE(cert-dcl50-cpp): printf-formatted
static void add(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text + text_used, sizeof text - text_used, format, args);
    va_end(args);
    if (length > 0)
        text_used = text_used + (size_t)length < sizeof text ? text_used + (size_t)length : sizeof text - 1;
}

static void hand_over() {
    user_text(0, text);
    text_used = 0;
    text[0] = 0;
}

// Adds text, each '\n' followed by the indent.
static void print_indented(const char* text, int indent) {
    for (const char* p = text; *p; p++) {
        add("%c", *p);
        if (*p == '\n')
            add("%*s", indent, "");
    }
    add("\n");
}

static void print_option(const CliOption* option) {
    char head[64];
    snprintf(head, sizeof head, "%s%s%s", option->name, option->value ? " " : "", option->value ? option->value : "");
    int width = (int)strlen(head);
    if (width > OPTION_COLUMN - 2)
        add("  %s\n%*s", head, OPTION_COLUMN + 2, "");
    else
        add("  %-*s", OPTION_COLUMN, head);
    print_indented(option->help, OPTION_COLUMN + 2);
}

void cli_help(const CliProgram* program) {
    const char* line = program->usage;
    const char* lead = "Usage:";
    while (*line) {
        const char* end = strchr(line, '\n');
        int length = end ? (int)(end - line) : (int)strlen(line);
        add("%-6s %s %.*s\n", lead, program->name, length, line);
        lead = "";
        line += length + (end ? 1 : 0);
    }
    add("%s\n\nOptions:\n", program->about);
    for (int i = 0; i < program->option_count; i++)
        print_option(&program->options[i]);
    for (int i = 0; i < cli_common_option_count; i++)
        print_option(&cli_common_options[i]);
    if (program->epilogue)
        add("\n%s\n", program->epilogue);
    hand_over();
}

// The version is the project's, as the build and the Windows version records have it.
void cli_version(const CliProgram* program) {
    if (strcmp(program->name, "stlview") == 0)
        add("stlview %s\n", STLVIEW_VERSION);
    else
        add("%s (stlview) %s\n", program->name, STLVIEW_VERSION);
    hand_over();
}
