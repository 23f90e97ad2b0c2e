// Scales the model to the window. At zoom 1 a vertex (x, y, z) scaled by s
// lands 600 s y / (300 - s z) rows from the centre, so "within 180 rows"
// reads s (600 |y| + 180 z) <= 180 * 300: a linear bound on s for each
// vertex. The factor is the least bound, the limit over the largest
// coefficient, so one pass finds the four largest coefficients.
#include <float.h>
#include <math.h>

#include "pool/pool.h"
#include "viewer/viewer.h"

static const double HALF_HEIGHT = 180.0;  // 80 % of the 450 rows
static const double HALF_WIDTH = 240.0;   // 80 % of the 600 columns
static const double EYE = 300.0;          // eye distance at zoom 1
static const double SCALE = 600.0;        // projection scale
static const double NEAREST_Z = 150.0;    // no vertex closer to the eye than half its distance
static const double LARGEST = 1e30;       // scaled coordinates stay far from overflow

// The largest coefficient of each bound over the finite vertices (0 when
// none is positive).
struct FitReach {
    double rows;     // 600 |y| + 180 z
    double columns;  // 600 |x| + 240 z
    double depth;    // z
    double size;     // the largest |coordinate|
};

static inline double larger(double a, double b) {
    return a > b ? a : b;
}

static void reach_vertex(const float* v, FitReach* reach) {
    double x = v[0], y = v[1], z = v[2];
    if (!(isfinite(x) && isfinite(y) && isfinite(z)))
        return;
    double ax = fabs(x), ay = fabs(y);
    reach->rows = larger(reach->rows, SCALE * ay + HALF_HEIGHT * z);
    reach->columns = larger(reach->columns, SCALE * ax + HALF_WIDTH * z);
    reach->depth = larger(reach->depth, z);
    reach->size = larger(reach->size, larger(larger(ax, ay), fabs(z)));
}

// s * coefficient <= limit, for a positive coefficient.
static double bound(double factor, double coefficient, double limit) {
    return coefficient > 0.0 && limit / coefficient < factor ? limit / coefficient : factor;
}

struct ReachWork {
    const Model* model;
    FitReach reach[POOL_MAX_WORKERS];  // one per worker
};

static void reach_part(void* context, int worker, int workers) {
    ReachWork* work = (ReachWork*)context;
    PoolRange part = pool_split(work->model->count, worker, workers);
    FitReach reach = {0.0, 0.0, 0.0, 0.0};
    for (int32_t i = part.begin; i < part.end; i++)
        for (int k = 0; k < 3; k++)
            reach_vertex(work->model->facets[i].vertex[k], &reach);
    work->reach[worker] = reach;
}

float viewer_fit_factor(const Model* model) {
    ReachWork work;
    work.model = model;
    for (FitReach& r : work.reach)
        r = FitReach{0.0, 0.0, 0.0, 0.0};
    pool_run_parts(reach_part, &work, pool_workers());
    // The largest of each is the same whichever worker found it.
    FitReach reach = {0.0, 0.0, 0.0, 0.0};
    for (const FitReach& r : work.reach) {
        reach.rows = larger(reach.rows, r.rows);
        reach.columns = larger(reach.columns, r.columns);
        reach.depth = larger(reach.depth, r.depth);
        reach.size = larger(reach.size, r.size);
    }
    double factor = INFINITY;
    factor = bound(factor, reach.rows, HALF_HEIGHT * EYE);
    factor = bound(factor, reach.columns, HALF_WIDTH * EYE);
    factor = bound(factor, reach.depth, NEAREST_Z);
    factor = bound(factor, reach.size, LARGEST);
    if (factor == INFINITY)
        return 1.0f;
    // Rounding the factor up to a float moves a vertex by far less than a pixel.
    return factor > FLT_MAX ? FLT_MAX : (float)factor;
}

struct ScaleWork {
    Model* model;
    double factor;
};

static void scale_part(void* context, int worker, int workers) {
    const ScaleWork* work = (const ScaleWork*)context;
    PoolRange part = pool_split(work->model->count, worker, workers);
    for (int32_t i = part.begin; i < part.end; i++)
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                work->model->facets[i].vertex[k][a] = (float)(work->model->facets[i].vertex[k][a] * work->factor);
}

void viewer_scale(Model* model, double factor) {
    ScaleWork work = {model, factor};
    pool_run_parts(scale_part, &work, pool_workers());
}

double viewer_fit(Model* model) {
    double factor = viewer_fit_factor(model);
    viewer_scale(model, factor);
    return factor;
}
