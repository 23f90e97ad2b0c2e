// stlsnap's command line, described once (snap_program) for its parser, its
// --help and the shells' completions:
//   stlsnap [OPTION]... MODEL OUT.png|OUT.ppm
//   stlsnap --thumbnail SIZE [--turn AXIS:STEPS,...] [--threads N] MODEL OUT.png
//   stlsnap [--turntable FRAMES] [--thumbnail SIZE [--background RRGGBB]] [--turn AXIS:STEPS,...] MODEL OUT.gif
#pragma once
#include <stdint.h>

#include "cli/cli.h"

#include "display/null/display_null.h"
#include "tools/batch_options.h"
#include "tools/snap_view.h"

struct SnapOptions {
    int32_t frames;    // the frame whose presented picture is written, from 1
    int frames_given;  // --frames was given
    NullKey* keys;     // heap array, sorted by frame, same-frame keys in given order
    int32_t key_count;
    NullMouse* mouse;  // heap array of the --keys drags and wheel turns, sorted likewise
    int32_t mouse_count;
    NullFile* files;  // heap array of the --keys reloads and drops, sorted likewise; heap paths
    int32_t file_count;
    SnapTurn* turns;  // heap array, in the order given; null for none
    int32_t turn_count;
    int has_turn;            // a --turn was given (a thumbnail's view otherwise)
    int fit;                 // scale to the window before the first frame
    int32_t thumbnail_size;  // the thumbnail's largest side, or 0 for a whole frame
    int32_t threads;         // workers; 0: as STLVIEW_THREADS says, else all hardware threads
    int32_t turntable;       // frames of a turntable GIF, or 0 for one picture
    uint32_t background;     // 0x00RRGGBB behind a scaled turntable
    int background_given;    // --background was given
    const char* model;       // the STL file
    const char* out;         // the image file
    SnapBatch batch;         // many models in one run: then model and out are unused
};

enum { THUMBNAIL_MIN = 16, THUMBNAIL_MAX = 1024 };

// The options, the names and the help.
extern const CliProgram snap_program;

// Parses argv: CLI_RUN with options filled (for a batch, with the names in
// line), or what cli_finish answers
// (--help, --version, a refusal with its reason in error) for line. Either way
// options->keys, options->mouse and options->turns are heap blocks or null,
// for the caller to free.
CliResult snap_parse(int argc, char** argv, SnapOptions* options, CliLine* line, CliError* error);

// turntable_options.cpp: --turntable FRAMES (a divisor of 120) and
// --background RRGGBB (six hex digits, a leading # allowed), as the
// options' handlers.
int turntable_take_frames(void* target, const char* value, CliError* error);
int turntable_take_background(void* target, const char* value, CliError* error);
// What a turntable's options say together: an OUT.gif asks for one (of the
// default frames when --turntable is not given), a background needs a scaled
// one. Returns 1 when they agree, else 0 with error set.
int turntable_check(SnapOptions* options, CliError* error);

// The mouse entry of --keys after its "F:": drag:DX:DY, pan:DX:DY or wheel:N,
// whole numbers of at most MOUSE_ENTRY_LIMIT in size. Returns 1 and fills
// mouse (but for its present), or 0.
enum { MOUSE_ENTRY_LIMIT = 1000000 };
int snap_parse_mouse(const char* text, NullMouse* mouse);

// snap_files.cpp: a --keys entry F:reload:PATH or F:drop:PATH (PATH up to
// the entry's end) of length len, appended to options->files with a copy
// of PATH. Returns 1, 0 for a bad one (no PATH, no memory), or -1 for an
// entry of another kind.
int snap_parse_file(const char* entry, size_t len, SnapOptions* options);
// Frees options->files and their paths.
void snap_free_files(SnapOptions* options);

// A key name (x, y, z, left, right, up, down, enter, space, kp+, kp-, any case)
// or a decimal virtual-key code 0..255 other than Escape's 27. Returns 1 and
// sets code, or 0.
int snap_parse_key(const char* text, int32_t* code);
