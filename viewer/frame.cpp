// The frame loop: state and keys. One frame is one call of
// viewer_frame, so the window, the snapshot tool and the tests all run the
// very same steps.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "display/display.h"
#include "pool/pool.h"
#include "raster/raster.h"
#include "viewer/viewer.h"
#include "watch/watch.h"

void viewer_state_init(ViewerState* state) {
    *state = ViewerState{};
    state->cull_enabled = 1;
    state->zoom = 1;
    state->spin_step_degrees = 3.0f;
    // 22/7 for pi: a = degrees * 22 / (180 * 7).
    double angle = ((double)state->spin_step_degrees * 22.0) / 1260.0;
    double angle_neg = ((double)(-state->spin_step_degrees) * 22.0) / 1260.0;
    state->spin_sin = sin(angle);
    state->spin_cos = cos(angle);
    state->spin_sin_neg = sin(angle_neg);
    state->spin_cos_neg = cos(angle_neg);
    state->move_step = 1.0f;
    state->max_facing = 0.0f;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    viewer_place_start(&state->placement, origin);
}

// Keys switch motion on and off; only the zoom moves one step per press.
void viewer_handle_key(ViewerState* state, int code) {
    switch (code) {
    case KEY_ENTER: state->cull_enabled = 1 - state->cull_enabled; break;
    case KEY_SPACE:
        state->move_x_plus = 0;
        state->move_x_minus = 0;
        state->move_y_plus = 0;
        state->move_y_minus = 0;
        break;
    case KEY_LEFT:
        state->move_x_plus = 0;
        state->move_x_minus = 1;
        break;
    case KEY_UP:
        state->move_y_plus = 0;
        state->move_y_minus = 1;
        break;  // towards -y: down on screen
    case KEY_RIGHT:
        state->move_x_minus = 0;
        state->move_x_plus = 1;
        break;
    case KEY_DOWN:
        state->move_y_minus = 0;
        state->move_y_plus = 1;
        break;  // towards +y: up on screen
    case KEY_X: state->spin_x = 1 - state->spin_x; break;
    case KEY_Y: state->spin_y = 1 - state->spin_y; break;
    case KEY_Z: state->spin_z = 1 - state->spin_z; break;
    // The zoom has no bounds; wrap-around is defined rather than undefined.
    case KEY_PAD_PLUS:
    case KEY_PLUS: state->zoom = (int32_t)((uint32_t)state->zoom + 1u); break;
    case KEY_PAD_MINUS:
    case KEY_MINUS: state->zoom = (int32_t)((uint32_t)state->zoom - 1u); break;
    case KEY_F5: state->reload = 1; break;
    default: break;
    }
}

// Unpaced, the workers that the draw wakes wait for the sort awake: the
// present and the input between them take well under a millisecond, and a
// worker gone to sleep took up to a quarter of one to join the sort's first
// pass. A paced present waits for the refresh, and reading a file takes
// longer still: there they sleep.
static int hold_workers() {
    int64_t refresh;
    display_work_ns(&refresh);
    if (refresh > 0)
        return 0;
    pool_hold(1);
    return 1;
}

static void release_workers(int* held) {
    if (*held)
        pool_hold(0);
    *held = 0;
}

