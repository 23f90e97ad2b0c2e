// A facet's facing value, shared by the recompute and the depth sort, which
// makes the values as it moves the records.
#pragma once
#include <math.h>

#include "model/model.h"

// The z of (v1 - v0) x (v2 - v0), edges rounded to float, the product
// difference in double, rounded to float.
inline float facet_facing(const Facet* f) {
    const float* v0 = f->vertex[0];
    const float* v1 = f->vertex[1];
    const float* v2 = f->vertex[2];
    float a = (float)((double)v1[0] - v0[0]);
    float b = (float)((double)v2[1] - v0[1]);
    float c = (float)((double)v1[1] - v0[1]);
    float e = (float)((double)v2[0] - v0[0]);
    return (float)((double)a * b - (double)c * e);
}

// The running maximum of facing values in array order: the first value, then
// any strictly greater one (NaN never wins).
inline float facing_maximum(float max, float facing, bool first) {
    return first || facing > max ? facing : max;
}

// Gives the record its facing value; returns the running maximum with it.
inline float facing_give(Facet* f, float max, bool first) {
    float facing = facet_facing(f);
    f->normal[2] = facing;
    return facing_maximum(max, facing, first);
}

// The facing value of a record as the sort moves it: made from its vertices
// and stored, or, when the draw gave it already, the one it holds.
inline float facing_of_moved(Facet* f, bool given) {
    if (!given)
        f->normal[2] = facet_facing(f);
    return f->normal[2];
}

// Where the running maximum of a part of the array starts, the first record
// making its own start: below every value but NaN, which never passes it, so
// that a later part's result is the greatest value it adds after any earlier
// maximum, first of equals.
static const float FACING_PART_START = -INFINITY;

// The maximum of the whole array from its parts' maxima, in array order,
// skipping empty parts: the same bits as one pass over the array, since each
// part adds only a value strictly greater than those before it.
inline float facing_maximum_of_parts(const float* part_max, const int* part_empty, int parts) {
    float max = 0.0f;
    bool first = true;
    for (int p = 0; p < parts; p++) {
        if (part_empty[p])
            continue;
        max = facing_maximum(max, part_max[p], first);
        first = false;
    }
    return max;
}
