// The command-line walk on a small description: which handlers run with which
// values and in what order, where the names end up, and what ends the walk.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cli/cli.h"

namespace {

// The handlers' calls, as "name=value" or "name", joined by spaces.
std::string calls;

// A null value leaves the name alone, while an empty one still adds "=": that is how "--count="
// shows as "count=" and a switch as "flag". The 1 is passed on by the handlers as their success.
int record(const char* name, const char* value) {
    if (!calls.empty())
        calls += ' ';
    calls += name;
    if (value)
        calls += std::string("=") + value;
    return 1;
}

// Reads the value without a null check, so it relies on the walk to refuse a "--count" with
// nothing after it. A refused value is not recorded.
int take_count(void*, const char* value, CliError* error) {
    if (strcmp(value, "bad") == 0)
        return cli_fail(error, "bad count \"%s\"", value);
    return record("count", value);
}

int take_flag(void*, const char*, CliError*) {
    return record("flag", nullptr);
}

int take_nul(void*, const char*, CliError*) {
    return record("nul", nullptr);
}

// The second field names the value, and its text appears in the refusal "--count needs a value
// (N)". Null there makes a switch, for which "--flag=1" is refused.
const CliOption options[] = {
    {"--count", "N", CLI_ANY, nullptr, "a value", take_count},
    {"--flag", nullptr, CLI_ANY, nullptr, "a switch", take_flag},
    {"-0", nullptr, CLI_ANY, nullptr, "a short switch", take_nul},
};
const CliOperand operands[] = {{"NAME", CLI_FILE, nullptr}};
// The 3 after options is the length of that table and must change with it.
const CliProgram program = {"prog", "[OPTION]... NAME...", "about", nullptr, options, 3, operands, 1, 1};

struct Case {
    const char* args[7];  // after the program's name, up to the first null
    CliResult result;
    const char* calls;  // the handlers' calls in order
    const char* names;  // the names, joined by spaces (CLI_RUN only)
    const char* error;  // the refusal (CLI_BAD only)
};

// A word after "--count" is its value even if it looks like an option, as "--flag" does in the
// fourth case. The first "--" ends the options and a second is a name. "--help" stops the walk, so
// the bad count after it is never refused, but the flag before it has run. "--completion" is known
// as the first word and unknown after a name.
const Case cases[] = {
    {{}, CLI_RUN, "", "", ""},
    {{"a", "--count", "3", "b", "--flag", "c"}, CLI_RUN, "count=3 flag", "a b c", ""},
    {{"--count=3", "--count=", "--count", "-1", "a"}, CLI_RUN, "count=3 count= count=-1", "a", ""},
    {{"--count", "--flag", "a"}, CLI_RUN, "count=--flag", "a", ""},
    {{"-", "a"}, CLI_RUN, "", "- a", ""},
    {{"-0", "a", "--", "--flag", "--", "-0"}, CLI_RUN, "nul", "a --flag -- -0", ""},
    {{"--flag", "--help", "--count", "bad"}, CLI_HELP, "flag", "", ""},
    {{"--version", "--nothing"}, CLI_VERSION, "", "", ""},
    {{"--", "--help"}, CLI_RUN, "", "--help", ""},
    {{"a", "--count"}, CLI_BAD, "", "", "--count needs a value (N)"},
    {{"--count", "bad", "--flag"}, CLI_BAD, "", "", "bad count \"bad\""},
    {{"--flag=1"}, CLI_BAD, "", "", "--flag takes no value"},
    {{"--fla"}, CLI_BAD, "", "", "unknown option \"--fla\""},
    {{"--flags", "a"}, CLI_BAD, "", "", "unknown option \"--flags\""},
    {{"-x"}, CLI_BAD, "", "", "unknown option \"-x\""},
    {{"--completion", "zsh"}, CLI_COMPLETION, "", "", ""},
    {{"a", "--completion", "zsh"}, CLI_BAD, "", "", "unknown option \"--completion\""},
};

TEST(Cli, WalksTheCommandLineByTheDescription) {
    for (const Case& c : cases) {
        std::vector<std::string> storage = {"prog"};
        // The bound is tested first, so a case that fills all seven places needs no null at the
        // end.
        for (int i = 0; i < 7 && c.args[i]; i++)
            storage.emplace_back(c.args[i]);
        // The pointers are taken only once storage is complete, since a growing vector would move
        // its strings and leave them dangling.
        std::vector<char*> argv;
        for (std::string& arg : storage)
            argv.push_back(&arg[0]);
        std::string line_text;
        for (const std::string& arg : storage)
            line_text += arg + " ";
        SCOPED_TRACE(line_text);
        // The handlers append to one shared string, so each case must start it empty.
        calls.clear();
        CliLine line;
        CliError error;
        CliResult result = cli_parse(&program, (int)argv.size(), argv.data(), nullptr, &line, &error);
        EXPECT_EQ(result, c.result);
        // A refused line ends its checks here, so the calls column of a CLI_BAD case is not
        // compared.
        if (result == CLI_BAD) {
            EXPECT_STREQ(error.text, c.error);
            continue;
        }
        EXPECT_EQ(calls, c.calls);
        if (result == CLI_COMPLETION) {
            EXPECT_STREQ(line.shell, "zsh");
        }
        if (result != CLI_RUN)
            continue;
        std::string names;
        for (int i = 0; i < line.name_count; i++)
            names += (i ? " " : "") + std::string(line.names[i]);
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace
