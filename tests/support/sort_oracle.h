// The depth sort written out literally: the slow exchange procedure that the
// fast sort must match record for record.
#pragma once
#include <stdint.h>

#include "display/display.h"
#include "model/model.h"
#include "viewer/viewer.h"

// For i < count - 1 and j from i: exchanges records i and j when key(j) <
// key(i), the keys being z0 + z1 + z2 in double, evaluated afresh each time.
void oracle_sort_facets(Facet* facets, int32_t count);

// The same permutation from the rule for ties, in O(count log count) plus a
// pass over the array for each group of equal keys, for models too large for
// the procedure: NaN keys keep their places, the others fill the rest by key,
// and a group of equal keys v takes the order of a deque that starts with the
// first run of v in array order; each later key below v rotates it left by
// one, and each later v joins its back.
void oracle_sort_facets_by_rule(Facet* facets, int32_t count);

// A far move for the sort to make: sorts the model, then turns it by 180
// degrees as a drag of 60 steps does, so that nearly every record's place is
// far from the one it has. Inline, so that its caller links the frame's code
// with the display's.
inline void sort_then_half_turn(Model* model) {
    viewer_sort_facets(model);
    ViewerState state;
    viewer_state_init(&state);
    MouseSteps steps = {0, 60, 0, 0, 0};
    ViewerMotion motion;
    viewer_mouse_motion(&state, &steps, &motion);
    viewer_apply_passes(model, &motion);
}
