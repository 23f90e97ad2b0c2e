// Thumbnails for the cache of $XDG_CACHE_HOME/thumbnails (~/.cache by
// default): the picture of stlsnap --thumbnail at 128, 256, 512 or 1024
// pixels in normal/, large/, x-large/, xx-large/, a PNG named by the MD5 of
// the file's URI, holding that URI and the file's time, size and type.
// Folders 0700 and files 0600, each written beside its name and renamed.
// A file that cannot be drawn gets its record under fail/stlview/.
#include "tools/batch_cache.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "raster/raster.h"
#include "tools/batch_system.h"
#include "tools/batch_write.h"
#include "tools/cache_name.h"
#include "tools/image_png.h"
#include "tools/snap_picture.h"
#include "tools/thumbnail.h"

struct CacheSize {
    int bit;
    const char* folder;
    int32_t pixels;
};

static const CacheSize cache_sizes[CACHE_SIZE_KINDS] = {
    {CACHE_NORMAL, "normal", 128},
    {CACHE_LARGE, "large", 256},
    {CACHE_XLARGE, "x-large", 512},
    {CACHE_XXLARGE, "xx-large", 1024},
};

const int batch_has_cache = 1;

static const char* const MIME_TYPE = "model/stl";

// A file's names in the cache.
struct CacheEntry {
    char root[PATH_MAX];      // .../thumbnails
    char uri[3 * PATH_MAX];   // file:///...
    char md5[33];             // the thumbnails' name, without .png
    char mtime[24];           // whole seconds
    char bytes[24];           // the file's size
    char path[4 * PATH_MAX];  // a thumbnail's path, made by entry_path
};

static int cache_root(char* root, size_t size) {
    const char* xdg = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    if (xdg && xdg[0] == '/')
        return snprintf(root, size, "%s/thumbnails", xdg) < (int)size;
    if (home && home[0] == '/')
        return snprintf(root, size, "%s/.cache/thumbnails", home) < (int)size;
    return 0;
}

static int entry_of(const BatchJob* job, CacheEntry* entry) {
    char folder[PATH_MAX], absolute[PATH_MAX];
    if (!cache_root(entry->root, sizeof entry->root) || !getcwd(folder, sizeof folder) ||
        !cache_absolute_path(job->model, folder, absolute, sizeof absolute) ||
        cache_file_uri(absolute, entry->uri, sizeof entry->uri) < 0)
        return 0;
    cache_md5_hex(entry->uri, strlen(entry->uri), entry->md5);
    int64_t seconds = job->mtime_ns >= 0 ? job->mtime_ns / 1000000000 : -((-job->mtime_ns + 999999999) / 1000000000);
    snprintf(entry->mtime, sizeof entry->mtime, "%lld", (long long)seconds);
    snprintf(entry->bytes, sizeof entry->bytes, "%lld", (long long)job->bytes);
    return 1;
}

static const char* entry_path(CacheEntry* entry, const char* folder) {
    if (snprintf(entry->path, sizeof entry->path, "%s/%s/%s.png", entry->root, folder, entry->md5) >=
        (int)sizeof entry->path)
        entry->path[0] = '\0';
    return entry->path;
}

// Whether the thumbnail at path was made of this file as it is now.
static int is_current(const CacheEntry* entry, const char* path) {
    static const char* const keys[2] = {"Thumb::URI", "Thumb::MTime"};
    static char uri[sizeof entry->uri + 1], mtime[sizeof entry->uri + 1];
    char* values[2] = {uri, mtime};
    return image_png_read_text(path, keys, values, 2, sizeof uri) && strcmp(uri, entry->uri) == 0 &&
           strcmp(mtime, entry->mtime) == 0;
}

int batch_cache_is_current(const BatchOptions* options, const BatchJob* job) {
    CacheEntry entry;
    if (!entry_of(job, &entry))
        return 0;
    for (const CacheSize& size : cache_sizes)
        if ((options->snap.batch.sizes & size.bit) && !is_current(&entry, entry_path(&entry, size.folder)))
            return 0;
    return 1;
}

