// One frame's facets: visibility, projection and shade, and the facing values
// that the next frame culls and shades with.
#include <math.h>

#include "raster/raster.h"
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

// Grey level of a facing value, truncated; -2147483648 when it is not finite
// or does not fit.
static inline int32_t grey_level(float facing, float max_facing) {
    double g = trunc(((double)facing * GREY_SPAN) / (double)max_facing + GREY_BASE);
    return fits_int32(g) ? (int32_t)g : INT32_MIN;
}

// Packs the level's low byte into blue and green and low byte OR second byte
// into red, on its 32-bit pattern: 0..255 gives the grey 0x00gggggg.
static inline Color grey_colour(int32_t level) {
    uint32_t g = (uint32_t)level;
    return (g & 0xFFu) | ((g & 0xFFFFu) << 8) | ((g & 0xFFu) << 16);
}

// Draws every facet that passes the back-face test (when culling: facing >= 0,
// NaN fails) and the near test (600 > zoom * zsum strictly, NaN fails), in
// array order, as one flat grey triangle.
void viewer_draw_facets(const Model* model, int cull_enabled, int32_t zoom, float max_facing) {
    double z = (double)zoom;
    for (int32_t i = 0; i < model->count; i++) {
        const Facet* f = &model->facets[i];
        float facing = f->normal[2];
        if (cull_enabled && !(facing >= 0.0f))
            continue;
        float zsum = (float)((double)f->vertex[0][2] + f->vertex[1][2] + f->vertex[2][2]);
        if (!((double)PROJECTION_SCALE > z * zsum))
            continue;
        ScreenPoint points[3];
        if (!project_vertex(f->vertex[0], z, &points[0]) ||
            !project_vertex(f->vertex[1], z, &points[1]) ||
            !project_vertex(f->vertex[2], z, &points[2]))
            continue;
        gfx_fill_triangle(points, grey_colour(grey_level(facing, max_facing)));
    }
}

// Facing value of each facet: the z of (v1 - v0) x (v2 - v0), edges rounded to
// float, product difference in double, stored as float in normal z. The
// maximum is the first value, then any strictly greater one (NaN never wins).
void viewer_update_facing(Model* model, float* max_facing) {
    if (model->count <= 0)
        return;
    float max = 0.0f;
    for (int32_t i = 0; i < model->count; i++) {
        Facet* f = &model->facets[i];
        const float* v0 = f->vertex[0];
        const float* v1 = f->vertex[1];
        const float* v2 = f->vertex[2];
        float a = (float)((double)v1[0] - v0[0]);
        float b = (float)((double)v2[1] - v0[1]);
        float c = (float)((double)v1[1] - v0[1]);
        float e = (float)((double)v2[0] - v0[0]);
        float facing = (float)((double)a * b - (double)c * e);
        f->normal[2] = facing;
        if (i == 0 || facing > max)
            max = facing;
    }
    *max_facing = max;
}
