// fish's completion: one `complete` line per option, and functions that give
// the values and the operands by their kinds.
#include <stdio.h>
#include <string.h>

#include "cli/cli_complete.h"

// Prints a fish script whose generated parts are data and whose fixed functions, held here, are
// the logic. The generated data are the list of options that take a value and a switch from
// operand index to kind. The operand function walks the words before the cursor, uses the list to
// step over values, and hands the index it reaches to that switch. Operands and option values with
// a kind to look up end in the value function, which puts any "--name=" and finished list items
// back before each candidate.
static const char* const functions = R"SH(
# A value of a kind, offered from its words; a value given as --name=VALUE too.
# Quoted, since an empty list would empty every word joined to it.
function __@P@_value --argument-names kind
    set -l words $argv[2..-1]
    set -l token (commandline -ct)
    set -l prefix (string match -r -- '^--[^=]*=' $token)
    set token (string replace -r -- '^--[^=]*=' '' $token)
    switch $kind
        case words
            printf '%s\n' "$prefix"$words
        case list framed
            set -l head (string match -r -- '^.*,' $token)
            set -l item (string replace -r -- '^.*,' '' $token)
            if test $kind = framed
                set -l frame (string match -r -- '^[0-9]+:' $item)
                test -n "$frame"; or return 0
                set head "$head$frame"
            end
            printf '%s\n' "$prefix$head"$words
        case model file dir
            for f in $token*
                if test -d $f
                    printf '%s\n' "$prefix"$f/
                else if test $kind = file; or string match -qi -- '*.stl' $f
                    printf '%s\n' "$prefix"$f
                end
            end
    end
end

# The operand under the cursor, walked to as the parser does.
function __@P@_operand
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l operand 0
    set -l done 0
    set -l skip 0
    for t in $tokens
        if test $skip = 1
            set skip 0
        else if test $done = 1; or not string match -q -- '-?*' $t
            set operand (math $operand + 1)
        else if test $t = --
            set done 1
        else if contains -- $t $__@P@_valued
            set skip 1
        end
    end
    test $skip = 1; and return 0
    test $done = 0; and string match -q -- '-*' (commandline -ct); and return 0
    __@P@_operand_value $operand
end
)SH";

// A description in single quotes: fish's only escapes there are \' and \\.
static void print_description(const char* help) {
    putchar('\'');
    // Only the first line of the help is the description, so the copy stops at a newline.
    for (const char* p = help; *p && *p != '\n'; p++) {
        if (*p == '\'' || *p == '\\')
            putchar('\\');
        putchar(*p);
    }
    putchar('\'');
}

static void print_option(const char* program, const CliOption* option) {
    // fish wants the name without its dashes: "--frames" becomes "-l frames" and "-0" becomes "-s
    // 0".
    const char* flag = option->name + (option->name[1] == '-' ? 2 : 1);
    printf("complete -c %s %s %s", program, option->name[1] == '-' ? "-l" : "-s", flag);
    if (option->value) {
        if (option->complete == CLI_FILE) {
            // The value is required, and -F brings back the file names that the program-wide -f
            // line turns off.
            printf(" -r -F");
        } else if (option->complete == CLI_ANY) {
            // The value is required and no file names are offered, since free text has nothing to
            // complete.
            printf(" -x");
        } else {
            // The single quotes keep the call from running while the script loads; fish runs it at
            // each completion. The words go in unescaped, so none may hold a single quote.
            printf(" -x -a '(__%s_value %s", program, cli_kind_name(option->complete));
            cli_print_words(option->words);
            printf(")'");
        }
    }
    printf(" -d ");
    print_description(option->help);
    putchar('\n');
}

void cli_complete_fish(const CliProgram* program) {
    const char* name = program->name;
    printf("# fish completion for %s, generated from the options its parser reads: %s --completion fish\n", name, name);
    printf("\n# The options that take a value.\nset -g __%s_valued", name);
    // The operand function compares whole tokens with this list, so "--name" makes it skip the
    // next token, while "--name=value" does not match and skips nothing.
    for (int i = 0; i < cli_option_count(program); i++)
        if (cli_option(program, i)->value)
            printf(" %s", cli_option(program, i)->name);
    printf("\n\n# The operand at an index from 0, by its kind.\nfunction __%s_operand_value\n    switch $argv[1]\n",
           name);
    for (int i = 0; i < program->operand_count; i++) {
        const CliOperand* operand = &program->operands[i];
        // The quoted star matches every index not taken by an earlier case, so it must be printed
        // last. Without a repeating operand, an index past the end matches no case and nothing is
        // offered.
        if (program->operands_repeat && i == program->operand_count - 1)
            printf("        case '*'\n");
        else
            printf("        case %d\n", i);
        printf("            __%s_value %s", name, cli_kind_name(operand->complete));
        cli_print_words(operand->words);
        putchar('\n');
    }
    printf("    end\nend\n");
    cli_print_template(functions, name);
    // Turns off fish's own file names for the program, so that operands come only from the operand
    // function.
    printf("\ncomplete -c %s -f -a '(__%s_operand)'\n", name, name);
    for (int i = 0; i < cli_option_count(program); i++)
        print_option(name, cli_option(program, i));
}
