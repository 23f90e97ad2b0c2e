/*
 * Turns pointer motion into whole steps kept in one static latch. A press zeroes a drag's
 * position, each motion books the change in whole steps since the last one, and mouse_read empties
 * the totals. Steps not yet read survive both the release and the next press, since neither
 * touches them.
 */
#include "display/mouse_latch.h"

#include "display/display.h"

// Far beyond any real drag or wheel, so the sums can never overflow and the
// angle a read asks for stays in the range the turn's sine is exact for.
static const int64_t POS_LIMIT = (int64_t)1 << 40;
static const int64_t READ_LIMIT = (int64_t)1 << 20;

static MouseLatch latch;

static const int step_pixels[MOUSE_KINDS] = {MOUSE_TURN_PIXELS, MOUSE_DRIFT_PIXELS};

static int64_t clamped(int64_t v, int64_t limit) {
    return v > limit ? limit : v < -limit ? -limit : v;
}

void mouse_press(int kind, int scale) {
    MouseDrag* d = &latch.drag[kind];
    if (d->held)
        return;
    d->held = 1;
    d->moved = 0;
    d->scale = scale < 1 ? 1 : scale;
    d->pos[0] = d->pos[1] = 0;
    d->taken[0] = d->taken[1] = 0;
}

// Steps are whole multiples of the step from the press, truncated toward zero
// so that a drag left mirrors a drag right.
static void follow(MouseDrag* d, int kind, int axis, int32_t delta) {
    d->pos[axis] = clamped(d->pos[axis] + delta, POS_LIMIT);
    // For a turn at scale 2 a step is 5 * 2 = 10 screen pixels: moving 27 right makes now 2 and
    // adds 2 steps; moving 20 back leaves pos 7, makes now 0 and adds -2.
    int64_t now = d->pos[axis] / ((int64_t)step_pixels[kind] * d->scale);
    d->steps[axis] = clamped(d->steps[axis] + now - d->taken[axis], POS_LIMIT);
    d->taken[axis] = now;
}

void mouse_move_drag(int kind, int32_t dx, int32_t dy) {
    MouseDrag* d = &latch.drag[kind];
    // Zero motion must not set moved, or a still click would count as a drag.
    if (!d->held || (dx == 0 && dy == 0))
        return;
    d->moved = 1;
    follow(d, kind, 0, dx);
    follow(d, kind, 1, dy);
}

void mouse_move(int32_t dx, int32_t dy) {
    for (int kind = 0; kind < MOUSE_KINDS; kind++)
        mouse_move_drag(kind, dx, dy);
}

int mouse_release(int kind) {
    MouseDrag* d = &latch.drag[kind];
    if (!d->held)
        return 0;
    d->held = 0;
    d->pos[0] = d->pos[1] = 0;
    d->taken[0] = d->taken[1] = 0;
    // moved is cleared by the next press, not here, so it still describes the drag just ended.
    return !d->moved;
}

void mouse_release_all() {
    for (int kind = 0; kind < MOUSE_KINDS; kind++)
        mouse_release(kind);
}

void mouse_wheel(int32_t notches) {
    latch.wheel = clamped(latch.wheel + notches, POS_LIMIT);
}

int mouse_held() {
    return latch.drag[MOUSE_TURN].held || latch.drag[MOUSE_DRIFT].held;
}

int mouse_scale_of(int32_t client_width, int32_t client_height, int32_t frame_width, int32_t frame_height) {
    if (frame_width <= 0 || frame_height <= 0)
        return 1;
    // A 1300 x 900 client with a 600 x 450 frame gives 2 and 2, so 2; a smaller client divides to
    // 0 and is raised to 1.
    int32_t across = client_width / frame_width;
    int32_t down = client_height / frame_height;
    int32_t scale = across < down ? across : down;
    return scale < 1 ? 1 : scale;
}

static int32_t take(int64_t* v) {
    // Clamping first makes the narrowing to 32 bits lossless; any excess is dropped with the
    // reset.
    int32_t out = (int32_t)clamped(*v, READ_LIMIT);
    *v = 0;
    return out;
}

int mouse_read(MouseSteps* steps) {
    steps->turn_right = take(&latch.drag[MOUSE_TURN].steps[0]);
    steps->turn_down = take(&latch.drag[MOUSE_TURN].steps[1]);
    steps->drift_right = take(&latch.drag[MOUSE_DRIFT].steps[0]);
    steps->drift_down = take(&latch.drag[MOUSE_DRIFT].steps[1]);
    steps->wheel_up = take(&latch.wheel);
    return steps->turn_right || steps->turn_down || steps->drift_right || steps->drift_down || steps->wheel_up;
}

int mouse_pending() {
    const MouseDrag* t = &latch.drag[MOUSE_TURN];
    const MouseDrag* d = &latch.drag[MOUSE_DRIFT];
    return t->steps[0] || t->steps[1] || d->steps[0] || d->steps[1] || latch.wheel;
}
