// make_stl [--text] SHAPE FACETS OUT.stl [SCALE]: writes a generated model as
// binary STL, or as text STL with --text.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli/cli.h"
#include "tools/stl_gen.h"
#include "user/user.h"

// Turns a command line into one STL file on disk. The tables describe the option and operands to
// cli_parse, which is given a MakeOptions to fill through take_text; parse_names then converts the
// plain names to a shape, a facet count and a scale. main builds the model in memory, scales it in
// place and writes it as text or binary. Bad arguments end in cli_finish before any model is
// built, while later failures return 1.
struct MakeOptions {
    int text;  // text STL rather than binary
};

static int take_text(void* target, const char*, CliError*) {
    ((MakeOptions*)target)->text = 1;
    return 1;
}

// make_stl's options: a new one is one entry here and its handler above.
static const CliOption make_options[] = {
    {"--text", nullptr, CLI_ANY, nullptr, "write text STL, 9 significant digits a value\n(default: binary)", take_text},
};

static const CliOperand make_operands[] = {
    {"SHAPE", CLI_WORDS, stlgen_shape_name},
    {"FACETS", CLI_ANY, nullptr},
    {"OUT.stl", CLI_MODEL, nullptr},
    {"SCALE", CLI_ANY, nullptr},
};

static const CliProgram make_program = {
    "make_stl",
    "[--text] SHAPE FACETS OUT.stl [SCALE]",
    "Writes a generated model: SHAPE is cube, sphere, torus or letter (an\n"
    "asymmetric \"F\"), of about FACETS facets (1 to 2147483647), every vertex\n"
    "times SCALE (default 1: a few units across, a few pixels at zoom 1; 80 fills\n"
    "much of the window).",
    "Exit status: 0 when the model is written, 1 when it cannot be, 2 for bad\narguments.",
    make_options,
    (int)(sizeof make_options / sizeof make_options[0]),
    make_operands,
    4,
    0,
};

// A whole decimal number from 1 to INT32_MAX, nothing else.
static int parse_facets(const char* text, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    long long n = strtoll(text, &end, 10);
    // Zero in errno beforehand makes a range error from strtoll visible. "12x" fails because end
    // stops at the x, and "3000000000" fits a long long but is above INT32_MAX, so it fails before
    // the cast.
    if (errno != 0 || end == text || *end != '\0' || n < 1 || n > INT32_MAX)
        return 0;
    *value = (int32_t)n;
    return 1;
}

// A finite, non-zero decimal factor.
static int parse_scale(const char* text, float* value) {
    char* end = nullptr;
    errno = 0;
    double s = strtod(text, &end);
    // The range test is written as a negation so that NaN, which fails every comparison, is
    // refused along with infinities. The bound of 1e30 also keeps the cast within what a float can
    // hold.
    if (errno != 0 || end == text || *end != '\0' || !(s > -1e30 && s < 1e30) || s == 0.0)
        return 0;
    *value = (float)s;
    return 1;
}

// The names: shape, facet count, file and the optional scale.
static int parse_names(const CliLine* line, StlShape* shape, int32_t* wanted, float* scale, CliError* error) {
    if (line->name_count < 3 || line->name_count > 4)
        return cli_fail(error, "want SHAPE FACETS OUT.stl [SCALE], not %d names", line->name_count);
    if (!stlgen_parse_shape(line->names[0], shape))
        return cli_fail(error, "unknown shape \"%s\" (want cube, sphere, torus or letter)", line->names[0]);
    if (!parse_facets(line->names[1], wanted))
        return cli_fail(error, "bad facet count \"%s\" (want 1 to 2147483647)", line->names[1]);
    // Without a fourth name the scale is left untouched, so the caller must have set its default
    // beforehand.
    if (line->name_count == 4 && !parse_scale(line->names[3], scale))
        return cli_fail(error, "bad scale \"%s\" (want a finite number other than 0)", line->names[3]);
    return 1;
}

static void scale_model(Model* model, float scale) {
    // Every coordinate of the three corners is multiplied in place: at scale 80, a coordinate of
    // 0.5 becomes 40.
    for (int32_t i = 0; i < model->count; i++)
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                model->facets[i].vertex[k][a] *= scale;
}

int main(int argc, char** argv) {
    user_args(&argc, &argv);
    MakeOptions options = {0};
    CliLine line;
    CliError error;
    CliResult result = cli_parse(&make_program, argc, argv, &options, &line, &error);
    StlShape shape = STL_CUBE;
    int32_t wanted = 0;
    float scale = 1.0f;
    // Names are looked at only when cli_parse asks for a run. A failure here becomes CLI_BAD, so
    // it leaves through the same cli_finish call with its message in error.
    if (result == CLI_RUN && !parse_names(&line, &shape, &wanted, &scale, &error))
        result = CLI_BAD;
    if (result != CLI_RUN)
        return cli_finish(&make_program, result, &line, &error);
    Model model;
    if (!stlgen_model(shape, wanted, &model)) {
        fprintf(stderr, "make_stl: no memory for %d facets\n", (int)stlgen_count(shape, wanted));
        return 1;
    }
    scale_model(&model, scale);
    const char* out = line.names[2];
    int ok = options.text ? stlgen_write_stl_text(out, model.facets, model.count)
                          : stlgen_write_stl(out, model.facets, model.count);
    // Freed before the result is tested, so both exits below release the facets.
    free(model.facets);
    if (!ok) {
        fprintf(stderr, "make_stl: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
