// The thumbnail of a model, made the one way for every program that makes
// one (the snapshot tool, the desktop's thumbnail provider), so that their
// pixels are the same by construction.
#include <math.h>

#include "model/model.h"
#include "pool/pool.h"
#include "raster/raster.h"
#include "tools/snap_view.h"
#include "tools/thumbnail.h"
#include "viewer/viewer.h"

enum {
    TWO_SIDED_PARTS = POOL_MAX_WORKERS,
    TWO_SIDED_PART_FACETS = 1 << 16,  // fewer are done sooner than a worker wakes
};

// The absolute facing values of the parts and each part's largest, NaN left out.
struct TwoSidedWork {
    Model* model;
    int parts;
    float largest[TWO_SIDED_PARTS];  // -1 for a part without a number
};

static void two_sided_part(void* context, int part, int parts) {
    TwoSidedWork* work = (TwoSidedWork*)context;
    PoolRange range = pool_split(work->model->count, part, parts);
    float largest = -1.0f;
    for (int32_t i = range.begin; i < range.end; i++) {
        float* facing = &work->model->facets[i].normal[2];
        *facing = fabsf(*facing);
        if (*facing > largest)
            largest = *facing;
    }
    work->largest[part] = largest;
}

// Makes every facing value its absolute value and max_facing their largest,
// by the facing recompute's own rule: the first value, replaced only by a
// larger one, so a NaN first stays and a NaN later never counts. A model
// without facets keeps max_facing.
static void make_two_sided(Model* model, float* max_facing) {
    if (model->count == 0)
        return;
    TwoSidedWork work;
    work.model = model;
    int parts = 1 + model->count / TWO_SIDED_PART_FACETS;
    parts = parts < pool_workers() ? parts : pool_workers();
    work.parts = parts < TWO_SIDED_PARTS ? parts : TWO_SIDED_PARTS;
    pool_run_parts(two_sided_part, &work, work.parts);
    float largest = model->facets[0].normal[2];
    for (int p = 0; p < work.parts; p++) {
        if (work.largest[p] > largest)
            largest = work.largest[p];
    }
    *max_facing = largest;
}

// The picture of frame 2 with no keys, as a still model shows from then on:
// the frame drawn after one depth sort and facing recompute from file order,
// but two-sided: a facet wound the wrong way is drawn as the facets around
// it, not culled into a hole.
int thumbnail_render(Model* model, int32_t size, const SnapTurn* turns, int turn_count, Thumbnail* out) {
    snap_turn(model, turns, turn_count);
    viewer_fit(model);
    ViewerState state;
    viewer_state_init(&state);
    viewer_sort_and_update_facing(model, &state.max_facing);
    make_two_sided(model, &state.max_facing);
    thumbnail_mark_frame();
    viewer_draw_facets(model, 0, state.zoom, state.max_facing);
    return thumbnail_make(gfx_pixels(), FRAME_WIDTH, FRAME_HEIGHT, size, out);
}
