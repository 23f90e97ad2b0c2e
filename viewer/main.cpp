// The program's entry: one STL file in, the viewer until the window ends it.
// Without a model, or with more than one, it prints the one usage line and
// ends with 0; "--fit" scales the model to the window first, as the file
// manager opens models of any size; "--no-watch" shows the file as it was
// opened, without following its later versions.
#include "cli/cli.h"
#include "model/model.h"
#include "user/user.h"
#include "viewer/viewer.h"

struct ViewOptions {
    int fit;       // scale the model to the window before the first frame
    int no_watch;  // show the file as opened, not its later versions
};

static int take_fit(void* target, const char*, CliError*) {
    ((ViewOptions*)target)->fit = 1;
    return 1;
}

static int take_no_watch(void* target, const char*, CliError*) {
    ((ViewOptions*)target)->no_watch = 1;
    return 1;
}

// stlview's options: a new one is one entry here and its handler above.
static const CliOption view_options[] = {
    {"--fit", nullptr, CLI_ANY, nullptr, "scale the model to fill the window at load:\n80 % of its height or width",
     take_fit},
    {"--no-watch", nullptr, CLI_ANY, nullptr,
     "show the file as opened, not its later versions;\n"
     "without it each finished write of the file (size and\n"
     "time still for 0.2 s, the model whole) is shown, with\n"
     "the view kept; F5 reads the file again either way",
     take_no_watch},
};

static const CliOperand view_operands[] = {{"MODEL", CLI_MODEL, nullptr}};

static const CliProgram view_program = {
    "stlview",
    "[OPTION]... MODEL",
    "Shows the STL model MODEL (binary or text) as flat grey triangles in a window.",
    "Keys: X, Y, Z spin about an axis, the arrows drift, Space stops the drifts,\n"
    "keypad + and - (or + and -) zoom, Enter switches back-face culling, Escape ends.\n"
    "The mouse turns the model (left drag), drifts it (right drag) and scales it\n"
    "(wheel). F5 reads the file again; a file dropped on the window opens instead.\n"
    "\n"
    "Exit status: 0, also when the model is refused with its one line on standard\n"
    "output; 1 when no window can be opened; 2 for a bad option.",
    view_options,
    (int)(sizeof view_options / sizeof view_options[0]),
    view_operands,
    1,
    0,
};

int main(int argc, char** argv) {
    if (!user_args(&argc, &argv))
        return 0;
    ViewOptions options = {};
    CliLine line;
    CliError error;
    CliResult result = cli_parse(&view_program, argc, argv, &options, &line, &error);
    if (result != CLI_RUN)
        return cli_finish(&view_program, result, &line, &error);
    if (line.name_count != 1) {
        user_message("\nUsage: Input a STL file");
        return 0;
    }
    Model model = {nullptr, 0};
    ViewerPlacement placement;
    if (!viewer_open_first(line.names[0], &model, &placement))
        return 0;
    if (options.fit)
        viewer_place_scale(&placement, viewer_fit(&model));
    viewer_run_file(&model, line.names[0], options.fit, !options.no_watch, &placement);
    return 0;
}
