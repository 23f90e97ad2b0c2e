// Generated models for the sample, the tests and the benchmarks: a cube, a
// sphere, a torus and a letter of about any facet count, as facets or as
// binary STL. Pure float and double arithmetic with no library trigonometry,
// so every build makes the same bits.
#pragma once
#include <stdint.h>

#include "model/model.h"

enum StlShape {
    STL_CUBE,    // [-1, 1]^3, each face an n x n grid of square pairs: 12 n^2
    STL_SPHERE,  // radius 1, s stacks by 2 s slices, fans at the poles: 4 s (s - 1)
    STL_TORUS,   // radii 1 and 0.4 about z, 2 n rings by n sides: 4 n^2
    STL_LETTER,  // an "F" in x-y, its back face smaller than its front: 52 k^2;
                 // it has no mirror or rotational symmetry, so flips show
};

// The name of shape i (StlShape order), null past the last.
const char* stlgen_shape_name(int i);

// Parses "cube", "sphere", "torus" or "letter"; returns 0 for any other name.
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

// Writes facets as a text STL file, every value with 9 significant digits,
// enough to read back the same float; NaN and infinities as nan, inf, -inf.
// Returns 1 on success.
int stlgen_write_stl_text(const char* path, const Facet* facets, int32_t count);
