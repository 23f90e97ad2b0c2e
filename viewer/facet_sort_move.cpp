// The depth sort's record move: one pass up the array, with a ring holding
// the records already overwritten whose new place is further on. The ring is
// as long as the farthest move back, which stays short once a spin runs.
// The frame's sort gives each record its facing value in that pass, as it is
// written, which saves the recompute its own pass over the records.
#include <math.h>

#include "viewer/facet_sort_scratch.h"
#include "viewer/facing.h"

// a when mask is all ones, b when it is 0: a branch here would be a coin toss.
static inline const Facet* pick(int32_t mask, const Facet* a, const Facet* b) {
    uintptr_t m = (uintptr_t)(intptr_t)mask;
    return (const Facet*)(((uintptr_t)a & m) | ((uintptr_t)b & ~m));
}

// Moves the records in one pass up the array. Each is saved in the ring just
// before its place is written, so a source behind the pass (at most length - 1
// back) is read from the ring, one ahead from the array. Branch-free: the
// sources' directions follow no pattern. The shortest ring keeps it in cache.
// With max_facing, each record's facing value is made as it is written, in
// the order and by the rule of viewer_update_facing.
static void apply_in_pass(Facet* facets, int32_t count, const int32_t* source, int32_t length, float* max_facing) {
    Facet* ring = sort_scratch.ring;
    float max = 0.0f;
    for (int32_t p = 0, slot = 0; p < count; p++, slot = slot + 1 == length ? 0 : slot + 1) {
        if (p + 16 < count) {
            const char* ahead = (const char*)&facets[source[p + 16]];
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(Facet) - 1);
        }
        int32_t s = source[p];
        ring[slot] = facets[p];
        int32_t behind = -(int32_t)(s < p);  // all ones when the source is behind
        int32_t back = slot - (p - s);
        back += back < 0 ? length : 0;
        facets[p] = *pick(behind, &ring[back & behind], &facets[s]);
        if (max_facing) {
            float facing = facet_facing(&facets[p]);
            facets[p].normal[2] = facing;
            max = facing_maximum(max, facing, p == 0);
        }
    }
    if (max_facing)
        *max_facing = max;
}

// Moves each record to its place: the ranking fills the non-NaN positions in
// order. The ring holds the whole model if need be; after a sort the frame
// before, records move a short way and the ring used is short.
void sort_move_records(Facet* facets, int32_t count, float* max_facing) {
    int32_t* source = sort_scratch.rank_of;
    int32_t r = 0, back = 0;
    for (int32_t p = 0; p < count; p++) {
        int32_t s = isnan(sort_scratch.keys[p]) ? p : sort_ranked_pos(sort_scratch.ranking[r++]);
        source[p] = s;
        back = p - s > back ? p - s : back;
    }
    apply_in_pass(facets, count, source, back + 1, max_facing);
}
