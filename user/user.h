// The program's talk with its user: its messages and its command line. Each
// program links one form: the console's (standard output; the arguments as
// given) or, on Windows, the desktop's (a message box titled "Demo" for each
// message; the Open dialog when no file is given).
#pragma once

// One message: printf-formatted, beginning with a newline and ending without
// one. The console writes it to standard output as it is; the desktop shows
// it in a box without the newline and returns when the user has closed it.
void user_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text the user asked for (--help, --version) or a mistake in the command
// line, whole lines ending in a newline: the console writes it to standard
// output, or standard error for a mistake; the desktop shows it in a box.
void user_text(int mistake, const char* text);

// The command line as UTF-8 arguments, the program's name first, with
// wildcards (* and ?) in the arguments expanded to the names they match, in
// order (a pattern that matches nothing stays as written). The desktop form,
// given no argument, asks for a file with the Open dialog and adds the one
// chosen. Returns 0 when the user cancelled that: the program ends.
int user_args(int* argc, char*** argv);
