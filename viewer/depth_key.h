// A facet's depth key, shared by the depth sort and the draw, which leaves the
// keys of the records it has moved for the sort to read.
#pragma once

#include "model/model.h"

// z0 + z1 + z2 in double.
inline double sort_key(const Facet* f) {
    return (double)f->vertex[0][2] + f->vertex[1][2] + f->vertex[2][2];
}
