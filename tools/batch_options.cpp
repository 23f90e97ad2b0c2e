// The batch's command line: its own options, and the single picture's options
// handed to the single run's parser, so each model's picture is read the same.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <thread>

#include "pool/pool.h"
#include "tools/batch.h"
#include "tools/batch_cache.h"

const char* const batch_usage =
    "       stlsnap [picture options] [--format png|ppm] [--update] --out DIR MODEL_OR_FOLDER...\n"
    "       stlsnap --cache-thumbnails [--sizes SIZE,...] MODEL_OR_FOLDER...\n"
    "  --out DIR         a picture of each model into DIR: the models under each FOLDER\n"
    "                    (*.stl, any case, searched recursively) mirror their path below it\n"
    "  --from FILE       more names, one a line, from FILE (- for standard input)\n"
    "  -0                the names of --from end with NUL, as find -print0 writes them\n"
    "  --format ppm      write PPM pictures (default png)\n"
    "  --update          skip a model whose picture is newer than it\n"
    "  --cache-thumbnails  write each model's thumbnail into the file managers' cache\n"
    "  --sizes SIZE,...  the cache's sizes: normal, large, x-large, xx-large (default large)\n";

enum { BATCH_ARG_MAX = 64 };

struct SizeName {
    const char* name;
    int bit;
};

static const SizeName size_names[] = {
    {"normal", CACHE_NORMAL}, {"large", CACHE_LARGE}, {"x-large", CACHE_XLARGE}, {"xx-large", CACHE_XXLARGE}};

static int is_batch_flag(const char* arg) {
    return strcmp(arg, "--update") == 0 || strcmp(arg, "-0") == 0 || strcmp(arg, "--cache-thumbnails") == 0;
}

static int is_batch_valued(const char* arg) {
    return strcmp(arg, "--out") == 0 || strcmp(arg, "--from") == 0 || strcmp(arg, "--format") == 0 ||
           strcmp(arg, "--sizes") == 0;
}

int batch_wanted(int argc, char** argv) {
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "--out") == 0 || strcmp(argv[i], "--from") == 0 ||
            strcmp(argv[i], "--cache-thumbnails") == 0)
            return 1;
        if (snap_takes_value(argv[i]) || is_batch_valued(argv[i]))
            i++;
    }
    return 0;
}

// A comma-separated list of size names into bits.
static int parse_sizes(const char* list, int* sizes) {
    *sizes = 0;
    const char* cursor = list;
    for (;;) {
        const char* comma = strchr(cursor, ',');
        size_t len = comma ? (size_t)(comma - cursor) : strlen(cursor);
        int bit = 0;
        for (const SizeName& size : size_names)
            if (strlen(size.name) == len && strncmp(cursor, size.name, len) == 0)
                bit = size.bit;
        if (!bit)
            return 0;
        *sizes |= bit;
        if (!comma)
            return 1;
        cursor = comma + 1;
    }
}

// One of the batch's own switches.
static void parse_batch_flag(const char* name, BatchOptions* options) {
    if (strcmp(name, "--update") == 0)
        options->update = 1;
    else if (strcmp(name, "-0") == 0)
        options->nul = 1;
    else
        options->cache = 1;
}

// One of the batch's own options with its value.
static int parse_batch_value(const char* name, const char* value, BatchOptions* options, char* error, int error_size) {
    if (strcmp(name, "--out") == 0) {
        options->out = value;
    } else if (strcmp(name, "--from") == 0) {
        options->from = value;
    } else if (strcmp(name, "--format") == 0 && (strcmp(value, "ppm") == 0 || strcmp(value, "png") == 0)) {
        options->ppm = strcmp(value, "ppm") == 0;
    } else if (strcmp(name, "--format") == 0 || !parse_sizes(value, &options->sizes)) {
        snprintf(error, (size_t)error_size, "bad %s \"%s\"", name + 2, value);
        return 0;
    }
    return 1;
}

// What the options say together.
static int check_batch(BatchOptions* options, int sizes_given, char* error, int error_size) {
    const SnapOptions* snap = &options->snap;
    if (options->cache && !batch_has_cache) {
        snprintf(error, (size_t)error_size, "--cache-thumbnails fills the cache of Linux's file managers");
        return 0;
    }
    if (options->cache && options->out) {
        snprintf(error, (size_t)error_size, "--cache-thumbnails writes into the cache, not --out");
        return 0;
    }
    if (options->cache && (snap->frames_given || snap->key_count || snap->mouse_count || snap->has_turn ||
                           snap->thumbnail_size || options->ppm || options->update)) {
        snprintf(error, (size_t)error_size, "the cache holds the thumbnailer's own pictures: no picture options");
        return 0;
    }
    if (!options->cache && !options->out) {
        snprintf(error, (size_t)error_size, "want --out DIR or --cache-thumbnails");
        return 0;
    }
    if (!options->cache && sizes_given) {
        snprintf(error, (size_t)error_size, "--sizes is the cache's");
        return 0;
    }
    if (options->ppm && snap->thumbnail_size) {
        snprintf(error, (size_t)error_size, "a thumbnail is a PNG, not a PPM");
        return 0;
    }
    if (options->name_count == 0 && !options->from) {
        snprintf(error, (size_t)error_size, "want models or folders");
        return 0;
    }
    options->sizes = sizes_given ? options->sizes : CACHE_LARGE;
    int threads = snap->threads > 0 ? snap->threads : pool_threads_setting();
    options->workers = threads > 0 ? threads : (int)std::thread::hardware_concurrency();
    options->workers = options->workers < 1 ? 1 : options->workers;
    options->workers = options->workers > POOL_MAX_WORKERS ? POOL_MAX_WORKERS : options->workers;
    return 1;
}

// The single picture's options go to its parser with a stand-in model and
// image, so that they are checked as a single run checks them.
int batch_parse(int argc, char** argv, BatchOptions* options, char* error, int error_size) {
    *options = BatchOptions{};
    options->names = (char**)malloc((size_t)argc * sizeof(char*));
    char** single = (char**)malloc(((size_t)argc + 4) * sizeof(char*));
    int single_count = 0, sizes_given = 0, ok = options->names && single;
    if (!ok)
        snprintf(error, (size_t)error_size, "no memory for the arguments");
    int names_only = 0;
    if (ok)
        single[single_count++] = argv[0];
    for (int i = 1; ok && i < argc; i++) {
        char* arg = argv[i];
        if (names_only || arg[0] != '-' || arg[1] == '\0') {
            options->names[options->name_count++] = arg;
        } else if (strcmp(arg, "--") == 0) {
            names_only = 1;
        } else if (is_batch_flag(arg)) {
            parse_batch_flag(arg, options);
        } else if (is_batch_valued(arg) && i + 1 == argc) {
            snprintf(error, (size_t)error_size, "%s needs a value", arg);
            ok = 0;
        } else if (is_batch_valued(arg)) {
            sizes_given |= strcmp(arg, "--sizes") == 0;
            ok = parse_batch_value(arg, argv[++i], options, error, error_size);
        } else {
            single[single_count++] = arg;
            if (snap_takes_value(arg) && i + 1 < argc)
                single[single_count++] = argv[++i];
        }
    }
    if (ok) {
        single[single_count++] = (char*)"--";
        single[single_count++] = (char*)"model.stl";
        single[single_count++] = (char*)"picture.png";
        ok = snap_parse(single_count, single, &options->snap, error, error_size);
    }
    free(single);
    return ok && check_batch(options, sizes_given, error, error_size);
}
