// The batch's options: their handlers for stlsnap's option table, and what
// they say together with the single picture's options, each model's.
#include "tools/batch_options.h"

#include <stdlib.h>
#include <string.h>

#include <thread>

#include "pool/pool.h"
#include "tools/batch.h"
#include "tools/batch_cache.h"
#include "tools/snap_options.h"

// Turns the batch's command-line options into the BatchOptions a run works from. The handlers only
// record values in the SnapBatch inside the SnapOptions being filled, refusing a bad word on the
// spot. Conflicts between options wait until the whole line is read: batch_is_wanted tells a batch
// from a single picture, then batch_check_single or batch_options_make judges the combination. In
// the table below, a name's index is also its bit number in sizes.
static const char* const size_names[CACHE_SIZE_KINDS] = {"normal", "large", "x-large", "xx-large"};
static const char* const format_names[2] = {"png", "ppm"};

static SnapBatch* batch_of(void* target) {
    return &((SnapOptions*)target)->batch;
}

// Keeps the pointer, not a copy, so the argument's text must outlive the options.
int batch_take_out(void* target, const char* value, CliError*) {
    batch_of(target)->out = value;
    return 1;
}

int batch_take_from(void* target, const char* value, CliError*) {
    batch_of(target)->from = value;
    return 1;
}

int batch_take_nul(void* target, const char*, CliError*) {
    batch_of(target)->nul = 1;
    return 1;
}

int batch_take_format(void* target, const char* value, CliError* error) {
    if (strcmp(value, "png") != 0 && strcmp(value, "ppm") != 0)
        return cli_fail(error, "bad format \"%s\" (want png or ppm)", value);
    batch_of(target)->ppm = strcmp(value, "ppm") == 0;
    // Set for png too, which leaves ppm at 0: without it batch_check_single could not tell that
    // --format png was given.
    batch_of(target)->format_given = 1;
    return 1;
}

int batch_take_update(void* target, const char*, CliError*) {
    batch_of(target)->update = 1;
    return 1;
}

int batch_take_cache(void* target, const char*, CliError*) {
    batch_of(target)->cache = 1;
    return 1;
}

// A comma-separated list of size names into bits.
int batch_take_sizes(void* target, const char* value, CliError* error) {
    int sizes = 0;
    const char* cursor = value;
    for (;;) {
        const char* comma = strchr(cursor, ',');
        size_t len = comma ? (size_t)(comma - cursor) : strlen(cursor);
        int bit = 0;
        // The lengths must agree as well, or "x" would pass as the start of "x-large". An empty
        // item, as after the comma in "large,", matches no name and is refused.
        for (int i = 0; i < CACHE_SIZE_KINDS; i++)
            if (strlen(size_names[i]) == len && strncmp(cursor, size_names[i], len) == 0)
                bit = 1 << i;
        if (!bit)
            return cli_fail(error, "bad sizes \"%s\" (want normal, large, x-large or xx-large, comma-separated)",
                            value);
        sizes |= bit;
        if (!comma)
            break;
        cursor = comma + 1;
    }
    // Stored only once the whole list is good, replacing an earlier --sizes. "normal,x-large"
    // gives 1 | 4 = 5; a repeated name changes nothing.
    batch_of(target)->sizes = sizes;
    return 1;
}

// Null outside the table, so a caller can count i up from 0 until the words end.
const char* batch_format_word(int i) {
    return i >= 0 && i < 2 ? format_names[i] : nullptr;
}

const char* batch_size_word(int i) {
    return i >= 0 && i < CACHE_SIZE_KINDS ? size_names[i] : nullptr;
}

int batch_is_wanted(const SnapBatch* batch) {
    return batch->out || batch->from || batch->cache;
}

int batch_check_single(const SnapBatch* batch, CliError* error) {
    if (batch->nul || batch->format_given || batch->update || batch->sizes)
        return cli_fail(error, "-0, --format, --update and --sizes are for --out DIR or --cache-thumbnails");
    return 1;
}

// What the options say together.
static int check_batch(const SnapOptions* snap, int name_count, CliError* error) {
    const SnapBatch* batch = &snap->batch;
    if (batch->cache && !batch_has_cache)
        return cli_fail(error, "--cache-thumbnails fills the cache of Linux's file managers");
    if (batch->cache && batch->out)
        return cli_fail(error, "--cache-thumbnails writes into the cache, not --out");
    if (batch->cache && (snap->frames_given || snap->key_count || snap->mouse_count || snap->has_turn ||
                         snap->thumbnail_size || snap->fit || batch->ppm || batch->update))
        return cli_fail(error, "the cache holds the thumbnailer's own pictures: no picture options");
    // Reached by --from alone, which makes a batch but says nothing of where its pictures go.
    if (!batch->cache && !batch->out)
        return cli_fail(error, "want --out DIR or --cache-thumbnails");
    if (!batch->cache && batch->sizes)
        return cli_fail(error, "--sizes is the cache's");
    if (batch->ppm && snap->thumbnail_size)
        return cli_fail(error, "a thumbnail is a PNG, not a PPM");
    if (batch->nul && !batch->from)
        return cli_fail(error, "-0 is for the names of --from");
    if (name_count == 0 && !batch->from)
        return cli_fail(error, "want models or folders");
    return 1;
}

// On failure options is left untouched. On success it borrows the names of line, which must
// outlive it.
int batch_options_make(const SnapOptions* snap, const CliLine* line, BatchOptions* options, CliError* error) {
    if (!check_batch(snap, line->name_count, error))
        return 0;
    *options = BatchOptions{};
    options->snap = *snap;
    // Filled in after check_batch, which would otherwise take the default for a given --sizes and
    // refuse every --out run.
    if (!options->snap.batch.sizes)
        options->snap.batch.sizes = CACHE_LARGE;
    options->names = line->names;
    options->name_count = line->name_count;
    int threads = snap->threads > 0 ? snap->threads : pool_threads_setting();
    // hardware_concurrency may return 0 when the count is unknown; the next line makes that one
    // worker.
    options->workers = threads > 0 ? threads : (int)std::thread::hardware_concurrency();
    options->workers = options->workers < 1 ? 1 : options->workers;
    options->workers = options->workers > POOL_MAX_WORKERS ? POOL_MAX_WORKERS : options->workers;
    return 1;
}
