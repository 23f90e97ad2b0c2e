// The options of many models in one run, as stlsnap's option table takes
// them: each handler's target is the SnapOptions being filled.
#pragma once
#include "cli/cli.h"

// What the batch options ask, kept in SnapOptions.batch.
struct SnapBatch {
    const char* out;   // --out: the folder of the pictures, or null
    const char* from;  // --from: a file of more names, "-" for standard input, or null
    int nul;           // -0: the names of from end with NUL, not a newline
    int ppm;           // --format ppm
    int update;        // --update: skip a model whose picture is newer
    int cache;         // --cache-thumbnails
    int sizes;         // --sizes: the cache's sizes as CACHE_ bits, 0 when not given
    int format_given;  // --format
};

int batch_take_out(void* target, const char* value, CliError* error);
int batch_take_from(void* target, const char* value, CliError* error);
int batch_take_nul(void* target, const char* value, CliError* error);
int batch_take_format(void* target, const char* value, CliError* error);
int batch_take_update(void* target, const char* value, CliError* error);
int batch_take_cache(void* target, const char* value, CliError* error);
int batch_take_sizes(void* target, const char* value, CliError* error);
// The words of --format and of --sizes, for the completions.
const char* batch_format_word(int i);
const char* batch_size_word(int i);

// Whether the options ask for a batch: --out, --from or --cache-thumbnails.
int batch_is_wanted(const SnapBatch* batch);
// For a single picture: 0 with the error set when a batch's option was given.
int batch_check_single(const SnapBatch* batch, CliError* error);
