// stlsnap's file entries of --keys: F:reload:PATH, a new version of the
// model's file seen during frame F's present, as the window's watcher or F5
// hands it over; F:drop:PATH, a file dropped on the window then.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "tools/snap_options.h"

// The frame number before the entry's first colon, 1 or more.
static int parse_frame(const char* entry, size_t len, int32_t* frame, size_t* used) {
    int64_t n = 0;
    size_t i = 0;
    while (i < len && entry[i] >= '0' && entry[i] <= '9' && n <= INT32_MAX)
        n = n * 10 + (entry[i++] - '0');
    if (i == 0 || i >= len || entry[i] != ':' || n < 1 || n > INT32_MAX)
        return 0;
    *frame = (int32_t)n;
    *used = i + 1;
    return 1;
}

// Whether the rest of the entry starts with word and a colon, of any case.
static int starts_with(const char* rest, size_t len, const char* word) {
    size_t n = strlen(word);
    return len > n && strncasecmp(rest, word, n) == 0 && rest[n] == ':';
}

int snap_parse_file(const char* entry, size_t len, SnapOptions* options) {
    int32_t frame;
    size_t used;
    if (!parse_frame(entry, len, &frame, &used))
        return -1;
    const char* rest = entry + used;
    size_t rest_len = len - used;
    int kind;
    if (starts_with(rest, rest_len, "reload"))
        kind = NULL_RELOAD;
    else if (starts_with(rest, rest_len, "drop"))
        kind = NULL_DROP;
    else
        return -1;
    size_t skip = (kind == NULL_RELOAD ? 6 : 4) + 1;
    size_t path_len = rest_len - skip;
    if (path_len == 0)
        return 0;
    NullFile* files = (NullFile*)realloc(options->files, (size_t)(options->file_count + 1) * sizeof(NullFile));
    char* path = (char*)malloc(path_len + 1);
    if (files)
        options->files = files;
    if (!files || !path) {
        free(path);
        return 0;
    }
    memcpy(path, rest + skip, path_len);
    path[path_len] = '\0';
    files[options->file_count++] = NullFile{frame, kind, path};
    return 1;
}

void snap_free_files(SnapOptions* options) {
    for (int32_t i = 0; i < options->file_count; i++)
        free((void*)options->files[i].path);
    free(options->files);
    options->files = nullptr;
    options->file_count = 0;
}
