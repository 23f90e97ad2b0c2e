// The thumbnail of a model, made the one way for every program that makes
// one (the snapshot tool, the desktop's thumbnail provider), so that their
// pixels are the same by construction.
#include "model/model.h"
#include "raster/raster.h"
#include "tools/snap_view.h"
#include "tools/thumbnail.h"
#include "viewer/viewer.h"

// The picture of frame 2 with no keys: the frame drawn after one depth sort
// and facing recompute, from file order, as a still model shows from then on.
// A model that culling hides whole (a single-sided surface seen from behind)
// is drawn as with culling switched off instead, rather than as nothing.
int thumbnail_render(Model* model, int32_t size, const SnapTurn* turns, int turn_count, Thumbnail* out) {
    snap_turn(model, turns, turn_count);
    viewer_fit(model);
    ViewerState state;
    viewer_state_init(&state);
    viewer_sort_and_update_facing(model, &state.max_facing);
    thumbnail_mark_frame();
    viewer_draw_facets(model, state.cull_enabled, state.zoom, state.max_facing);
    if (!thumbnail_any_drawn(gfx_pixels(), FRAME_WIDTH * FRAME_HEIGHT)) {
        thumbnail_mark_frame();
        viewer_draw_facets(model, 0, state.zoom, state.max_facing);
    }
    return thumbnail_make(gfx_pixels(), FRAME_WIDTH, FRAME_HEIGHT, size, out);
}
