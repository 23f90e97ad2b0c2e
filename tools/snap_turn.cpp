// Turns by whole spin steps. Each step is viewer_apply_motion with one spin
// on, so the vertices get the viewer's very arithmetic. A vertex's result
// depends on nothing but its own coordinates, so all the steps are made on a
// block of facets that stays in cache before the next block is read, and
// blocks can be turned on several threads: the same floats as whole passes
// over the model, in any split.
#include <thread>

#include "tools/snap_view.h"
#include "viewer/viewer.h"

enum {
    TURN_BLOCK = 1024,            // facets per block: 48 KB
    TURN_THREADS = 8,             // at most
    THREAD_FACETS = 64 * 1024,    // a thread's start costs about as much as turning these
};

const SnapTurn snap_three_quarter[SNAP_THREE_QUARTER_TURNS] = {{0, 12}, {1, 8}};

// The state with only the spin about axis on, as its key leaves it.
static void spin_only(ViewerState* state, int axis) {
    state->spin_x = axis == 0;
    state->spin_y = axis == 1;
    state->spin_z = axis == 2;
}

// Facets [first, end) of the model, block by block.
struct TurnRange {
    Model* model;
    int32_t first;
    int32_t end;
    const SnapTurn* turns;
    int count;
};

static void turn_range(TurnRange range) {
    ViewerState state;
    viewer_state_init(&state);
    for (int32_t first = range.first; first < range.end; first += TURN_BLOCK) {
        int32_t left = range.end - first;
        Model block = {range.model->facets + first, left < TURN_BLOCK ? left : TURN_BLOCK};
        for (int t = 0; t < range.count; t++) {
            spin_only(&state, range.turns[t].axis);
            for (int32_t s = 0; s < range.turns[t].steps; s++)
                viewer_apply_motion(&block, &state);
        }
    }
}

// As many threads as the cores and the model's size warrant.
static int thread_count(const Model* model) {
    int cores = (int)std::thread::hardware_concurrency();
    int wanted = model->count / THREAD_FACETS;
    int n = cores < wanted ? cores : wanted;
    n = n < TURN_THREADS ? n : TURN_THREADS;
    return n < 1 ? 1 : n;
}

void snap_turn(Model* model, const SnapTurn* turns, int count) {
    int n = thread_count(model);
    std::thread threads[TURN_THREADS];
    int32_t share = model->count / n;
    for (int i = 0; i < n; i++) {
        int32_t first = share * i;
        int32_t end = i == n - 1 ? model->count : first + share;
        TurnRange range = {model, first, end, turns, count};
        if (i == n - 1)
            turn_range(range);  // the last share on this thread
        else
            threads[i] = std::thread(turn_range, range);
    }
    for (int i = 0; i < n - 1; i++)
        threads[i].join();
}
