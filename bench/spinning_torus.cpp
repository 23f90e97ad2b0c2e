/*
 * Builds a repeatable benchmark scene by generating a torus, enlarging it in place and stepping
 * three frames of motion and sorting.
 */
#include "bench/spinning_torus.h"

#include "tools/stl_gen.h"

enum { TORUS_SCALE = 100 };  // 1.4 units of radius would be 3 pixels; this fills the frame

int bench_spinning_torus(int32_t facets, Model* model, ViewerState* state) {
    if (!stlgen_model(STL_TORUS, facets, model))
        return 0;
    for (int32_t i = 0; i < model->count; i++)
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                model->facets[i].vertex[k][a] *= (float)TORUS_SCALE;
    viewer_state_init(state);
    state->spin_x = 1;
    // Runs after the scaling, so the facing values here and in the loop come from the enlarged
    // vertices.
    viewer_update_facing(model, &state->max_facing);
    for (int frame = 0; frame < 3; frame++) {
        viewer_apply_motion(model, state);
        viewer_sort_and_update_facing(model, &state->max_facing);
    }
    return 1;
}
