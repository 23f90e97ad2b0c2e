// One frame's facets: visibility, projection and shade, and the facing values
// that the next frame culls and shades with.
#include <emmintrin.h>
#include <math.h>

#include "pool/pool.h"
#include "raster/raster.h"
#include "viewer/draw_block.h"
#include "viewer/facing.h"
#include "viewer/viewer.h"

enum {
    PROJECTION_SCALE = 600,  // numerator of the projection, and the near limit
    EYE_DISTANCE = 300,      // base of the denominator, 300 - zoom * z
    SCREEN_CENTRE_X = 300,   // column of model x = 0
    SCREEN_CENTRE_Y = 225,   // row of model y = 0; rows grow downwards
};

static const double GREY_SPAN = 155.0;  // added by the largest facing value
static const double GREY_BASE = 100.0;  // level of a facing value of 0

// Whether an integer-valued double (or NaN, or an infinity) fits in int32.
static inline bool fits_int32(double v) {
    return v >= -2147483648.0 && v <= 2147483647.0;
}

// Projects one vertex to (300 + px, 225 - py), px and py truncated. Returns
// false when a coordinate is not finite or the point does not fit in 32 bits:
// the fill must never be handed such a point.
static inline bool project_vertex(const float* v, double zoom, ScreenPoint* out) {
    double d = (double)EYE_DISTANCE - zoom * v[2];
    double px = trunc((zoom * v[0]) * PROJECTION_SCALE / d);
    double py = trunc((zoom * v[1]) * PROJECTION_SCALE / d);
    double sx = SCREEN_CENTRE_X + px;  // exact wherever it can fit
    double sy = SCREEN_CENTRE_Y - py;
    if (!fits_int32(sx) || !fits_int32(sy))
        return false;
    out->x = (int32_t)sx;
    out->y = (int32_t)sy;
    return true;
}

// Packs the level's low byte into blue and green and low byte OR second byte
// into red, on its 32-bit pattern: 0..255 gives the grey 0x00gggggg.
static inline Color grey_colour(int32_t level) {
    uint32_t g = (uint32_t)level;
    return (g & 0xFFu) | ((g & 0xFFFFu) << 8) | ((g & 0xFFu) << 16);
}

// Projects the three vertices with the divisions done two at a time: packed
// SSE2 arithmetic rounds each lane exactly as the scalar code does. Returns
// false, leaving the exact decision to project_vertex, when a quotient is not
// finite or lies so far out that its truncation or the offset might not fit.
static inline bool project_facet_packed(const Facet* f, __m128d zoom, ScreenPoint* out) {
    const __m128d abs_mask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    const __m128d flip_y = _mm_castsi128_pd(_mm_set_epi64x((long long)0x8000000000000000ULL, 0));
    const __m128d limit = _mm_set1_pd(2147483000.0);  // leaves room for 300 + px and 225 - py
    __m128d in_range = _mm_castsi128_pd(_mm_set1_epi32(-1));
    __m128i centre = _mm_setr_epi32(SCREEN_CENTRE_X, SCREEN_CENTRE_Y, 0, 0);
    __m128i points[3];
    for (int k = 0; k < 3; k++) {
        const float* v = f->vertex[k];
        __m128d xy = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i*)v)));
        __m128d d = _mm_sub_pd(_mm_set1_pd((double)EYE_DISTANCE), _mm_mul_pd(zoom, _mm_set1_pd((double)v[2])));
        __m128d q = _mm_div_pd(_mm_mul_pd(_mm_mul_pd(zoom, xy), _mm_set1_pd((double)PROJECTION_SCALE)), d);
        in_range = _mm_and_pd(in_range, _mm_cmplt_pd(_mm_and_pd(q, abs_mask), limit));
        // (px, -py) truncated, then (300 + px, 225 - py).
        points[k] = _mm_add_epi32(centre, _mm_cvttpd_epi32(_mm_xor_pd(q, flip_y)));
    }
    if (_mm_movemask_pd(in_range) != 3)
        return false;
    for (int k = 0; k < 3; k++)
        _mm_storel_epi64((__m128i*)&out[k], points[k]);
    return true;
}

