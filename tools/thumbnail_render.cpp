// The thumbnail of a model, made the one way for every program that makes
// one (the snapshot tool, the desktop's thumbnail provider), so that their
// pixels are the same by construction.
#include <float.h>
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

// The facing values of the parts turned about, at most limit, and each
// part's largest, NaN left out.
struct TwoSidedWork {
    Model* model;
    float limit;
    int parts;
    float largest[TWO_SIDED_PARTS];  // -FLT_MAX for a part without a number
};

static void turn_about_part(void* context, int part, int parts) {
    TwoSidedWork* work = (TwoSidedWork*)context;
    PoolRange range = pool_split(work->model->count, part, parts);
    float limit = work->limit, largest = -FLT_MAX;
    for (int32_t i = range.begin; i < range.end; i++) {
        float* facing = &work->model->facets[i].normal[2];
        float f = -*facing;
        *facing = f > limit ? limit : f;
        if (*facing > largest)
            largest = *facing;
    }
    work->largest[part] = largest;
}

// Makes the facets that face away face the eye and the others face away,
// each by its own facing value, at most scale when scale is above 0; else
// returns the largest of the new values, by the facing recompute's rule: the
// first value, replaced only by a larger one, so a NaN first stays and a NaN
// later never counts.
static float turn_about(Model* model, float scale) {
    TwoSidedWork work;
    work.model = model;
    work.limit = scale > 0.0f ? scale : INFINITY;
    int parts = 1 + model->count / TWO_SIDED_PART_FACETS;
    parts = parts < pool_workers() ? parts : pool_workers();
    work.parts = parts < TWO_SIDED_PARTS ? parts : TWO_SIDED_PARTS;
    pool_run_parts(turn_about_part, &work, work.parts);
    if (scale > 0.0f)
        return scale;
    float largest = model->facets[0].normal[2];
    for (int p = 0; p < work.parts; p++) {
        if (work.largest[p] > largest)
            largest = work.largest[p];
    }
    return largest;
}

// The sorted model drawn two-sided, each facet shaded by the absolute value
// of its facing, so that one wound the wrong way shows as its neighbours do:
// first the facets that face away, then over them those that face the eye,
// each in depth order, both through the back-face test. A well-wound closed
// model is then its culled frame but where the facets facing the eye leave
// a pixel of its outline undrawn. The grey scale stays the frame's, its
// largest facing value, so the facets facing the eye keep their levels; a
// larger one facing away is shown at that largest, white. With nothing
// facing the eye the scale is the largest value facing away.
static void draw_two_sided(Model* model, const ViewerState* state) {
    if (model->count == 0)
        return;
    float scale = turn_about(model, state->max_facing);
    viewer_draw_facets(model, 1, state->zoom, scale);
    float max_facing = 0.0f;
    viewer_update_facing(model, &max_facing);
    viewer_draw_facets(model, 1, state->zoom, scale);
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
    thumbnail_mark_frame();
    draw_two_sided(model, &state);
    return thumbnail_make(gfx_pixels(), FRAME_WIDTH, FRAME_HEIGHT, size, out);
}
