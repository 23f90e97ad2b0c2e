#include "display/null/display_null.h"

#include <stdlib.h>

#include "display/display.h"
#include "display/key_latch.h"
#include "display/mouse_latch.h"

struct NullState {
    const uint32_t* frame_pixels;  // the last frame presented
    int open;                      // between display_open and display_close
    int32_t presents;              // presents since the script was set
    const NullKey* keys;           // the key script
    int32_t key_count;
    int32_t next_key;        // first key not yet latched
    const NullMouse* mouse;  // the mouse script
    int32_t mouse_count;
    int32_t next_mouse;     // first mouse entry not yet latched
    const NullFile* files;  // the file script
    int32_t file_count;
    int32_t next_file;  // first file entry not yet latched
};

static NullState state;

void display_null_script(const NullKey* keys, int32_t count) {
    state.keys = keys;
    state.key_count = count;
    state.next_key = 0;
    state.presents = 0;
    state.files = nullptr;
    state.file_count = 0;
    state.next_file = 0;
}

void display_null_mouse_script(const NullMouse* mouse, int32_t count) {
    state.mouse = mouse;
    state.mouse_count = count;
    state.next_mouse = 0;
}

void display_null_file_script(const NullFile* files, int32_t count) {
    state.files = files;
    state.file_count = count;
    state.next_file = 0;
}

// This present's files, as a drop or a watcher's version would arrive.
static void latch_scripted_files() {
    while (state.next_file < state.file_count && state.files[state.next_file].present <= state.presents) {
        const NullFile* f = &state.files[state.next_file++];
        if (f->kind == NULL_DROP)
            file_latch_drop(f->path);
        else
            file_latch_reload(f->path);
    }
}

int32_t display_null_presents() {
    return state.presents;
}

const uint32_t* display_null_frame() {
    return state.frame_pixels;
}

int display_null_is_open() {
    return state.open;
}

int display_open(const char*, int, int) {
    state.open = 1;
    return 1;
}

// Latches the script's keys for this present, as a window's message drain would.
static void latch_scripted_keys() {
    while (state.next_key < state.key_count && state.keys[state.next_key].present <= state.presents) {
        int code = state.keys[state.next_key].code & 0xFF;
        state.next_key++;
        if (code == 27) {
            display_close();
            exit(0);
        }
        key_latch(code);
    }
}

// This present's drags, as pressed, moved and released within one drain.
static void latch_scripted_mouse() {
    while (state.next_mouse < state.mouse_count && state.mouse[state.next_mouse].present <= state.presents) {
        const NullMouse* m = &state.mouse[state.next_mouse++];
        if (m->kind == NULL_WHEEL) {
            mouse_wheel(m->dx);
            continue;
        }
        int kind = m->kind == NULL_DRAG ? MOUSE_TURN : MOUSE_DRIFT;
        mouse_press(kind, 1);
        mouse_move_drag(kind, m->dx, m->dy);
    }
    mouse_release_all();
}

int display_present(const uint32_t* pixels) {
    state.frame_pixels = pixels;
    state.presents++;
    latch_scripted_mouse();
    latch_scripted_files();
    latch_scripted_keys();
    return 1;
}

int display_pump() {
    latch_scripted_mouse();
    latch_scripted_files();
    latch_scripted_keys();
    return 1;
}

// Nothing waits here, so nothing is woken.
void display_wake() {}

// The tools and tests run every frame: nothing here waits.
int display_wait() {
    return 0;
}

// Nothing is paced here.
int64_t display_work_ns(int64_t* refresh) {
    *refresh = 0;
    return 0;
}

int display_close() {
    state.frame_pixels = nullptr;
    state.open = 0;
    return 1;
}
