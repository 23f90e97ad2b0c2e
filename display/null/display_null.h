// The headless backend: no window. A present keeps the frame for the caller to
// read, and keys come from a script, each latched during a given present.
#pragma once
#include <stdint.h>

struct NullKey {
    int32_t present;  // the 1-based present during which the key is latched
    int32_t code;     // virtual-key code; 27 (Escape) ends the process, as a window does
};

// A drag or wheel turn during a present, in frame pixels: x right, y down.
enum NullMouseKind { NULL_DRAG, NULL_PAN, NULL_WHEEL };
struct NullMouse {
    int32_t present;  // the 1-based present during which it is latched
    int32_t kind;     // NullMouseKind: a left-button drag, a right-button drag, the wheel
    int32_t dx;       // a drag's motion, or the wheel's notches (up positive)
    int32_t dy;
};

// A file during a present: a new version of the shown model, or a drop.
enum NullFileKind { NULL_RELOAD, NULL_DROP };
struct NullFile {
    int32_t present;   // the 1-based present during which it is latched
    int32_t kind;      // NullFileKind
    const char* path;  // must outlive the presents
};

// Keys to latch, in order; the array must outlive the presents. Resets the
// count and the file script.
void display_null_script(const NullKey* keys, int32_t count);
// Mouse input to latch, in order; the array must outlive the presents. Each
// present's drags of one kind add up, and end with the present, dropping the
// pixels below a step as a release would. Set after the key script.
void display_null_mouse_script(const NullMouse* mouse, int32_t count);
// Files to latch, in order; the array must outlive the presents. Set after the key script.
void display_null_file_script(const NullFile* files, int32_t count);
// Presents made since the last script (or program start).
int32_t display_null_presents();
// The pixels of the last present, or null before the first and after closing.
const uint32_t* display_null_frame();
// Whether the display is open.
int display_null_is_open();