// One PNG of the cache with the file's texts.
static int write_entry(const CacheEntry* entry, const char* path, const uint32_t* pixels, int32_t width, int32_t height,
                       char* why, int why_size) {
    const ImageText texts[4] = {
        {"Thumb::URI", entry->uri},
        {"Thumb::MTime", entry->mtime},
        {"Thumb::Size", entry->bytes},
        {"Thumb::Mimetype", MIME_TYPE},
    };
    if (!batch_make_parents(path, 0700)) {
        batch_reason(why, why_size, "cannot make the folder of", path);
        return 0;
    }
    BatchFile file;
    if (!batch_file_open(path, 1, &file, why, why_size))
        return 0;
    if (!image_png_encode_text(file.file, pixels, width, height, 1, texts, 4)) {
        errno = EIO;
        batch_reason(why, why_size, "cannot write", path);
        batch_file_discard(&file);
        return 0;
    }
    return batch_file_commit(&file, path, why, why_size);
}

// A thumbnail at one size from the frame the first one left drawn.
static int write_size(CacheEntry* entry, const CacheSize* size, const SnapPicture* first, BatchResult* result) {
    const char* path = entry_path(entry, size->folder);
    if (first)
        return write_entry(entry, path, first->pixels, first->width, first->height, result->why, BATCH_WHY_SIZE);
    Thumbnail thumbnail;
    if (!thumbnail_make(gfx_pixels(), FRAME_WIDTH, FRAME_HEIGHT, size->pixels, &thumbnail)) {
        snprintf(result->why, sizeof result->why, "no memory for its thumbnail");
        return 0;
    }
    int ok = write_entry(entry, path, thumbnail.pixels, thumbnail.width, thumbnail.height, result->why, BATCH_WHY_SIZE);
    free(thumbnail.pixels);
    return ok;
}

void batch_cache_write(const BatchOptions* options, const BatchJob* job, Model* model, BatchResult* result) {
    CacheEntry entry;
    if (!entry_of(job, &entry)) {
        snprintf(result->why, sizeof result->why, "no cache folder or name for it (set HOME or XDG_CACHE_HOME)");
        result->outcome = BATCH_FAILED;
        return;
    }
    // The thumbnailer's picture: stlsnap --thumbnail SIZE of the file.
    SnapOptions snap = options->snap;
    snap.turns = (SnapTurn*)snap_three_quarter;
    snap.turn_count = SNAP_THREE_QUARTER_TURNS;
    SnapPicture first = {nullptr, 0, 0, 0, nullptr};
    int ok = 1, made = 0;
    for (const CacheSize& size : cache_sizes) {
        if (!ok || !(options->snap.batch.sizes & size.bit))
            continue;
        if (!made) {
            snap.thumbnail_size = size.pixels;
            made = snap_picture_make(model, &snap, &first);
            if (!made || batch_is_empty_thumbnail(first.width, first.height, first.pixels)) {
                snprintf(result->why, sizeof result->why, made ? "nothing to draw: no facet is finite" : "no memory");
                ok = 0;
                continue;
            }
            ok = write_size(&entry, &size, &first, result);
        } else {
            ok = write_size(&entry, &size, nullptr, result);
        }
    }
    snap_picture_free(&first);
    if (!ok) {
        result->outcome = BATCH_FAILED;
        batch_cache_fail(options, job);
        return;
    }
    unlink(entry_path(&entry, "fail/stlview"));
}

void batch_cache_fail(const BatchOptions*, const BatchJob* job) {
    CacheEntry entry;
    if (!entry_of(job, &entry))
        return;
    const uint32_t clear = 0;
    char why[BATCH_WHY_SIZE];
    write_entry(&entry, entry_path(&entry, "fail/stlview"), &clear, 1, 1, why, (int)sizeof why);
}
