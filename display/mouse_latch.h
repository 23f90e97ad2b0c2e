// The mouse latch: drags and wheel notches gathered by a backend's message
// handling, read once a frame by the frame loop. A drag is measured from its
// press in screen pixels and counted in whole steps of frame pixels, so the
// steps follow the pointer: dragging back undoes the steps already taken.
#pragma once
#include <stdint.h>

// What a held button does: the left button turns, the right and middle drift.
enum MouseKind { MOUSE_TURN, MOUSE_DRIFT, MOUSE_KINDS };

// One kind of drag.
struct MouseDrag {
    int held;          // the button is down
    int moved;         // some motion since the press
    int scale;         // screen pixels per frame pixel, fixed at the press
    int64_t pos[2];    // screen pixels right and down since the press
    int64_t taken[2];  // whole steps of pos already counted
    int64_t steps[2];  // steps counted and not yet read
};

struct MouseLatch {
    MouseDrag drag[MOUSE_KINDS];
    int64_t wheel;  // notches not yet read, up positive
};

// Starts a drag of kind at the window scale (1 or more); a press of a held
// kind changes nothing.
void mouse_press(int kind, int scale);
// Motion of the pointer by dx, dy screen pixels (x right, y down): every held
// drag follows it.
void mouse_move(int32_t dx, int32_t dy);
// The same for the drag of one kind alone, as a script moves each button.
void mouse_move_drag(int kind, int32_t dx, int32_t dy);
// Ends a drag: its whole steps stay for the read, the pixels below a step are
// dropped. Returns 1 for a click: a held drag that never moved.
int mouse_release(int kind);
// Ends every held drag (the window lost the pointer).
void mouse_release_all();
// Adds notches of the wheel, up positive.
void mouse_wheel(int32_t notches);
// 1 while any drag is held: the window keeps the pointer captured.
int mouse_held();

// The window scale a screen pixel is measured in: how many whole times the
// frame fits in the client area in both directions, at least 1.
int mouse_scale_of(int32_t client_width, int32_t client_height, int32_t frame_width, int32_t frame_height);
