// The walk over a command line by a program's description of its options.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "cli/cli.h"
#include "user/user.h"

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, checked by the format attribute
int cli_fail(CliError* error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(error->text, sizeof error->text, format, args);
    va_end(args);
    return 0;
}

// --help, --version and -- are the parser's own: they have no handler.
const CliOption cli_common_options[] = {
    {"--help", nullptr, CLI_ANY, nullptr, "show this help and exit", nullptr},
    {"--version", nullptr, CLI_ANY, nullptr, "show the version and exit", nullptr},
    {"--", nullptr, CLI_ANY, nullptr, "end the options: every later argument is a name", nullptr},
};
const int cli_common_option_count = (int)(sizeof cli_common_options / sizeof cli_common_options[0]);

// The option of that name, given as NAME or NAME=VALUE (the length of the
// name part in name_length); null for none.
static const CliOption* find_option(const CliProgram* program, const char* arg, size_t name_length) {
    for (int i = 0; i < program->option_count; i++) {
        const CliOption* option = &program->options[i];
        if (strlen(option->name) == name_length && strncmp(option->name, arg, name_length) == 0)
            return option;
    }
    return nullptr;
}

// Whether arg is an option rather than a name: "-" alone is a name (standard
// input, by the usual convention).
static int looks_like_option(const char* arg) {
    return arg[0] == '-' && arg[1] != '\0';
}

// One option argument at argv[*i]; moves *i past its value when it takes one.
static CliResult parse_option(const CliProgram* program, int argc, char** argv, int* i, void* target, CliError* error) {
    const char* arg = argv[*i];
    if (strcmp(arg, "--help") == 0)
        return CLI_HELP;
    if (strcmp(arg, "--version") == 0)
        return CLI_VERSION;
    const char* equals = strncmp(arg, "--", 2) == 0 ? strchr(arg, '=') : nullptr;
    size_t name_length = equals ? (size_t)(equals - arg) : strlen(arg);
    const CliOption* option = find_option(program, arg, name_length);
    if (!option) {
        cli_fail(error, "unknown option \"%s\"", arg);
        return CLI_BAD;
    }
    const char* value = nullptr;
    if (option->value && equals) {
        value = equals + 1;
    } else if (option->value) {
        if (*i + 1 >= argc) {
            cli_fail(error, "%s needs a value (%s)", option->name, option->value);
            return CLI_BAD;
        }
        value = argv[++*i];
    } else if (equals) {
        cli_fail(error, "%s takes no value", option->name);
        return CLI_BAD;
    }
    return option->handle(target, value, error) ? CLI_RUN : CLI_BAD;
}

CliResult cli_parse(const CliProgram* program, int argc, char** argv, void* target, CliLine* line, CliError* error) {
    *line = CliLine{argv + 1, 0, nullptr};
    error->text[0] = '\0';
    // The build asks each program for its completion scripts.
    if (argc == 3 && strcmp(argv[1], "--completion") == 0) {
        line->shell = argv[2];
        return CLI_COMPLETION;
    }
    int options_done = 0;
    for (int i = 1; i < argc; i++) {
        if (!options_done && strcmp(argv[i], "--") == 0) {
            options_done = 1;
        } else if (!options_done && looks_like_option(argv[i])) {
            CliResult result = parse_option(program, argc, argv, &i, target, error);
            if (result != CLI_RUN)
                return result;
        } else {
            // Never ahead of i: the names move down over what the options used.
            line->names[line->name_count++] = argv[i];
        }
    }
    return CLI_RUN;
}

int cli_finish(const CliProgram* program, CliResult result, const CliLine* line, const CliError* error) {
    char text[sizeof error->text + 256];
    switch (result) {
    case CLI_HELP: cli_help(program); return 0;
    case CLI_VERSION: cli_version(program); return 0;
    case CLI_COMPLETION:
        if (cli_complete(program, line->shell))
            return 0;
        snprintf(text, sizeof text, "%s: no completion for the shell \"%s\" (want bash, zsh or fish)\n", program->name,
                 line->shell);
        user_text(1, text);
        return 2;
    default:
        snprintf(text, sizeof text, "%s: %s\nTry '%s --help'.\n", program->name, error->text, program->name);
        user_text(1, text);
        return 2;
    }
}
