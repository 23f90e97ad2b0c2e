// stlsnap's options. Escape is refused: in the window it ends the process
// inside the present, so no frame after it exists to be written.
#include "tools/snap_options.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "tools/image_write.h"

const char* const snap_usage =
    "usage: stlsnap [--frames N] [--keys F:INPUT,...] [--turn AXIS:STEPS,...] [--fit] [--threads N]\n"
    "               MODEL OUT.png|OUT.ppm\n"
    "       stlsnap --thumbnail SIZE [--turn AXIS:STEPS,...] [--threads N] MODEL OUT.png\n"
    "  --frames N        write the picture presented in frame N (default 1)\n"
    "  --keys F:INPUT    during frame F's present (1 <= F <= N): a KEY (x, y, z, left, right,\n"
    "                    up, down, enter, space, kp+, kp-, +, - or a virtual-key code 0..255,\n"
    "                    not 27: Escape would end the program), or the mouse: drag:DX:DY\n"
    "                    (left button, turns) and pan:DX:DY (right button, drifts) by DX, DY\n"
    "                    frame pixels, x right and y down, ended with the frame; wheel:N,\n"
    "                    N notches up (negative: down); or a file: reload:PATH, PATH seen as\n"
    "                    the model's next version (kept unless whole), drop:PATH, PATH dropped\n"
    "                    on the window\n"
    "  --turn AXIS:STEPS before the first frame, turn the model STEPS spin steps about\n"
    "                    AXIS (x, y or z), as that key's spin does in STEPS frames; in order\n"
    "  --fit             then scale the model to fill 80 % of the window's height or width\n"
    "  --thumbnail SIZE  fit, turn to the three-quarter view (--turn x:12,y:8) unless --turn\n"
    "                    says otherwise, draw in depth order, and write the drawn area as a\n"
    "                    PNG of at most SIZE x SIZE (16..1024), transparent elsewhere\n"
    "  --threads N       work on N threads (default: STLVIEW_THREADS, else all); the same picture\n";

struct KeyName {
    const char* name;
    int32_t code;
};

