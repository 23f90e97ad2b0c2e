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

// Turns an argument vector into a filled SnapOptions. snap_parse sets the defaults and hands the
// snap_program table to cli_parse; the take_ handlers named in that table cast their target back
// to SnapOptions and write into it, appending list options to heap arrays. Rules that span several
// options wait for check_together, because options may come in any order and a frame limit is
// known only at the end. The input arrays are sorted by frame last, while turns keep the order
// given.
struct KeyName {
    const char* name;
    int32_t code;
};

// snap_parse_key matches these names whole and in any case, and key_word offers them in this
// order. A name must hold neither ',' nor ':', since a comma ends an entry and a second colon
// makes parse_key_entry read it as a mouse entry.
static const KeyName key_names[] = {
    {"enter", 13}, {"space", 32}, {"left", 37}, {"up", 38},   {"right", 39}, {"down", 40}, {"x", 88},
    {"y", 89},     {"z", 90},     {"kp+", 107}, {"kp-", 109}, {"+", 187},    {"-", 189},
};

// A whole decimal number in [low, high], nothing else.
static int parse_int(const char* text, long long low, long long high, int32_t* value) {
    // strtoll would skip leading spaces and take a sign, so the first character has to be a digit:
    // "", " 5", "+5" and "-5" all stop here.
    if (*text < '0' || *text > '9')
        return 0;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so an older error
    // would otherwise refuse a good number.
    errno = 0;
    long long n = strtoll(text, &end, 10);
    // The range is tested on the long long, before the cast to 32 bits could wrap it. On a refusal
    // *value keeps what it had.
    if (errno != 0 || *end != '\0' || n < low || n > high)
        return 0;
    *value = (int32_t)n;
    return 1;
}

