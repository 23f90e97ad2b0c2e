// The headless backend: no window. A present keeps the frame for the caller to
// read, and keys come from a script, each latched during a given present.
#pragma once
#include <stdint.h>

struct NullKey {
    int32_t present;  // the 1-based present during which the key is latched
    int32_t code;     // virtual-key code; 27 (Escape) ends the process, as a window does
};

// Keys to latch, in order; the array must outlive the presents. Resets the count.
void display_null_script(const NullKey* keys, int32_t count);
// Presents made since the last script (or program start).
int32_t display_null_presents();
// The pixels of the last present, or null before the first and after closing.
const uint32_t* display_null_frame();
// Whether the display is open.
int display_null_is_open();