// Grey level of a facing value, truncated; -2147483648 when it is not finite
// or does not fit.
static inline int32_t grey_level(float facing, float max_facing) {
    double g = ((double)facing * GREY_SPAN) / (double)max_facing + GREY_BASE;
    // trunc(g) fits in int32 exactly when -2^31 - 1 < g < 2^31; NaN fails.
    return g > -2147483649.0 && g < 2147483648.0 ? (int32_t)(int64_t)g : INT32_MIN;
}

// Writes the indices of the facets in [begin, end) that pass the back-face
// and near tests to out, in order, and returns how many. No branch depends on
// a facet: in depth order the outcome of the back-face test is a coin toss.
static int32_t visible_facets(const Model* model, int32_t begin, int32_t end, int cull_enabled, double zoom,
                              int32_t* out) {
    int32_t n = 0;
    for (int32_t i = begin; i < end; i++) {
        const Facet* f = &model->facets[i];
        float zsum = (float)((double)f->vertex[0][2] + f->vertex[1][2] + f->vertex[2][2]);
        int facing_ok = (cull_enabled == 0) | (f->normal[2] >= 0.0f);
        int near_ok = (double)PROJECTION_SCALE > zoom * zsum;
        out[n] = i;
        n += facing_ok & near_ok;
    }
    return n;
}

// Projects and shades the visible facets listed in visible, dropping those
// with a point that cannot be filled; returns how many are left. Done apart
// from the fill so that the divisions of many facets overlap.
static int32_t project_facets(const Model* model, const int32_t* visible, int32_t n, double zoom, float max_facing,
                              DrawTriangle* out) {
    __m128d zoom2 = _mm_set1_pd(zoom);
    int32_t kept = 0;
    for (int32_t j = 0; j < n; j++) {
        // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.ArraySubscript): visible_facets set visible[0, n)
        const Facet* f = &model->facets[visible[j]];
        ScreenPoint* points = out[kept].points;
        if (!project_facet_packed(f, zoom2, points) &&
            (!project_vertex(f->vertex[0], zoom, &points[0]) || !project_vertex(f->vertex[1], zoom, &points[1]) ||
             !project_vertex(f->vertex[2], zoom, &points[2])))
            continue;
        out[kept++].colour = grey_colour(grey_level(f->normal[2], max_facing));
    }
    return kept;
}

// The back-face test (when culling: facing >= 0, NaN fails) and the near
// test (600 > zoom * zsum strictly, NaN fails), then the projection and shade.
int32_t draw_project_block(const Model* model, int32_t begin, int32_t end, int cull_enabled, double zoom,
                           float max_facing, DrawTriangle* out) {
    int32_t visible[DRAW_BLOCK_SIZE];
    int32_t n = visible_facets(model, begin, end, cull_enabled, zoom, visible);
    return project_facets(model, visible, n, zoom, max_facing, out);
}

enum { FACING_WORKER_FACETS = 32768 };  // facets that keep one more worker busy long enough to pay off

// The facing recompute on one worker's part of the array.
struct FacingJob {
    Model* model;
    float part_max[POOL_MAX_WORKERS];  // each part's maximum, from FACING_PART_START
    int part_empty[POOL_MAX_WORKERS];
    int parts;  // the team that ran
};

static void facing_part(void* job_ptr, int worker, int workers) {
    FacingJob* job = (FacingJob*)job_ptr;
    Facet* facets = job->model->facets;
    PoolRange part = pool_split(job->model->count, worker, workers);
    float max = FACING_PART_START;
    for (int32_t i = part.begin; i < part.end; i++)
        max = facing_give(&facets[i], max, i == 0);
    job->part_max[worker] = max;
    job->part_empty[worker] = part.begin == part.end;
    if (worker == 0)
        job->parts = workers;
}

// Facing value of each facet, stored in normal z. The maximum is the first
// value, then any strictly greater one (NaN never wins), whatever the split.
void viewer_update_facing(Model* model, float* max_facing) {
    if (model->count <= 0)
        return;
    FacingJob job;
    job.model = model;
    pool_run_parts(facing_part, &job, pool_team_for(model->count, FACING_WORKER_FACETS));
    *max_facing = facing_maximum_of_parts(job.part_max, job.part_empty, job.parts);
}
