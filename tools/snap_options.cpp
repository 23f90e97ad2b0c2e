// stlsnap's options. Escape is refused: in the window it ends the process
// inside the present, so no frame after it exists to be written.
#include "tools/snap_options.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

const char* const snap_usage =
    "usage: stlsnap [--frames N] [--keys F:KEY,...] [--threads N] MODEL OUT.png|OUT.ppm\n"
    "  --frames N     write the picture presented in frame N (default 1)\n"
    "  --keys F:KEY   press KEY during frame F's present (1 <= F <= N); KEY is x, y, z,\n"
    "                 left, right, up, down, enter, space, kp+, kp- or a virtual-key\n"
    "                 code 0..255 (not 27: Escape would end the program)\n";

struct KeyName {
    const char* name;
    int32_t code;
};

static const KeyName key_names[] = {
    {"enter", 13}, {"space", 32}, {"left", 37}, {"up", 38},   {"right", 39}, {"down", 40},
    {"x", 88},     {"y", 89},     {"z", 90},    {"kp+", 107}, {"kp-", 109},
};

// A whole decimal number in [low, high], nothing else.
static int parse_int(const char* text, long long low, long long high, int32_t* value) {
    if (*text < '0' || *text > '9')
        return 0;
    char* end = nullptr;
    errno = 0;
    long long n = strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || n < low || n > high)
        return 0;
    *value = (int32_t)n;
    return 1;
}

int snap_parse_key(const char* text, int32_t* code) {
    for (const KeyName& key : key_names) {
        if (strcasecmp(text, key.name) == 0) {
            *code = key.code;
            return 1;
        }
    }
    return parse_int(text, 0, 255, code) && *code != 27;
}

// Counts the comma-separated entries of a key list.
static int32_t count_entries(const char* list) {
    int32_t n = 1;
    for (const char* p = list; *p; p++)
        n += *p == ',';
    return n;
}

// One "F:KEY" entry of length len.
static int parse_key_entry(const char* entry, size_t len, NullKey* key) {
    char buffer[32];
    if (len == 0 || len >= sizeof buffer)
        return 0;
    memcpy(buffer, entry, len);
    buffer[len] = '\0';
    char* colon = strchr(buffer, ':');
    if (!colon)
        return 0;
    *colon = '\0';
    return parse_int(buffer, 1, INT32_MAX, &key->present) && snap_parse_key(colon + 1, &key->code);
}

// Stable insertion sort by frame: the null display latches keys in array order.
static void sort_keys(NullKey* keys, int32_t count) {
    for (int32_t i = 1; i < count; i++) {
        NullKey key = keys[i];
        int32_t j = i;
        for (; j > 0 && keys[j - 1].present > key.present; j--)
            keys[j] = keys[j - 1];
        keys[j] = key;
    }
}

// Parses a whole --keys list into options->keys.
static int parse_key_list(const char* list, SnapOptions* options, char* error, int error_size) {
    int32_t n = count_entries(list);
    NullKey* keys = (NullKey*)realloc(options->keys, (size_t)(options->key_count + n) * sizeof(NullKey));
    if (!keys) {
        snprintf(error, (size_t)error_size, "no memory for %d keys", (int)n);
        return 0;
    }
    options->keys = keys;
    const char* entry = list;
    for (int32_t i = 0; i < n; i++) {
        const char* comma = strchr(entry, ',');
        size_t len = comma ? (size_t)(comma - entry) : strlen(entry);
        if (!parse_key_entry(entry, len, &keys[options->key_count])) {
            snprintf(error, (size_t)error_size, "bad key \"%.*s\" (want FRAME:KEY)", (int)len, entry);
            return 0;
        }
        options->key_count++;
        entry = comma ? comma + 1 : entry + len;
    }
    return 1;
}

// One option with its value; returns 0 with error set when it is bad.
static int parse_option(const char* name, const char* value, SnapOptions* options, char* error,
                        int error_size) {
    if (!value) {
        snprintf(error, (size_t)error_size, "%s needs a value", name);
        return 0;
    }
    if (strcmp(name, "--frames") == 0) {
        if (parse_int(value, 1, INT32_MAX, &options->frames))
            return 1;
        snprintf(error, (size_t)error_size, "bad frame count \"%s\" (want 1 or more)", value);
        return 0;
    }
    if (strcmp(name, "--threads") == 0) {
        if (parse_int(value, 1, INT32_MAX, &options->threads))
            return 1;
        snprintf(error, (size_t)error_size, "bad thread count \"%s\" (want 1 or more)", value);
        return 0;
    }
    return parse_key_list(value, options, error, error_size);
}

// Options first or anywhere; "--" ends them. Exactly two names remain.
int snap_parse(int argc, char** argv, SnapOptions* options, char* error, int error_size) {
    *options = SnapOptions{1, nullptr, 0, nullptr, nullptr, 0};
    const char* names[2];
    int name_count = 0;
    int options_done = 0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!options_done && strcmp(arg, "--") == 0) {
            options_done = 1;
        } else if (!options_done && (strcmp(arg, "--frames") == 0 || strcmp(arg, "--keys") == 0 ||
                                     strcmp(arg, "--threads") == 0)) {
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!parse_option(arg, value, options, error, error_size))
                return 0;
        } else if (!options_done && arg[0] == '-' && arg[1] != '\0') {
            snprintf(error, (size_t)error_size, "unknown option \"%s\"", arg);
            return 0;
        } else if (name_count == 2) {
            snprintf(error, (size_t)error_size, "too many names: \"%s\"", arg);
            return 0;
        } else {
            names[name_count++] = arg;
        }
    }
    if (name_count != 2) {
        snprintf(error, (size_t)error_size, "want a MODEL and an OUT image");
        return 0;
    }
    options->model = names[0];
    options->out = names[1];
    for (int32_t i = 0; i < options->key_count; i++) {
        if (options->keys[i].present > options->frames) {
            snprintf(error, (size_t)error_size, "key at frame %d is past frame %d",
                     (int)options->keys[i].present, (int)options->frames);
            return 0;
        }
    }
    sort_keys(options->keys, options->key_count);
    return 1;
}
