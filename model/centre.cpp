// The centring of a loaded model: the mean of its finite facets' vertices
// moves to the origin.
#include <stdint.h>
#include <string.h>

#include <emmintrin.h>

#include "model/model.h"
#include "pool/pool.h"

enum { SHIFT_FACETS = 65536 };  // fewer facets are shifted by the caller alone

// Nine single-precision sums, one per vertex slot and axis, over the finite
// facets in array order. Returns how many facets were summed.
static int32_t sum_finite(const Model* model, float out[3][3]) {
    // The nine sums as lanes: vertex values 0-3, 4-7 and 8. Lanes add
    // independently, so each is the same float sum as alone; a facet that is
    // not finite adds +0, which leaves every sum as it is (no sum starting at
    // +0 becomes -0).
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps(), last = _mm_setzero_ps();
    int32_t summed = 0;
    for (int32_t i = 0; i < model->count; i++) {
        const float* v = &model->facets[i].vertex[0][0];
        __m128 a = _mm_loadu_ps(v);
        __m128 b = _mm_loadu_ps(v + 4);
        __m128 c = _mm_load_ss(v + 8);
        __m128i inf_or_nan = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(a), exponent), exponent),
                         _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(b), exponent), exponent)),
            _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(c), exponent), exponent));
        int finite = _mm_movemask_epi8(inf_or_nan) == 0;
        __m128 keep = _mm_castsi128_ps(_mm_set1_epi32(-finite));
        low = _mm_add_ps(low, _mm_and_ps(a, keep));
        high = _mm_add_ps(high, _mm_and_ps(b, keep));
        last = _mm_add_ss(last, _mm_and_ps(c, keep));
        summed += finite;
    }
    float sums[9];
    _mm_storeu_ps(sums, low);
    _mm_storeu_ps(sums + 4, high);
    _mm_store_ss(sums + 8, last);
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

void model_centre_of(const Model* model, float centre[3]) {
    float sums[3][3];
    int32_t summed = sum_finite(model, sums);
    centre[0] = centre[1] = centre[2] = 0.0f;
    if (summed == 0)
        return;
    double divisor = (double)(3 * (int64_t)summed);
    for (int a = 0; a < 3; a++)
        centre[a] = (float)(((double)sums[0][a] + (double)sums[1][a] + (double)sums[2][a]) / divisor);
}

void model_centre(Model* model) {
    float centre[3];
    model_centre_of(model, centre);
    model_shift(model, centre);
}

void model_shift(Model* model, const float centre[3]) {
    if (centre[0] == 0.0f && centre[1] == 0.0f && centre[2] == 0.0f)
        return;
    ShiftJob job = {model, {centre[0], centre[1], centre[2]}};
    if (model->count < SHIFT_FACETS)
        shift_facets(&job, 0, 1);
    else
        pool_run_parts(shift_facets, &job, pool_workers());
}