static const KeyName key_names[] = {
    {"enter", 13}, {"space", 32}, {"left", 37}, {"up", 38},   {"right", 39}, {"down", 40}, {"x", 88},
    {"y", 89},     {"z", 90},     {"kp+", 107}, {"kp-", 109}, {"+", 187},    {"-", 189},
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

// A whole decimal number, signed, in [-high, high], up to the next ':' or the end.
static int parse_signed(const char* text, const char** end, long long high, int32_t* value) {
    const char* digits = *text == '-' ? text + 1 : text;
    if (*digits < '0' || *digits > '9')
        return 0;
    char* stop = nullptr;
    errno = 0;
    long long n = strtoll(text, &stop, 10);
    if (errno != 0 || (*stop != '\0' && *stop != ':') || n < -high || n > high)
        return 0;
    *value = (int32_t)n;
    *end = stop;
    return 1;
}

int snap_parse_mouse(const char* text, NullMouse* mouse) {
    const char* rest;
    if (strncasecmp(text, "wheel:", 6) == 0) {
        mouse->kind = NULL_WHEEL;
        mouse->dy = 0;
        return parse_signed(text + 6, &rest, MOUSE_ENTRY_LIMIT, &mouse->dx) && *rest == '\0';
    }
    if (strncasecmp(text, "drag:", 5) == 0)
        mouse->kind = NULL_DRAG;
    else if (strncasecmp(text, "pan:", 4) == 0)
        mouse->kind = NULL_PAN;
    else
        return 0;
    const char* dx = strchr(text, ':') + 1;
    if (!parse_signed(dx, &rest, MOUSE_ENTRY_LIMIT, &mouse->dx) || *rest != ':')
        return 0;
    return parse_signed(rest + 1, &rest, MOUSE_ENTRY_LIMIT, &mouse->dy) && *rest == '\0';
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

// The entry of a comma-separated list at *cursor and its length; moves
// *cursor past it and its comma.
static const char* next_entry(const char** cursor, size_t* len) {
    const char* entry = *cursor;
    const char* comma = strchr(entry, ',');
    *len = comma ? (size_t)(comma - entry) : strlen(entry);
    *cursor = comma ? comma + 1 : entry + *len;
    return entry;
}

// One "F:KEY" or "F:MOUSE" entry of length len: a key, or else a mouse
// entry with *is_mouse set.
static int parse_key_entry(const char* entry, size_t len, NullKey* key, NullMouse* mouse, int* is_mouse) {
    char buffer[64];
    if (len == 0 || len >= sizeof buffer)
        return 0;
    memcpy(buffer, entry, len);
    buffer[len] = '\0';
    char* colon = strchr(buffer, ':');
    if (!colon)
        return 0;
    *colon = '\0';
    if (!parse_int(buffer, 1, INT32_MAX, &key->present))
        return 0;
    mouse->present = key->present;
    *is_mouse = strchr(colon + 1, ':') != nullptr;
    return *is_mouse ? snap_parse_mouse(colon + 1, mouse) : snap_parse_key(colon + 1, &key->code);
}

// Stable sorts by frame: the null display latches in array order.
template <typename Entry>
static void sort_by_present(Entry* entries, int32_t count) {
    std::stable_sort(entries, entries + count, [](const Entry& a, const Entry& b) { return a.present < b.present; });
}

// Parses a whole --keys list into options->keys.
static int parse_key_list(const char* list, SnapOptions* options, char* error, int error_size) {
    int32_t n = count_entries(list);
    NullKey* keys = (NullKey*)realloc(options->keys, (size_t)(options->key_count + n) * sizeof(NullKey));
    if (keys)
        options->keys = keys;
    NullMouse* mouse = (NullMouse*)realloc(options->mouse, (size_t)(options->mouse_count + n) * sizeof(NullMouse));
    if (mouse)
        options->mouse = mouse;
    if (!keys || !mouse) {
        snprintf(error, (size_t)error_size, "no memory for %d keys", (int)n);
        return 0;
    }
    const char* cursor = list;
    for (int32_t i = 0; i < n; i++) {
        size_t len;
        const char* entry = next_entry(&cursor, &len);
        int file = snap_parse_file(entry, len, options);
        if (file > 0)
            continue;
        int is_mouse = 0;
        if (file == 0 ||
            !parse_key_entry(entry, len, &keys[options->key_count], &mouse[options->mouse_count], &is_mouse)) {
            snprintf(error, (size_t)error_size,
                     "bad key \"%.*s\" (want FRAME:KEY, FRAME:drag:DX:DY, FRAME:pan:DX:DY, FRAME:wheel:N, "
                     "FRAME:reload:PATH or "
                     "FRAME:drop:PATH)",
                     (int)len, entry);
            return 0;
        }
        if (is_mouse)
            options->mouse_count++;
        else
            options->key_count++;
    }
    return 1;
}

// One "AXIS:STEPS" entry of length len.
static int parse_turn_entry(const char* entry, size_t len, SnapTurn* turn) {
    if (len < 3 || entry[1] != ':')
        return 0;
    char buffer[32];
    if (len - 2 >= sizeof buffer)
        return 0;
    memcpy(buffer, entry + 2, len - 2);
    buffer[len - 2] = '\0';
    const char* axes = "xyz";
    const char* axis = strchr(axes, tolower((unsigned char)entry[0]));
    if (!axis)
        return 0;
    turn->axis = (int)(axis - axes);
    return parse_int(buffer, 0, INT32_MAX, &turn->steps);
}

// Parses a whole --turn list onto the end of options->turns.
static int parse_turn_list(const char* list, SnapOptions* options, char* error, int error_size) {
    int32_t n = count_entries(list);
    SnapTurn* turns = (SnapTurn*)realloc(options->turns, (size_t)(options->turn_count + n) * sizeof(SnapTurn));
    if (!turns) {
        snprintf(error, (size_t)error_size, "no memory for %d turns", (int)n);
        return 0;
    }
    options->turns = turns;
    options->has_turn = 1;
    const char* cursor = list;
    for (int32_t i = 0; i < n; i++) {
        size_t len;
        const char* entry = next_entry(&cursor, &len);
        if (!parse_turn_entry(entry, len, &turns[options->turn_count])) {
            snprintf(error, (size_t)error_size, "bad turn \"%.*s\" (want x, y or z:STEPS)", (int)len, entry);
            return 0;
        }
        options->turn_count++;
    }
    return 1;
}

// One option with its value; returns 0 with error set when it is bad.
static int parse_option(const char* name, const char* value, SnapOptions* options, char* error, int error_size) {
    if (!value) {
        snprintf(error, (size_t)error_size, "%s needs a value", name);
        return 0;
    }
    if (strcmp(name, "--frames") == 0) {
        if (parse_int(value, 1, INT32_MAX, &options->frames)) {
            options->frames_given = 1;
            return 1;
        }
        snprintf(error, (size_t)error_size, "bad frame count \"%s\" (want 1 or more)", value);
        return 0;
    }
    if (strcmp(name, "--thumbnail") == 0) {
        if (parse_int(value, THUMBNAIL_MIN, THUMBNAIL_MAX, &options->thumbnail_size))
            return 1;
        snprintf(error, (size_t)error_size, "bad thumbnail size \"%s\" (want %d to %d)", value, THUMBNAIL_MIN,
                 THUMBNAIL_MAX);
        return 0;
    }
    if (strcmp(name, "--threads") == 0) {
        if (parse_int(value, 1, INT32_MAX, &options->threads))
            return 1;
        snprintf(error, (size_t)error_size, "bad thread count \"%s\" (want 1 or more)", value);
        return 0;
    }
    if (strcmp(name, "--turn") == 0)
        return parse_turn_list(value, options, error, error_size);
    return parse_key_list(value, options, error, error_size);
}

static int takes_value(const char* arg) {
    return strcmp(arg, "--frames") == 0 || strcmp(arg, "--keys") == 0 || strcmp(arg, "--turn") == 0 ||
           strcmp(arg, "--thumbnail") == 0 || strcmp(arg, "--threads") == 0;
}

// What the options say together, once all are read.
static int check_together(SnapOptions* options, char* error, int error_size) {
    for (int32_t i = 0; i < options->key_count; i++) {
        if (options->keys[i].present > options->frames) {
            snprintf(error, (size_t)error_size, "key at frame %d is past frame %d", (int)options->keys[i].present,
                     (int)options->frames);
            return 0;
        }
    }
    for (int32_t i = 0; i < options->mouse_count; i++) {
        if (options->mouse[i].present > options->frames) {
            snprintf(error, (size_t)error_size, "mouse input at frame %d is past frame %d",
                     (int)options->mouse[i].present, (int)options->frames);
            return 0;
        }
    }
    for (int32_t i = 0; i < options->file_count; i++) {
        if (options->files[i].present > options->frames) {
            snprintf(error, (size_t)error_size, "file at frame %d is past frame %d", (int)options->files[i].present,
                     (int)options->frames);
            return 0;
        }
    }
    if (!options->thumbnail_size)
        return 1;
    if (options->frames_given || options->key_count || options->mouse_count || options->file_count) {
        snprintf(error, (size_t)error_size, "a thumbnail is one still frame: no --frames or --keys");
        return 0;
    }
    if (image_is_ppm_name(options->out)) {
        snprintf(error, (size_t)error_size, "a thumbnail is a PNG, not \"%s\"", options->out);
        return 0;
    }
    options->fit = 1;
    if (options->has_turn)
        return 1;
    options->turns = (SnapTurn*)malloc(sizeof snap_three_quarter);
    if (!options->turns) {
        snprintf(error, (size_t)error_size, "no memory for the view");
        return 0;
    }
    memcpy(options->turns, snap_three_quarter, sizeof snap_three_quarter);
    options->turn_count = SNAP_THREE_QUARTER_TURNS;
    return 1;
}

// Options first or anywhere; "--" ends them. Exactly two names remain.
int snap_parse(int argc, char** argv, SnapOptions* options, char* error, int error_size) {
    *options = SnapOptions{};
    options->frames = 1;
    const char* names[2];
    int name_count = 0;
    int options_done = 0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!options_done && strcmp(arg, "--") == 0) {
            options_done = 1;
        } else if (!options_done && takes_value(arg)) {
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!parse_option(arg, value, options, error, error_size))
                return 0;
        } else if (!options_done && strcmp(arg, "--fit") == 0) {
            options->fit = 1;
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
    if (!check_together(options, error, error_size))
        return 0;
    sort_by_present(options->keys, options->key_count);
    sort_by_present(options->mouse, options->mouse_count);
    sort_by_present(options->files, options->file_count);
    return 1;
}
