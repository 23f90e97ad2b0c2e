// The turntable's options: how many frames a turn has, the scaled
// turntable's background, and what they allow beside them.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "tools/snap_options.h"
#include "tools/turntable.h"

static int is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The frames of one turn: a whole number dividing TURNTABLE_STEPS, at most 3 digits.
static int parse_frames(const char* text, int32_t* frames) {
    int32_t n = 0;
    size_t length = strlen(text);
    if (length == 0 || length > 3)
        return 0;
    for (size_t i = 0; i < length; i++) {
        if (!is_digit(text[i]))
            return 0;
        n = n * 10 + (text[i] - '0');
    }
    if (n < 1 || n > TURNTABLE_STEPS || TURNTABLE_STEPS % n != 0)
        return 0;
    *frames = n;
    return 1;
}

int turntable_parse(int argc, char** argv, int i, SnapOptions* options, char* error, int error_size) {
    options->turntable = TURNTABLE_FRAMES_DEFAULT;
    if (i + 1 >= argc || !is_digit(argv[i + 1][0]))
        return 1;
    if (parse_frames(argv[i + 1], &options->turntable))
        return 2;
    snprintf(error, (size_t)error_size, "bad turntable frames \"%s\" (want a divisor of %d)", argv[i + 1],
             TURNTABLE_STEPS);
    return 0;
}

static int hex_digit(char c) {
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int turntable_parse_background(const char* value, SnapOptions* options, char* error, int error_size) {
    const char* digits = value[0] == '#' ? value + 1 : value;
    uint32_t colour = 0;
    int ok = strlen(digits) == 6;
    for (int i = 0; ok && i < 6; i++) {
        int d = hex_digit(digits[i]);
        ok = d >= 0;
        colour = colour << 4 | (uint32_t)(ok ? d : 0);
    }
    if (!ok) {
        snprintf(error, (size_t)error_size, "bad background \"%s\" (want RRGGBB, six hex digits)", value);
        return 0;
    }
    options->background = colour;
    options->background_given = 1;
    return 1;
}

static int is_gif_name(const char* name) {
    size_t n = strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".gif") == 0;
}

int turntable_check(const SnapOptions* options, char* error, int error_size) {
    const char* why = nullptr;
    if (!options->turntable && is_gif_name(options->out))
        why = "a GIF is a turntable: give --turntable";
    else if (options->background_given && (!options->turntable || !options->thumbnail_size))
        why = "--background is the margin of a scaled turntable: give --turntable and --thumbnail";
    else if (options->turntable && (options->frames_given || options->key_count || options->mouse_count))
        why = "a turntable makes its own frames: no --frames or --keys";
    else if (options->turntable && !is_gif_name(options->out))
        why = "a turntable is a GIF: name OUT .gif";
    if (!why)
        return 1;
    snprintf(error, (size_t)error_size, "%s", why);
    return 0;
}
