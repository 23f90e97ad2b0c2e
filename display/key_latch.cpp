/*
 * Holds one static slot; key_read clears only the flag, leaving the code readable.
 */
#include "display/key_latch.h"

#include "display/display.h"

static KeyLatch latch;

void key_latch(int code) {
    latch.pressed = 1;
    latch.code = code & 0xFF;
}

int key_pressed() {
    return latch.pressed;
}

int key_read() {
    latch.pressed = 0;
    return latch.code;
}
