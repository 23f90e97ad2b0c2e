// make_stl [--text] SHAPE FACETS OUT.stl [SCALE]: writes a generated model as
// binary STL, or as text STL with --text.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/stl_gen.h"

// Builds one generated model in memory and saves it as an STL file. main checks the whole command
// line before it generates anything, then makes the facets, scales them in place and hands them to
// the text or binary writer. The exit code is 2 for a bad command line, 1 when memory or the write
// fails, else 0.
static int usage() {
    fprintf(stderr,
            "usage: make_stl [--text] SHAPE FACETS OUT.stl [SCALE]\n"
            "  --text  text STL, 9 significant digits a value (default: binary)\n"
            "  SHAPE   cube, sphere, torus or letter (an asymmetric \"F\")\n"
            "  FACETS  about how many facets, 1 to 2147483647\n"
            "  SCALE   factor for every vertex (default 1: a few units across,\n"
            "          a few pixels at zoom 1; 80 fills much of the window)\n");
    return 2;
}

// A whole decimal number from 1 to INT32_MAX, nothing else.
static int parse_facets(const char* text, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    long long n = strtoll(text, &end, 10);
    // Without digits strtoll leaves end at text; in "12x" it stops at the x; a number too large
    // for long long shows in errno.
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
    // The range test is negated so that NaN, for which both comparisons are false, is refused
    // along with infinity.
    if (errno != 0 || end == text || *end != '\0' || !(s > -1e30 && s < 1e30) || s == 0.0)
        return 0;
    *value = (float)s;
    return 1;
}

static void scale_model(Model* model, float scale) {
    for (int32_t i = 0; i < model->count; i++)
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                model->facets[i].vertex[k][a] *= scale;
}

int main(int argc, char** argv) {
    int text = argc > 1 && strcmp(argv[1], "--text") == 0;
    // Dropping the flag shifts the rest down, so argv[1] is SHAPE with or without it and argc is 4
    // or 5.
    if (text) {
        argc--;
        argv++;
    }
    StlShape shape;
    int32_t wanted;
    float scale = 1.0f;
    if (argc < 4 || argc > 5 || !stlgen_parse_shape(argv[1], &shape) || !parse_facets(argv[2], &wanted))
        return usage();
    if (argc == 5 && !parse_scale(argv[4], &scale))
        return usage();
    Model model;
    if (!stlgen_model(shape, wanted, &model)) {
        fprintf(stderr, "make_stl: no memory for %d facets\n", (int)stlgen_count(shape, wanted));
        return 1;
    }
    scale_model(&model, scale);
    int ok = text ? stlgen_write_stl_text(argv[3], model.facets, model.count)
                  : stlgen_write_stl(argv[3], model.facets, model.count);
    free(model.facets);
    if (!ok) {
        fprintf(stderr, "make_stl: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
