// Turns by whole spin steps. Each step is viewer_apply_motion with one spin
// on, so the vertices get the viewer's very arithmetic. A vertex's result
// depends on nothing but its own coordinates, so all the steps are made on a
// block of facets that stays in cache before the next block is read, and
// blocks can be turned on several threads: the same floats as whole passes
// over the model, in any split.
#include "pool/pool.h"
#include "tools/snap_view.h"
#include "viewer/viewer.h"

enum { TURN_BLOCK = 1024 };  // facets per block: 48 KB

const SnapTurn snap_three_quarter[SNAP_THREE_QUARTER_TURNS] = {{0, 12}, {1, 8}};

// The state with only the spin about axis on, as its key leaves it.
static void spin_only(ViewerState* state, int axis) {
    state->spin_x = axis == 0;
    state->spin_y = axis == 1;
    state->spin_z = axis == 2;
}

struct TurnWork {
    Model* model;
    const SnapTurn* turns;
    int count;
};

// The worker's part of the facets, block by block.
static void turn_part(void* context, int worker, int workers) {
    const TurnWork* work = (const TurnWork*)context;
    PoolRange part = pool_split(work->model->count, worker, workers);
    int32_t first = part.begin, end = part.end;
    ViewerState state;
    viewer_state_init(&state);
    for (int32_t start = first; start < end; start += TURN_BLOCK) {
        int32_t left = end - start;
        Model block = {work->model->facets + start, left < TURN_BLOCK ? left : TURN_BLOCK};
        for (int t = 0; t < work->count; t++) {
            spin_only(&state, work->turns[t].axis);
            for (int32_t s = 0; s < work->turns[t].steps; s++)
                viewer_apply_motion(&block, &state);
        }
    }
}

void snap_turn(Model* model, const SnapTurn* turns, int count) {
    TurnWork work = {model, turns, count};
    pool_run_parts(turn_part, &work, pool_workers());
}

void snap_turn_place(ViewerPlacement* placement, const SnapTurn* turns, int count) {
    ViewerState state;
    viewer_state_init(&state);
    for (int t = 0; t < count; t++) {
        spin_only(&state, turns[t].axis);
        ViewerMotion motion;
        viewer_motion_of(&state, &motion);
        for (int32_t s = 0; s < turns[t].steps; s++)
            viewer_place_motion(placement, &motion);
    }
}
