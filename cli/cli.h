// Command lines as GNU and Debian users know them, made from one description
// of each program's options: the parser walks it, --help lists it and the
// shells' completions are generated from it, so none of them can drift.
//
// Options come anywhere among the names, "--" ends them, "--name=value" is
// "--name value". --help, --version and "--" belong to every program.
#pragma once

// What a shell offers where a value or a name goes.
enum CliComplete {
    CLI_ANY,     // free text (a number): nothing to offer
    CLI_WORDS,   // one of the words
    CLI_LIST,    // comma-separated items, each beginning with one of the words
    CLI_FRAMED,  // comma-separated FRAME:ITEM, each ITEM beginning with one of the words
    CLI_MODEL,   // an STL file, .stl in any case
    CLI_FILE,    // any file
    CLI_DIR,     // a folder
};

// The i-th word of a fixed set, from 0; null past the last. A word that ends
// in ':' is the start of a longer item (drag:DX:DY), so the shell adds no space.
typedef const char* (*CliWords)(int i);

// Why a command line was refused: one sentence, without the program's name.
enum { CLI_ERROR_SIZE = 256 };
struct CliError {
    char text[CLI_ERROR_SIZE];
};

// Sets the error's text, printf-style; returns 0 for the handler to return.
int cli_fail(CliError* error, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One option: its handler gets the program's record and the value (null for
// a switch), and returns 1, or 0 with the error set. A program's options are
// one table of these; a new option is one entry and its handler, and the
// parser, --help and the completions all follow.
struct CliOption {
    const char* name;   // "--frames", or a short one such as "-0"
    const char* value;  // the value's name in --help ("N"); null: a switch
    CliComplete complete;
    CliWords words;    // the fixed set for CLI_WORDS, CLI_LIST and CLI_FRAMED
    const char* help;  // --help's text, lines of up to 56 characters; the first
                       // is the completions' description of the option
    int (*handle)(void* target, const char* value, CliError* error);
};

// One name on the command line, in order, as the shells complete it; with
// operands_repeat the last one may come any number of times (many models).
struct CliOperand {
    const char* name;  // as the usage names it, e.g. "MODEL"
    CliComplete complete;
    CliWords words;
};

struct CliProgram {
    const char* name;      // the program's file name, without .exe
    const char* usage;     // what follows the name on each usage line, '\n' between lines
    const char* about;     // --help's paragraph after the usage lines
    const char* epilogue;  // --help's text after the options (the exit status), or null
    const CliOption* options;
    int option_count;
    const CliOperand* operands;
    int operand_count;
    int operands_repeat;  // the last operand may come any number of times
};

// The options that every program has, after its own.
extern const CliOption cli_common_options[];
extern const int cli_common_option_count;

enum CliResult {
    CLI_RUN,         // options handled; the names are in the line
    CLI_HELP,        // --help
    CLI_VERSION,     // --version
    CLI_COMPLETION,  // --completion SHELL: the shell's completion script
    CLI_BAD,         // refused; the error says why
};

// The outcome of cli_parse.
struct CliLine {
    char** names;       // the names in order (argv's own entries, moved to its front)
    int name_count;     // how many
    const char* shell;  // for CLI_COMPLETION
};

// Walks argv[1..argc) by the program's description, calling each option's
// handler in order; --help and --version end the walk where they stand.
// Moves the names to the front of argv.
CliResult cli_parse(const CliProgram* program, int argc, char** argv, void* target, CliLine* line, CliError* error);

// What the program prints and returns for every result but CLI_RUN: the help
// on standard output (0), the version line (0), a completion script (0, or 2
// for an unknown shell), or the error and "Try 'NAME --help'." on standard
// error (2).
int cli_finish(const CliProgram* program, CliResult result, const CliLine* line, const CliError* error);

// cli_help.cpp: --help's text, --version's line.
void cli_help(const CliProgram* program);
void cli_version(const CliProgram* program);

// cli_complete_*.cpp: a completion script for bash, zsh or fish on standard
// output. Returns 0 when the shell is none of them.
int cli_complete(const CliProgram* program, const char* shell);
void cli_complete_bash(const CliProgram* program);
void cli_complete_zsh(const CliProgram* program);
void cli_complete_fish(const CliProgram* program);
