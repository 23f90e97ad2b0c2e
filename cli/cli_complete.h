// What the completion generators share.
#pragma once
#include "cli/cli.h"

// The shells' name of a kind of value: any, words, list, framed, model, file, dir.
const char* cli_kind_name(CliComplete complete);

// Each word of the set, each after a space.
void cli_print_words(CliWords words);

// The text with every "@P@" replaced by the program's name.
void cli_print_template(const char* text, const char* program);

// The program's options and then the common ones but "--" (which the shells
// know): i from 0 below cli_option_count.
int cli_option_count(const CliProgram* program);
const CliOption* cli_option(const CliProgram* program, int i);
