// The motion of a run of records, shared by the motion passes and the draw,
// which moves each block of records once it has projected them.
#pragma once

#include "viewer/viewer.h"

// Both new values come from the old pair; products in double, stored as float.
inline void motion_spin(float* a, float* b, double c, double s) {
    double va = *a;
    double vb = *b;
    *a = (float)(va * c - vb * s);
    *b = (float)(vb * c + va * s);
}

// One pass on the three vertices. A drift adds in single precision.
inline void motion_pass(const MotionPass* pass, float (*v)[3]) {
    double c = pass->cos, s = pass->sin;
    switch (pass->kind) {
    case MOTION_SPIN_X:
        for (int k = 0; k < 3; k++)
            motion_spin(&v[k][1], &v[k][2], c, s);
        break;
    case MOTION_SPIN_Y:
        for (int k = 0; k < 3; k++)
            motion_spin(&v[k][2], &v[k][0], c, s);
        break;
    case MOTION_SPIN_Z:  // y' = y cos - x sin, x' = x cos + y sin of -a
        for (int k = 0; k < 3; k++)
            motion_spin(&v[k][1], &v[k][0], c, s);
        break;
    case MOTION_DRIFT_X:
        for (int k = 0; k < 3; k++)
            v[k][0] += pass->delta;
        break;
    case MOTION_DRIFT_Y:
        for (int k = 0; k < 3; k++)
            v[k][1] += pass->delta;
        break;
    default: break;
    }
}

// The passes in order on one record: the same bits as whole passes over the
// array, since each vertex moves alone.
inline void motion_apply_range(const ViewerMotion* motion, Facet* begin, Facet* end) {
    for (Facet* f = begin; f < end; f++)
        for (int i = 0; i < motion->passes; i++)
            motion_pass(&motion->pass[i], f->vertex);
}
