// The turntable's options: how many frames a turn has, the scaled
// turntable's background, and what they allow beside them.
#include <string.h>
#include <strings.h>

#include "tools/snap_options.h"
#include "tools/turntable.h"

// Reads a turntable's frame count and background from option text into SnapOptions, then checks
// them against the other options. The two take functions store a value only once the whole text
// has passed, and report through cli_fail otherwise. The check compares options with each other
// and may fill in the frame count, so it has to run after all of them are taken.
static int is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The frames of one turn: a whole number dividing TURNTABLE_STEPS, at most 3 digits.
static int parse_frames(const char* text, int32_t* frames) {
    int32_t n = 0;
    size_t length = strlen(text);
    // Three digits keep n at 999 or less, so the sum below cannot overflow.
    if (length == 0 || length > 3)
        return 0;
    for (size_t i = 0; i < length; i++) {
        if (!is_digit(text[i]))
            return 0;
        n = n * 10 + (text[i] - '0');
    }
    // Testing n < 1 first keeps zero out of the remainder. 40 passes, 3 spin steps a frame; 50
    // fails, since 120 % 50 is 20.
    if (n < 1 || n > TURNTABLE_STEPS || TURNTABLE_STEPS % n != 0)
        return 0;
    *frames = n;
    return 1;
}

int turntable_take_frames(void* target, const char* value, CliError* error) {
    if (parse_frames(value, &((SnapOptions*)target)->turntable))
        return 1;
    return cli_fail(error, "bad turntable frames \"%s\" (want a divisor of %d)", value, TURNTABLE_STEPS);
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

int turntable_take_background(void* target, const char* value, CliError* error) {
    SnapOptions* options = (SnapOptions*)target;
    const char* digits = value[0] == '#' ? value + 1 : value;
    uint32_t colour = 0;
    // The loop runs only at length six, so it never reads past the terminator.
    int ok = strlen(digits) == 6;
    for (int i = 0; ok && i < 6; i++) {
        int d = hex_digit(digits[i]);
        ok = d >= 0;
        colour = colour << 4 | (uint32_t)(ok ? d : 0);
    }
    if (!ok)
        return cli_fail(error, "bad background \"%s\" (want RRGGBB, six hex digits)", value);
    options->background = colour;
    // A flag of its own, because 000000 is a valid colour.
    options->background_given = 1;
    return 1;
}

// Whether the name ends in ".gif", any case; a run without one OUT (a
// batch's folder) has none.
static int is_gif_name(const char* name) {
    size_t n = name ? strlen(name) : 0;
    // The length test comes first, or name + n - 4 would point before a short name.
    return n >= 4 && strcasecmp(name + n - 4, ".gif") == 0;
}

int turntable_check(SnapOptions* options, CliError* error) {
    // Set before the tests below, so that a .gif name alone is held to the turntable's rules.
    if (!options->turntable && is_gif_name(options->out))
        options->turntable = TURNTABLE_FRAMES_DEFAULT;
    if (options->background_given && (!options->turntable || !options->thumbnail_size))
        return cli_fail(error, "--background is the margin of a scaled turntable: give OUT.gif and --thumbnail");
    if (options->turntable &&
        (options->frames_given || options->key_count || options->mouse_count || options->file_count))
        return cli_fail(error, "a turntable makes its own frames: no --frames or --keys");
    if (options->turntable && !is_gif_name(options->out))
        return cli_fail(error, "a turntable is a GIF: name OUT .gif");
    return 1;
}
