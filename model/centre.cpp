// The centring of a loaded model: the mean of its finite facets' vertices
// moves to the origin.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "model/model.h"
#include "pool/pool.h"

enum { SHIFT_FACETS = 65536 };  // fewer facets are shifted by the caller alone

static int facet_is_finite(const Facet* facet) {
    for (int k = 0; k < 3; k++)
        for (int a = 0; a < 3; a++)
            if (!isfinite(facet->vertex[k][a]))
                return 0;
    return 1;
}

// Nine single-precision sums, one per vertex slot and axis, over the finite
// facets in array order. Returns how many facets were summed.
static int32_t sum_finite(const Model* model, float out[3][3]) {
    float sums[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};  // local: kept in registers
    int32_t summed = 0;
    for (int32_t i = 0; i < model->count; i++) {
        const Facet* facet = &model->facets[i];
        if (!facet_is_finite(facet))
            continue;
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                sums[k][a] += facet->vertex[k][a];
        summed++;
    }
    memcpy(out, sums, sizeof sums);
    return summed;
}

struct ShiftJob {
    Model* model;
    float centre[3];
};

// Every vertex of the worker's facets minus the centre. Each facet's result
// is its own, so the split decides nothing.
static void shift_facets(void* job_data, int worker, int workers) {
    ShiftJob* job = (ShiftJob*)job_data;
    PoolRange range = pool_split(job->model->count, worker, workers);
    Facet* facets = job->model->facets;
    const float* centre = job->centre;
    for (int32_t i = range.begin; i < range.end; i++)
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                facets[i].vertex[k][a] -= centre[a];
}

void model_centre(Model* model) {
    float sums[3][3];
    int32_t summed = sum_finite(model, sums);
    if (summed == 0)
        return;
    double divisor = (double)(3 * (int64_t)summed);
    float centre[3];
    for (int a = 0; a < 3; a++)
        centre[a] = (float)(((double)sums[0][a] + (double)sums[1][a] + (double)sums[2][a]) / divisor);
    ShiftJob job = {model, {centre[0], centre[1], centre[2]}};
    if (model->count < SHIFT_FACETS)
        shift_facets(&job, 0, 1);
    else
        pool_run(shift_facets, &job);
}