// One frame, in the order the picture depends on: draw with the facing values
// of the previous frame, show it, then move, follow the mouse, take a key and
// prepare the next. A new version of the file or a dropped one is taken
// after the key, before the sort that puts it in depth order.
// The motion is taken before the key, which it does not depend on, and each
// block of facets moves as soon as the draw has projected it, which leaves
// the moved facets' keys and facing values for the sort: nothing reads the
// model between the draw and the sort, and three passes over the whole array
// are saved, four when the draw finds the keys in order (a drift, a zoom).
void viewer_frame(Model* model, ViewerState* state) {
    ViewerMotion motion;
    viewer_motion_of(state, &motion);
    double* keys = viewer_sort_keys(model->count);
    int drawn = keys != nullptr;  // the draw leaves the keys and the facing values
    ViewerDrawn found;
    int held = hold_workers();
    gfx_clear();
    viewer_draw_and_move_facets(model, state->cull_enabled, state->zoom, state->max_facing, &motion, keys, &found);
    viewer_place_motion(&state->placement, &motion);
    gfx_present();
    int changed = 0;  // mouse input or a key: the next picture may differ
    MouseSteps mouse;
    if (mouse_read(&mouse)) {
        changed = 1;
        drawn = 0;  // a pan or a turn moves the vertices the values were made of
        if (viewer_handle_mouse(model, state, &mouse))
            keys = nullptr;  // the sort reads the turned facets' depth anew
    }
    if (key_pressed()) {
        viewer_handle_key(state, key_read());
        changed = 1;
    }
    int taken = 0;
    if (state->reload || file_pending()) {
        release_workers(&held);
        taken = viewer_take_file(model, state);
    }
    if (taken) {
        keys = nullptr;
        drawn = 0;
        changed = 1;
    }
    // A dropped file's next frame is its first: in file order, as the drop left it.
    if (taken != 2 && drawn)
        viewer_sort_drawn(model, keys, &found, &state->max_facing);
    else if (taken != 2)
        viewer_sort_by_keys_and_update_facing(model, keys, &state->max_facing);  // the sort, then the facing recompute
    release_workers(&held);
    // A huge model's sort and draw take seconds each: Escape is seen between
    // them too. What the pump latches is read at the present's step as before.
    gfx_pump();
    state->repeats = state->sorted && motion.passes == 0 && !changed;
    state->sorted = taken != 2;
}

void viewer_frame_picture(const Model* model, const ViewerState* state) {
    gfx_clear();
    viewer_draw_facets(model, state->cull_enabled, state->zoom, state->max_facing);
    gfx_present();
}

int viewer_is_still(const ViewerState* state) {
    return state->repeats && !key_pressed() && !mouse_pending() && !file_pending() && !state->reload;
}

// Starts the workers, opens the display and sets up the state for the first
// frame.
void viewer_start_threads(Model* model, ViewerState* state, int threads) {
    viewer_workers_start(threads);
    gfx_open();
    viewer_state_init(state);
    // The first frame is shaded like every later one, not by the file's normals.
    viewer_update_facing(model, &state->max_facing);
}

void viewer_start(Model* model, ViewerState* state) {
    viewer_start_threads(model, state, pool_threads_setting());
}

// Opens the window and runs frames until the window ends the process. A
// frame that would repeat the last picture waits for input instead; a window
// uncovered meanwhile is repainted from the last picture. Paced frames run
// on the team that keeps up with the refresh.
void viewer_run(Model* model) {
    ViewerPlacement placement;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    viewer_place_start(&placement, origin);
    viewer_run_file(model, nullptr, 0, 0, &placement);
}

// Between frames: the watch follows the shown file (a drop changes it), and
// a version it made ready is read in the next frame, as F5 would.
static void follow_file(ViewerState* state, char** watched) {
    if (state->path && (!*watched || strcmp(*watched, state->path) != 0)) {
        free(*watched);
        *watched = strdup(state->path);
        watch_start(state->path, display_wake);
    }
    if (watch_take())
        state->reload = 1;
}

void viewer_run_file(Model* model, const char* path, int fit, int watch, const ViewerPlacement* placement) {
    ViewerState state;
    viewer_start(model, &state);
    viewer_state_file(&state, path, fit, placement);
    char* watched = nullptr;  // the file watched, a copy of the state's
    int team = pool_workers();
    for (;;) {
        viewer_frame(model, &state);
        viewer_pace_team(&team);
        if (watch)
            follow_file(&state, &watched);
        while (viewer_is_still(&state) && display_wait())
            if (watch)
                follow_file(&state, &watched);
    }
}