// A whole decimal number, signed, in [-high, high], up to the next ':' or the end.
static int parse_signed(const char* text, const char** end, long long high, int32_t* value) {
    // Looks past one minus only to demand a digit there, which refuses "--5", "- 5" and "+5";
    // strtoll below still starts at text, so the sign counts.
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

// The mouse inputs of --keys, by the word that starts them.
struct MouseForm {
    const char* word;
    int32_t kind;  // NullMouseKind
};

// Each word ends in its colon, so "drag" alone matches nothing, and the number starts right after
// the word's length.
static const MouseForm mouse_forms[] = {{"drag:", NULL_DRAG}, {"pan:", NULL_PAN}, {"wheel:", NULL_WHEEL}};

// The file inputs of --keys (F:reload:PATH, F:drop:PATH), offered by the
// completions; the watching's parser takes them.
static const char* const file_forms[] = {"reload:", "drop:"};

// Fills kind, dx and dy as it goes, so a refused text can leave mouse partly written;
// parse_key_list copes by counting an entry only once it has parsed whole.
int snap_parse_mouse(const char* text, NullMouse* mouse) {
    const MouseForm* form = nullptr;
    for (const MouseForm& f : mouse_forms)
        if (strncasecmp(text, f.word, strlen(f.word)) == 0)
            form = &f;
    if (!form)
        return 0;
    mouse->kind = form->kind;
    // A wheel entry has one number, held in dx, so dy is set here rather than left with what the
    // realloc'd slot contained.
    mouse->dy = 0;
    const char* rest;
    const char* dx = text + strlen(form->word);
    if (!parse_signed(dx, &rest, MOUSE_ENTRY_LIMIT, &mouse->dx))
        return 0;
    // parse_signed also stops at a ':', so the end must be tested here: "wheel:3" passes, while
    // "wheel:3:4" leaves rest at ":4" and is refused.
    if (form->kind == NULL_WHEEL)
        return *rest == '\0';
    // For "drag:10:-5" the first number leaves dx = 10 and rest at ":-5"; the second starts after
    // that colon, gives dy = -5 and must reach the end of the text.
    return *rest == ':' && parse_signed(rest + 1, &rest, MOUSE_ENTRY_LIMIT, &mouse->dy) && *rest == '\0';
}

int snap_parse_key(const char* text, int32_t* code) {
    for (const KeyName& key : key_names) {
        if (strcasecmp(text, key.name) == 0) {
            *code = key.code;
            return 1;
        }
    }
    // Not a name, so a number: "88" gives the same code as "x". The code is read only after
    // parse_int has set it, and 27 is refused although it is in range.
    return parse_int(text, 0, 255, code) && *code != 27;
}

// Counts the comma-separated entries of a key list.
static int32_t count_entries(const char* list) {
    // One more than the commas, matching what next_entry hands out. An empty list counts as one
    // empty entry, and "1:x,,2:y" as three, so that the empty one is refused instead of skipped.
    int32_t n = 1;
    for (const char* p = list; *p; p++)
        n += *p == ',';
    return n;
}

// The entry of a comma-separated list at *cursor and its length; moves
// *cursor past it and its comma.
static const char* next_entry(const char** cursor, size_t* len) {
    const char* entry = *cursor;
    // The entry stays inside the list and is not terminated, hence the separate length. After the
    // last entry the cursor rests on the final NUL, never beyond it.
    const char* comma = strchr(entry, ',');
    *len = comma ? (size_t)(comma - entry) : strlen(entry);
    *cursor = comma ? comma + 1 : entry + *len;
    return entry;
}

// One "F:KEY" or "F:MOUSE" entry of length len: a key, or else a mouse
// entry with *is_mouse set.
static int parse_key_entry(const char* entry, size_t len, NullKey* key, NullMouse* mouse, int* is_mouse) {
    char buffer[64];
    // Leaves a byte for the NUL, so an entry may have at most 63 characters.
    if (len == 0 || len >= sizeof buffer)
        return 0;
    memcpy(buffer, entry, len);
    buffer[len] = '\0';
    // The first colon is overwritten to cut the copy in two: "12:drag:3:4" becomes "12" and
    // "drag:3:4". A colon left in the second part marks a mouse entry; "12:kp+" has none and is a
    // key.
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
static int parse_key_list(const char* list, SnapOptions* options, CliError* error) {
    int32_t n = count_entries(list);
    // Room for the case that all n entries are keys, and below for the case that all are mouse
    // inputs, since the kinds are not known yet. Growing from key_count lets a repeated --keys add
    // to the earlier ones.
    NullKey* keys = (NullKey*)realloc(options->keys, (size_t)(options->key_count + n) * sizeof(NullKey));
    // Stored at once, even if the next realloc fails: the old block may be gone, and the caller
    // frees whatever options holds.
    if (keys)
        options->keys = keys;
    NullMouse* mouse = (NullMouse*)realloc(options->mouse, (size_t)(options->mouse_count + n) * sizeof(NullMouse));
    if (mouse)
        options->mouse = mouse;
    if (!keys || !mouse) {
        cli_fail(error, "no memory for %d keys", (int)n);
        return 0;
    }
    const char* cursor = list;
    for (int32_t i = 0; i < n; i++) {
        size_t len;
        const char* entry = next_entry(&cursor, &len);
        // Files are tried first because a path may hold colons or outgrow parse_key_entry's
        // buffer. A path cannot contain a comma, as the list is already split there.
        int file = snap_parse_file(entry, len, options);
        if (file > 0)
            continue;
        int is_mouse = 0;
        // A bad file entry (0) is refused without being tried as a key; only -1 goes on. The entry
        // is parsed into the free slots behind both arrays, and one count below then claims its
        // slot.
        if (file == 0 ||
            !parse_key_entry(entry, len, &keys[options->key_count], &mouse[options->mouse_count], &is_mouse)) {
            cli_fail(error,
                     "bad key \"%.*s\" (want FRAME:KEY, FRAME:drag:DX:DY, FRAME:pan:DX:DY, FRAME:wheel:N, "
                     "FRAME:reload:PATH or FRAME:drop:PATH)",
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

// The axes of --turn, by the word that starts an entry.
static const char* const turn_words[] = {"x:", "y:", "z:"};

// One "AXIS:STEPS" entry of length len.
static int parse_turn_entry(const char* entry, size_t len, SnapTurn* turn) {
    // The shortest entry is an axis, a colon and one digit; the length is tested before entry[1]
    // is read. "x:12" has len 4, so "12" is copied out and gives axis 0 and 12 steps.
    if (len < 3 || entry[1] != ':')
        return 0;
    char buffer[32];
    if (len - 2 >= sizeof buffer)
        return 0;
    memcpy(buffer, entry + 2, len - 2);
    buffer[len - 2] = '\0';
    turn->axis = -1;
    for (int axis = 0; axis < 3; axis++)
        if (tolower((unsigned char)entry[0]) == turn_words[axis][0])
            turn->axis = axis;
    return turn->axis >= 0 && parse_int(buffer, 0, INT32_MAX, &turn->steps);
}

// Parses a whole --turn list onto the end of options->turns.
static int parse_turn_list(const char* list, SnapOptions* options, CliError* error) {
    int32_t n = count_entries(list);
    SnapTurn* turns = (SnapTurn*)realloc(options->turns, (size_t)(options->turn_count + n) * sizeof(SnapTurn));
    if (!turns) {
        cli_fail(error, "no memory for %d turns", (int)n);
        return 0;
    }
    options->turns = turns;
    // Any --turn sets this, even "x:0", which turns nothing but still keeps check_together from
    // putting in the three-quarter view.
    options->has_turn = 1;
    const char* cursor = list;
    for (int32_t i = 0; i < n; i++) {
        size_t len;
        const char* entry = next_entry(&cursor, &len);
        if (!parse_turn_entry(entry, len, &turns[options->turn_count])) {
            cli_fail(error, "bad turn \"%.*s\" (want x, y or z:STEPS)", (int)len, entry);
            return 0;
        }
        options->turn_count++;
    }
    return 1;
}

static int take_frames(void* target, const char* value, CliError* error) {
    SnapOptions* options = (SnapOptions*)target;
    // Tells "--frames 1" from the default of 1, so that check_together can refuse the option
    // beside a thumbnail even when its value changes nothing.
    options->frames_given = 1;
    if (parse_int(value, 1, INT32_MAX, &options->frames))
        return 1;
    return cli_fail(error, "bad frame count \"%s\" (want 1 or more)", value);
}

static int take_keys(void* target, const char* value, CliError* error) {
    return parse_key_list(value, (SnapOptions*)target, error);
}

static int take_turn(void* target, const char* value, CliError* error) {
    return parse_turn_list(value, (SnapOptions*)target, error);
}

static int take_fit(void* target, const char*, CliError*) {
    ((SnapOptions*)target)->fit = 1;
    return 1;
}

static int take_thumbnail(void* target, const char* value, CliError* error) {
    // The lower bound keeps 0 free to mean that no thumbnail is wanted.
    if (parse_int(value, THUMBNAIL_MIN, THUMBNAIL_MAX, &((SnapOptions*)target)->thumbnail_size))
        return 1;
    return cli_fail(error, "bad thumbnail size \"%s\" (want %d to %d)", value, THUMBNAIL_MIN, THUMBNAIL_MAX);
}

static int take_threads(void* target, const char* value, CliError* error) {
    if (parse_int(value, 1, INT32_MAX, &((SnapOptions*)target)->threads))
        return 1;
    return cli_fail(error, "bad thread count \"%s\" (want 1 or more)", value);
}

// What --keys offers after "F:": the key names, the mouse's and the files' inputs.
static const char* key_word(int i) {
    const int keys = (int)(sizeof key_names / sizeof key_names[0]);
    const int mice = (int)(sizeof mouse_forms / sizeof mouse_forms[0]);
    const int files = (int)(sizeof file_forms / sizeof file_forms[0]);
    // Walks three tables as one list: with 13 keys, 3 mouse words and 2 file words, 13 is "drag:",
    // 16 is "reload:", and 18 gives the null that ends the list.
    if (i < keys)
        return key_names[i].name;
    if (i < keys + mice)
        return mouse_forms[i - keys].word;
    return i < keys + mice + files ? file_forms[i - keys - mice] : nullptr;
}

static const char* turn_word(int i) {
    return i < 3 ? turn_words[i] : nullptr;
}

// stlsnap's options: a new one is one entry here and its handler above (or
// in a file of its own, declared in a header).
static const CliOption snap_options[] = {
    {"--frames", "N", CLI_ANY, nullptr, "write the picture presented in frame N (default 1)", take_frames},
    {"--keys", "F:INPUT,...", CLI_FRAMED, key_word,
     "input during frame F's present (1 <= F <= N):\n"
     "a KEY (x, y, z, left, right, up, down, enter, space,\n"
     "kp+, kp-, +, - or a virtual-key code 0..255, not 27:\n"
     "Escape would end the program), drag:DX:DY (left\n"
     "button, turns) or pan:DX:DY (right button, drifts) by\n"
     "DX, DY frame pixels, x right and y down, ended with\n"
     "the frame, wheel:N, N notches up (negative: down),\n"
     "each a scale by 2^(1/4), or a file: reload:PATH, PATH\n"
     "seen as the model's next version (kept, with one line,\n"
     "unless whole), drop:PATH, PATH dropped on the window",
     take_keys},
    {"--turn", "AXIS:STEPS,...", CLI_LIST, turn_word,
     "turn the model before the first frame: STEPS spin\n"
     "steps about AXIS (x, y or z), as that key's spin does\n"
     "in STEPS frames; the turns in order",
     take_turn},
    {"--fit", nullptr, CLI_ANY, nullptr,
     "scale the model to fill the window, after any turn:\n80 % of its height or width", take_fit},
    {"--thumbnail", "SIZE", CLI_ANY, nullptr,
     "write a thumbnail of at most SIZE x SIZE (16..1024):\n"
     "fit, turn to the three-quarter view (--turn x:12,y:8)\n"
     "unless --turn says otherwise, draw two-sided in depth\n"
     "order, and write the drawn area as a PNG, transparent\n"
     "elsewhere",
     take_thumbnail},
    {"--threads", "N", CLI_ANY, nullptr,
     "work on N threads; the same picture for every N\n(default: STLVIEW_THREADS, else all hardware threads)",
     take_threads},
    {"--turntable", "FRAMES", CLI_ANY, nullptr,
     "write a turntable GIF that loops forever: FRAMES (a\n"
     "divisor of 120; 60 for an OUT.gif without this option)\n"
     "settled frames of the fitted model, from the three-\n"
     "quarter view unless --turn says otherwise, turning once\n"
     "about the vertical axis, 50 a second, cropped to the\n"
     "area it covers in any; grey on black, or with\n"
     "--thumbnail scaled as thumbnails are",
     turntable_take_frames},
    {"--background", "RRGGBB", CLI_ANY, nullptr,
     "the colour around the model in a turntable with\n--thumbnail (default ffffff, white)", turntable_take_background},
    {"--out", "DIR", CLI_DIR, nullptr,
     "write a picture of each model into DIR: the models\n"
     "under each FOLDER (*.stl in any case, searched through\n"
     "its subfolders) mirror their paths below it",
     batch_take_out},
    {"--from", "FILE", CLI_FILE, nullptr, "read more models and folders from FILE, one a line\n(- for standard input)",
     batch_take_from},
    {"-0", nullptr, CLI_ANY, nullptr, "end the names of --from with NUL, as find -print0 does", batch_take_nul},
    {"--format", "png|ppm", CLI_WORDS, batch_format_word, "the pictures' format with --out (default png)",
     batch_take_format},
    {"--update", nullptr, CLI_ANY, nullptr, "skip a model whose picture is newer, as make does\n(with --out)",
     batch_take_update},
    {"--cache-thumbnails", nullptr, CLI_ANY, nullptr,
     "write each model's thumbnail into the file managers'\ncache (Linux)", batch_take_cache},
    {"--sizes", "SIZE,...", CLI_LIST, batch_size_word,
     "the cache's sizes: normal, large, x-large, xx-large\n(default large)", batch_take_sizes},
};

static const CliOperand snap_operands[] = {{"MODEL", CLI_MODEL, nullptr}, {"OUT", CLI_FILE, nullptr}};

const CliProgram snap_program = {
    "stlsnap",
    "[OPTION]... MODEL OUT.png|OUT.ppm\n--thumbnail SIZE [OPTION]... MODEL OUT.png\n"
    "[--turntable FRAMES] [OPTION]... MODEL OUT.gif\n"
    "[OPTION]... --out DIR MODEL_OR_FOLDER...\n--cache-thumbnails [--sizes SIZE,...] MODEL_OR_FOLDER...",
    "Writes the picture that stlview presents in a frame, a thumbnail or a\nturntable, without a window.",
    "Exit status: 0 when the image is written, or the model is refused with its one\n"
    "line on standard output; 1 when the image cannot be written; 2 for bad options.\n"
    "With --out or --cache-thumbnails: 0 when every model was drawn or skipped; 1\n"
    "when any was not (a line on standard error names it and why); 2 for bad options.",
    snap_options,
    (int)(sizeof snap_options / sizeof snap_options[0]),
    snap_operands,
    2,
    0,
};

// What the options say together, once all are read.
static int check_together(SnapOptions* options, CliError* error) {
    // Comes first because an OUT.gif can ask for a turntable without --turntable, and the tests
    // below depend on options->turntable.
    if (!turntable_check(options, error))
        return 0;
    // The arrays are still in the order given, so every entry is tested, and the first one too
    // late on the command line is named. "--keys 5:x" without --frames fails here, as 5 is past
    // the default 1.
    for (int32_t i = 0; i < options->key_count; i++) {
        if (options->keys[i].present > options->frames) {
            cli_fail(error, "key at frame %d is past frame %d", (int)options->keys[i].present, (int)options->frames);
            return 0;
        }
    }
    for (int32_t i = 0; i < options->mouse_count; i++) {
        if (options->mouse[i].present > options->frames) {
            cli_fail(error, "mouse input at frame %d is past frame %d", (int)options->mouse[i].present,
                     (int)options->frames);
            return 0;
        }
    }
    for (int32_t i = 0; i < options->file_count; i++) {
        if (options->files[i].present > options->frames) {
            cli_fail(error, "file at frame %d is past frame %d", (int)options->files[i].present, (int)options->frames);
            return 0;
        }
    }
    if (!options->thumbnail_size && !options->turntable)
        return 1;
    if (!options->turntable &&
        (options->frames_given || options->key_count || options->mouse_count || options->file_count)) {
        cli_fail(error, "a thumbnail is one still frame: no --frames or --keys");
        return 0;
    }
    // In a batch out is null, so it is tested before its name is looked at.
    if (!options->turntable && options->out && image_is_ppm_name(options->out)) {
        cli_fail(error, "a thumbnail is a PNG, not \"%s\"", options->out);
        return 0;
    }
    options->fit = 1;
    if (options->has_turn)
        return 1;
    // Without a --turn no turns block exists yet, so nothing is lost here. The view is copied to
    // the heap because the caller frees options->turns, which must not point at the constant
    // array.
    options->turns = (SnapTurn*)malloc(sizeof snap_three_quarter);
    if (!options->turns) {
        cli_fail(error, "no memory for the view");
        return 0;
    }
    memcpy(options->turns, snap_three_quarter, sizeof snap_three_quarter);
    options->turn_count = SNAP_THREE_QUARTER_TURNS;
    return 1;
}

CliResult snap_parse(int argc, char** argv, SnapOptions* options, CliLine* line, CliError* error) {
    *options = SnapOptions{};
    options->frames = 1;
    CliResult result = cli_parse(&snap_program, argc, argv, options, line, error);
    // Help and refusals leave here with whatever the handlers had already allocated, which the
    // caller still has to free.
    if (result != CLI_RUN)
        return result;
    int batch = batch_is_wanted(&options->batch);
    if (!batch && !batch_check_single(&options->batch, error))
        return CLI_BAD;
    if (!batch && line->name_count != 2) {
        if (line->name_count > 2)
            cli_fail(error, "too many names: \"%s\"", line->names[2]);
        else
            cli_fail(error, "want a MODEL and an OUT image");
        return CLI_BAD;
    }
    if (!batch) {
        // These are the pointers line holds, not copies. They are set before check_together, which
        // looks at the name of out; in a batch both stay null.
        options->model = line->names[0];
        options->out = line->names[1];
    }
    if (!check_together(options, error))
        return CLI_BAD;
    // Each kind is sorted on its own, so order within a frame is kept among keys, among mouse
    // inputs and among files, but not between them. Turns are left alone, since turning about x
    // and then y differs from y and then x.
    sort_by_present(options->keys, options->key_count);
    sort_by_present(options->mouse, options->mouse_count);
    sort_by_present(options->files, options->file_count);
    return CLI_RUN;
}
