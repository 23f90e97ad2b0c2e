// Generated models for the sample, the tests and the benchmarks: a cube, a
// sphere and a torus of about any facet count, as facets or as binary STL.
#pragma once
#include <stdint.h>

#include "viewer/model.h"

enum StlShape { STL_CUBE, STL_SPHERE, STL_TORUS };

// Parses "cube", "sphere" or "torus"; returns 0 for any other name.
int stlgen_parse_shape(const char* name, StlShape* shape);

// The facet count the shape gets when asked for about `wanted` facets
// (at least the shape's smallest mesh; never more than 2 x wanted beyond that).
int32_t stlgen_count(StlShape shape, int32_t wanted);

// Writes stlgen_count(shape, wanted) facets into out, with outward normals and
// counter-clockwise vertices seen from outside. Returns the count written.
int32_t stlgen_facets(StlShape shape, int32_t wanted, Facet* out);

// A heap Model of the shape (free model->facets when done). Returns 1 on success.
int stlgen_model(StlShape shape, int32_t wanted, Model* model);

// Writes facets as a binary STL file (80-byte header, count, 50-byte records).
// Returns 1 on success.
int stlgen_write_stl(const char* path, const Facet* facets, int32_t count);
