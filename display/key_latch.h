// The one-slot key latch: written by a backend's message handling, read by the
// frame loop. A new key replaces the old one; nothing is queued.
#pragma once

struct KeyLatch {
    int pressed;  // 1 when a key was latched since the last key_read
    int code;     // the last key latched, a virtual-key code 0..255
};

// Latches code & 0xFF as the newest key.
void key_latch(int code);
