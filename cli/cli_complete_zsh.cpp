// zsh's completion: the description as one _arguments call, whose values
// come from one function of the kinds.
#include <stdio.h>
#include <string.h>

#include "cli/cli_complete.h"

static const char* const values = R"SH(
# A value of a kind, offered from its words.
_@P@_value() {
    local kind=$1
    shift
    case $kind in
    (words) compadd -- "$@" ;;
    (list) compset -P '*,'; compadd -S '' -- "$@" ;;
    (framed) compset -P '*,'; compset -P '[0-9]##:' && compadd -S '' -- "$@" ;;
    (model) _files -g '*.(#i)stl(-.)' ;;
    (file) _files ;;
    (dir) _files -/ ;;
    esac
}
)SH";

// text inside a single-quoted _arguments entry, with the characters that the
// entry gives a meaning escaped: brackets in a description, colons in a message.
static void print_entry_text(const char* text, const char* escape, int first_line) {
    for (const char* p = text; *p && !(first_line && *p == '\n'); p++) {
        if (*p == '\'')
            fputs("'\\''", stdout);
        else if (strchr(escape, *p))
            printf("\\%c", *p);
        else
            putchar(*p);
    }
}

// The action of a value or an operand: a message only, or the kind's function.
static void print_action(const char* program, const char* message, CliComplete complete, CliWords words) {
    putchar(':');
    print_entry_text(message, ":", 1);
    putchar(':');
    if (complete == CLI_ANY) {
        putchar(' ');
        return;
    }
    // In braces, so that _arguments adds no compadd options to its words;
    // a colon would end the action, so it is escaped for the shell to drop.
    printf("{_%s_value %s", program, cli_kind_name(complete));
    for (int i = 0; words && words(i); i++) {
        putchar(' ');
        print_entry_text(words(i), ":", 0);
    }
    putchar('}');
}

void cli_complete_zsh(const CliProgram* program) {
    const char* name = program->name;
    printf("#compdef %s\n# zsh completion for %s, generated from the options its parser reads: %s --completion zsh\n",
           name, name, name);
    cli_print_template(values, name);
    printf("\n_%s() {\n    _arguments -S", name);
    for (int i = 0; i < cli_option_count(program); i++) {
        const CliOption* option = cli_option(program, i);
        // --help and --version stand alone.
        int alone = option->handle == nullptr;
        printf(" \\\n        '%s%s%s[", alone ? "(- *)" : "", option->name, option->value ? "=" : "");
        print_entry_text(option->help, "[]", 1);
        putchar(']');
        if (option->value)
            print_action(name, option->value, option->complete, option->words);
        putchar('\'');
    }
    for (int i = 0; i < program->operand_count; i++) {
        const CliOperand* operand = &program->operands[i];
        int repeat = program->operands_repeat && i == program->operand_count - 1;
        if (repeat)
            printf(" \\\n        '*");
        else
            printf(" \\\n        '%d", i + 1);
        print_action(name, operand->name, operand->complete, operand->words);
        putchar('\'');
    }
    printf("\n}\n\n_%s \"$@\"\n", name);
}
