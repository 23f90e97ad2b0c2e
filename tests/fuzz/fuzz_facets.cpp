// Any facet bytes through one frame's facet work: the draw (all float values,
// cull and zoom from the input) must stay defined, and the depth sort must
// leave the records exactly as the literal exchange procedure does. On a team
// of workers, its size from the input, the draw must store the one worker's
// pixels, and the facing maximum must be the one pass's, bit for bit, before
// the sort and after it (the draw then gives the values). Then
// the records, repeated, sorted and turned by 180 degrees, move far: sorted
// on the whole team, with as few walk slots as the input asks, they must
// again end as the exchange procedure leaves them.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "raster/raster.h"
#include "support/sort_oracle.h"
#include "viewer/sort/scratch.h"
#include "viewer/viewer.h"

enum { MAX_FACETS = 256 };

struct FrameResult {
    Facet facets[MAX_FACETS];
    Color pixels[FRAME_WIDTH * FRAME_HEIGHT];
    float max_facing;
    float sorted_max;  // the facing maximum after the sort
};

// Draw, recompute, draw again as the frame does (leaving the keys, with no
// motion) and sort by those keys as the frame does.
static void facet_work(const uint8_t* data, int32_t count, int cull, int32_t zoom, float max_facing, FrameResult* out) {
    memcpy(out->facets, data, (size_t)count * sizeof(Facet));
    Model model{out->facets, count};
    gfx_clear();
    viewer_draw_facets(&model, cull, zoom, max_facing);
    viewer_update_facing(&model, &max_facing);
    ViewerMotion still = {};
    double* keys = viewer_sort_keys(count);
    ViewerDrawn drawn;
    viewer_draw_and_move_facets(&model, cull, zoom, max_facing, &still, keys, &drawn);
    memcpy(out->pixels, gfx_pixels(), sizeof out->pixels);
    out->max_facing = max_facing;
    if (keys) {
        viewer_sort_drawn(&model, keys, &drawn, &max_facing);
    } else {
        viewer_sort_by_keys_and_update_facing(&model, keys, &max_facing);
    }
    out->sorted_max = max_facing;
}

// Gives each record its facing value, one record at a time, and returns
// their maximum by the rule, one value after another.
static float literal_facing(Facet* facets, int32_t count) {
    float max = 0.0f;
    for (int32_t i = 0; i < count; i++) {
        Model single{&facets[i], 1};
        float value = 0.0f;
        viewer_update_facing(&single, &value);
        max = i == 0 || value > max ? value : max;
    }
    return max;
}

// The records repeated to MAX_FACETS, in depth order, then turned as a drag
// of 60 steps turns them: most must travel too far for the sort's ring.
static void check_far_move(const Facet* facets, int32_t count, int32_t slots) {
    static Facet far[MAX_FACETS], literal[MAX_FACETS];
    for (int32_t i = 0; i < MAX_FACETS; i++)
        far[i] = facets[i % count];
    Model model{far, MAX_FACETS};
    sort_then_half_turn(&model);
    memcpy(literal, far, sizeof far);
    pool_size_teams(0);  // the whole team, few records as they are
    sort_walk_slots = slots;
    float max = 0.0f;
    viewer_sort_and_update_facing(&model, &max);
    sort_walk_slots = INT32_MAX;
    pool_size_teams(1);
    oracle_sort_facets(literal, MAX_FACETS);
    float literal_max = literal_facing(literal, MAX_FACETS);
    if (memcmp(literal, far, sizeof far) != 0 || memcmp(&literal_max, &max, sizeof max) != 0)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9)
        return 0;
    int cull = data[0] & 1;
    int team = 1 + ((data[0] >> 1) & 7);
    const int32_t slots[] = {INT32_MAX, 2, 3, 6};  // a worker's walk slots in the far move
    int32_t walk_slots = slots[(data[0] >> 4) & 3];
    int32_t zoom;
    float max_facing;
    memcpy(&zoom, data + 1, 4);
    memcpy(&max_facing, data + 5, 4);
    data += 9;
    size -= 9;
    int32_t count = (int32_t)(size / sizeof(Facet));
    if (count > MAX_FACETS)
        count = MAX_FACETS;
    static FrameResult one, many;
    static Facet literal[MAX_FACETS];
    static int started;  // the team is restarted only when its size changes: threads cost
    if (started != team)
        started = viewer_workers_start(team) == team ? team : 0;

    viewer_sort_reserve(MAX_FACETS);
    viewer_draw_reserve(1);  // the draw on one worker, the rest on the team
    facet_work(data, count, cull, zoom, max_facing, &one);
    viewer_draw_reserve(team);
    facet_work(data, count, cull, zoom, max_facing, &many);
    if (memcmp(one.pixels, many.pixels, sizeof one.pixels) != 0)
        abort();

    memcpy(literal, data, (size_t)count * sizeof(Facet));
    float literal_max = literal_facing(literal, count);
    if (count > 0 && memcmp(&literal_max, &many.max_facing, sizeof(float)) != 0)
        abort();
    oracle_sort_facets(literal, count);
    if (memcmp(literal, many.facets, (size_t)count * sizeof(Facet)) != 0 ||
        memcmp(one.facets, many.facets, (size_t)count * sizeof(Facet)) != 0)
        abort();
    float sorted_max = literal_facing(literal, count);
    if (count > 0 && (memcmp(&sorted_max, &many.sorted_max, sizeof(float)) != 0 ||
                      memcmp(&sorted_max, &one.sorted_max, sizeof(float)) != 0))
        abort();
    if (count > 0)
        check_far_move(many.facets, count, walk_slots);
    return 0;
}
