// The mouse in the frame: after the running motion and before the key, the
// drags turn and drift the model and the wheel scales it.
#include "display/display.h"
#include "viewer/viewer.h"

static void add_turn(ViewerMotion* motion, int kind, const ViewerState* state, int32_t steps) {
    // k steps of the spin's angle, in the spin's own order of operations, so
    // one step is the spin's angle bit for bit.
    double angle = ((double)steps * (double)state->spin_step_degrees * 22.0) / 1260.0;
    MotionPass* pass = &motion->pass[motion->passes++];
    *pass = MotionPass{kind, 1.0, 0.0, 0.0f};
    viewer_sin_cos(angle, &pass->sin, &pass->cos);
}

static void add_drift(ViewerMotion* motion, int kind, const ViewerState* state, int32_t steps) {
    motion->pass[motion->passes++] = MotionPass{kind, 0.0, 0.0, (float)((double)steps * state->move_step)};
}

void viewer_mouse_motion(const ViewerState* state, const MouseSteps* steps, ViewerMotion* motion) {
    motion->passes = 0;
    // A drag down brings the top forwards (+y towards +z) and one right the
    // front to the right (+z towards +x): the x and y spins' own senses.
    if (steps->turn_down)
        add_turn(motion, MOTION_SPIN_X, state, steps->turn_down);
    if (steps->turn_right)
        add_turn(motion, MOTION_SPIN_Y, state, steps->turn_right);
    // Rows grow downwards and model y upwards.
    if (steps->drift_down)
        add_drift(motion, MOTION_DRIFT_Y, state, -steps->drift_down);
    if (steps->drift_right)
        add_drift(motion, MOTION_DRIFT_X, state, steps->drift_right);
}

// The frame's notches are one uniform scale of the coordinates about the
// origin, which the window's centre shows, by 2^(notches / 4), as --fit
// scales; beyond the wheel's limit notches are dropped.
static int scale_by_wheel(Model* model, ViewerState* state, int32_t notches) {
    int32_t taken = viewer_wheel_taken(notches, state->placement.notches);
    if (taken == 0)
        return 0;
    double factor = viewer_wheel_factor(taken);
    viewer_scale(model, factor);
    viewer_place_scale(&state->placement, factor);
    state->placement.notches += taken;
    return 1;
}

int viewer_handle_mouse(Model* model, ViewerState* state, const MouseSteps* steps) {
    ViewerMotion motion;
    viewer_mouse_motion(state, steps, &motion);
    viewer_apply_passes(model, &motion);
    viewer_place_motion(&state->placement, &motion);
    int scaled = steps->wheel_up != 0 && scale_by_wheel(model, state, steps->wheel_up);
    return steps->turn_down != 0 || steps->turn_right != 0 || scaled;
}
