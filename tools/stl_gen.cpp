// Generated test models. Every vertex comes from integer grid indices through
// one function per shape, so neighbouring facets share bit-identical vertices
// and the meshes are closed; sines come from a series, not the C library,
// whose last bits differ between platforms.
#include "tools/stl_gen.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <charconv>

#include "pages/pages.h"
#include "path/path.h"

static const double HALF_PI = 1.57079632679489661923;

// sin and cos of the angle k / n of a full turn: quadrant by integers, then a
// Taylor series on [0, pi/2). -0 becomes +0 so that poles and seams match.
static void turn(int64_t k, int64_t n, double* s, double* c) {
    k %= n;
    if (k < 0)
        k += n;
    int64_t quadrant = 4 * k / n;
    int64_t rest = 4 * k - quadrant * n;
    double x = (double)rest / (double)n * HALF_PI;
    double x2 = x * x;
    double sa = 1.0;
    double ca = 1.0;
    for (int m = 12; m >= 1; m--) {
        sa = 1.0 - x2 / (double)((2 * m) * (2 * m + 1)) * sa;
        ca = 1.0 - x2 / (double)((2 * m - 1) * (2 * m)) * ca;
    }
    sa *= x;
    double table_s[4] = {sa, ca, -sa, -ca};
    double table_c[4] = {ca, -sa, -ca, sa};
    *s = table_s[quadrant] + 0.0;
    *c = table_c[quadrant] + 0.0;
}

// One facet from three vertices; the normal is their unit cross product.
static void emit(Facet* out, const float a[3], const float b[3], const float c[3]) {
    double u[3], v[3], n[3];
    for (int i = 0; i < 3; i++) {
        u[i] = (double)b[i] - (double)a[i];
        v[i] = (double)c[i] - (double)a[i];
    }
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    double length = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int i = 0; i < 3; i++) {
        out->normal[i] = length > 0.0 ? (float)(n[i] / length) : 0.0f;
        out->vertex[0][i] = a[i];
        out->vertex[1][i] = b[i];
        out->vertex[2][i] = c[i];
    }
}

// Two facets over the quad p0 p1 p2 p3 (counter-clockwise from outside).
static Facet* emit_quad(Facet* out, const float p0[3], const float p1[3], const float p2[3], const float p3[3]) {
    emit(out, p0, p1, p2);
    emit(out + 1, p0, p2, p3);
    return out + 2;
}

// ---- Cube: [-1, 1]^3, every face an n x n grid.

static float cube_coord(int32_t i, int32_t n) {
    return (float)(2.0 * i / n - 1.0);
}

static void cube_point(int axis, int32_t fixed, int u, int32_t i, int v, int32_t j, int32_t n, float p[3]) {
    p[axis] = cube_coord(fixed, n);
    p[u] = cube_coord(i, n);
    p[v] = cube_coord(j, n);
}

static void cube_facets(int32_t n, Facet* out) {
    for (int axis = 0; axis < 3; axis++) {
        for (int side = 0; side < 2; side++) {
            // (u, v) in cyclic order faces +axis; swapped it faces -axis.
            int u = side ? (axis + 1) % 3 : (axis + 2) % 3;
            int v = side ? (axis + 2) % 3 : (axis + 1) % 3;
            int32_t fixed = side ? n : 0;
            for (int32_t i = 0; i < n; i++) {
                for (int32_t j = 0; j < n; j++) {
                    float p00[3], p10[3], p11[3], p01[3];
                    cube_point(axis, fixed, u, i, v, j, n, p00);
                    cube_point(axis, fixed, u, i + 1, v, j, n, p10);
                    cube_point(axis, fixed, u, i + 1, v, j + 1, n, p11);
                    cube_point(axis, fixed, u, i, v, j + 1, n, p01);
                    out = emit_quad(out, p00, p10, p11, p01);
                }
            }
        }
    }
}

// ---- Sphere: radius 1, s stacks from the north pole, 2 s slices.

static void sphere_point(int32_t i, int32_t j, int32_t s, float p[3]) {
    double st, ct, sp, cp;
    turn(i, 2 * (int64_t)s, &st, &ct);
    turn(j, 2 * (int64_t)s, &sp, &cp);
    p[0] = (float)(st * cp + 0.0);
    p[1] = (float)(st * sp + 0.0);
    p[2] = (float)ct;
}

static void sphere_facets(int32_t s, Facet* out) {
    int32_t slices = 2 * s;
    for (int32_t j = 0; j < slices; j++) {
        float pole[3], a[3], b[3];
        sphere_point(0, 0, s, pole);
        sphere_point(1, j, s, a);
        sphere_point(1, j + 1, s, b);
        emit(out++, pole, a, b);
        sphere_point(s, 0, s, pole);
        sphere_point(s - 1, j, s, a);
        sphere_point(s - 1, j + 1, s, b);
        emit(out++, pole, b, a);
    }
    for (int32_t i = 1; i < s - 1; i++) {
        for (int32_t j = 0; j < slices; j++) {
            float p00[3], p10[3], p11[3], p01[3];
            sphere_point(i, j, s, p00);
            sphere_point(i + 1, j, s, p10);
            sphere_point(i + 1, j + 1, s, p11);
            sphere_point(i, j + 1, s, p01);
            out = emit_quad(out, p00, p10, p11, p01);
        }
    }
}

// ---- Torus: radii 1 and 0.4 about the z axis, 2 n rings of n sides.

static void torus_point(int32_t i, int32_t j, int32_t n, float p[3]) {
    double su, cu, sv, cv;
    turn(i, 2 * (int64_t)n, &su, &cu);
    turn(j, n, &sv, &cv);
    double ring = 1.0 + 0.4 * cv;
    p[0] = (float)(ring * cu);
    p[1] = (float)(ring * su);
    p[2] = (float)(0.4 * sv);
}

static void torus_facets(int32_t n, Facet* out) {
    for (int32_t i = 0; i < 2 * n; i++) {
        for (int32_t j = 0; j < n; j++) {
            float p00[3], p10[3], p11[3], p01[3];
            torus_point(i, j, n, p00);
            torus_point(i + 1, j, n, p10);
            torus_point(i + 1, j + 1, n, p11);
            torus_point(i, j + 1, n, p01);
            out = emit_quad(out, p00, p10, p11, p01);
        }
    }
}

// ---- Letter: an "F", 3 wide and 5 high, front face at z = 0.5 and a back
// face at z = -0.5 shrunk to 3/4 about the middle. Design coordinates are
// multiples of 1/8, so the subdivision sums below are exact.

static const double F_OUTLINE[14][2] = {
    {0, 0}, {1, 0}, {1, 2}, {2, 2}, {2, 3}, {1, 3}, {1, 4}, {3, 4}, {3, 5}, {1, 5}, {0, 5}, {0, 4}, {0, 3}, {0, 2},
};
// The face as six counter-clockwise quads over outline points.
static const int F_QUADS[6][4] = {
    {0, 1, 2, 13}, {13, 2, 5, 12}, {2, 3, 4, 5}, {12, 5, 6, 11}, {11, 6, 9, 10}, {6, 7, 8, 9},
};
enum { F_BASE_FACETS = 52 };

static void letter_design(int outline, int back, double p[3]) {
    double x = F_OUTLINE[outline][0];
    double y = F_OUTLINE[outline][1];
    if (back) {
        x = 1.5 + 0.75 * (x - 1.5);
        y = 2.5 + 0.75 * (y - 2.5);
    }
    p[0] = x;
    p[1] = y;
    p[2] = back ? -0.5 : 0.5;
}

// The 52 unsubdivided triangles, in design coordinates.
static void letter_base(double tri[F_BASE_FACETS][3][3]) {
    int t = 0;
    for (int q = 0; q < 6; q++) {
        const int* v = F_QUADS[q];
        int front[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
        int back[6] = {v[3], v[2], v[1], v[3], v[1], v[0]};
        for (int h = 0; h < 2; h++, t++)
            for (int k = 0; k < 3; k++)
                letter_design(front[3 * h + k], 0, tri[t][k]);
        for (int h = 0; h < 2; h++, t++)
            for (int k = 0; k < 3; k++)
                letter_design(back[3 * h + k], 1, tri[t][k]);
    }
    for (int e = 0; e < 14; e++) {
        int p = e;
        int q = (e + 1) % 14;
        letter_design(p, 0, tri[t][0]);
        letter_design(p, 1, tri[t][1]);
        letter_design(q, 1, tri[t][2]);
        t++;
        letter_design(p, 0, tri[t][0]);
        letter_design(q, 1, tri[t][1]);
        letter_design(q, 0, tri[t][2]);
        t++;
    }
}

// Barycentric grid point (i, j) of k steps: exact numerator, one division.
static void letter_point(const double tri[3][3], int32_t i, int32_t j, int32_t k, float p[3]) {
    static const double SHIFT[3] = {1.5, 2.5, 0.0};
    for (int a = 0; a < 3; a++) {
        double design = (tri[0][a] * (k - i - j) + tri[1][a] * i + tri[2][a] * j) / k;
        p[a] = (float)((design - SHIFT[a]) * 0.4);
    }
}

static void letter_facets(int32_t k, Facet* out) {
    double tri[F_BASE_FACETS][3][3];
    letter_base(tri);
    for (int t = 0; t < F_BASE_FACETS; t++) {
        for (int32_t i = 0; i < k; i++) {
            for (int32_t j = 0; i + j < k; j++) {
                float a[3], b[3], c[3], d[3];
                letter_point(tri[t], i, j, k, a);
                letter_point(tri[t], i + 1, j, k, b);
                letter_point(tri[t], i, j + 1, k, c);
                emit(out++, a, b, c);
                if (i + j + 1 < k) {
                    letter_point(tri[t], i + 1, j + 1, k, d);
                    emit(out++, b, d, c);
                }
            }
        }
    }
}

// ---- Sizes and the public calls.

static int64_t facets_for(StlShape shape, int64_t p) {
    switch (shape) {
    case STL_CUBE: return 12 * p * p;
    case STL_SPHERE: return 4 * p * (p - 1);
    case STL_TORUS: return 4 * p * p;
    case STL_LETTER: return F_BASE_FACETS * p * p;
    }
    return 0;
}

static int64_t smallest_param(StlShape shape) {
    switch (shape) {
    case STL_SPHERE: return 2;
    case STL_TORUS: return 3;
    default: return 1;
    }
}

// The mesh parameter whose facet count is nearest to wanted (the smaller one
// on a tie), never below the shape's smallest mesh or beyond INT32_MAX facets.
static int32_t param_for(StlShape shape, int32_t wanted) {
    int64_t p = smallest_param(shape);
    while (facets_for(shape, p + 1) <= wanted)
        p++;
    int64_t below = facets_for(shape, p);
    int64_t above = facets_for(shape, p + 1);
    if (below < wanted && above <= INT32_MAX && above - wanted < wanted - below)
        p++;
    return (int32_t)p;
}

const char* stlgen_shape_name(int i) {
    static const char* const NAMES[4] = {"cube", "sphere", "torus", "letter"};
    return i >= 0 && i < 4 ? NAMES[i] : nullptr;
}

int stlgen_parse_shape(const char* name, StlShape* shape) {
    for (int i = 0; stlgen_shape_name(i); i++) {
        if (strcmp(name, stlgen_shape_name(i)) == 0) {
            *shape = (StlShape)i;
            return 1;
        }
    }
    return 0;
}

int32_t stlgen_count(StlShape shape, int32_t wanted) {
    return (int32_t)facets_for(shape, param_for(shape, wanted));
}

int32_t stlgen_facets(StlShape shape, int32_t wanted, Facet* out) {
    int32_t p = param_for(shape, wanted);
    switch (shape) {
    case STL_CUBE: cube_facets(p, out); break;
    case STL_SPHERE: sphere_facets(p, out); break;
    case STL_TORUS: torus_facets(p, out); break;
    case STL_LETTER: letter_facets(p, out); break;
    }
    return (int32_t)facets_for(shape, p);
}

int stlgen_model(StlShape shape, int32_t wanted, Model* model) {
    int32_t count = stlgen_count(shape, wanted);
    // A block as the readers give a model, so that the benchmarks see its pages.
    Facet* facets = (Facet*)pages_alloc((size_t)count * sizeof(Facet));
    if (!facets)
        return 0;
    model->facets = facets;
    model->count = stlgen_facets(shape, wanted, facets);
    return 1;
}

int stlgen_write_stl(const char* path, const Facet* facets, int32_t count) {
    enum { CHUNK = 1024, RECORD = 50 };
    static unsigned char chunk[CHUNK * RECORD];
    FILE* file = path_open(path, "wb");
    if (!file)
        return 0;
    unsigned char head[84] = {0};
    memcpy(head, "binary STL from stlgen", 22);  // NOLINT(bugprone-not-null-terminated-result): raw header bytes
    uint32_t bits = (uint32_t)count;
    for (int i = 0; i < 4; i++)
        head[80 + i] = (unsigned char)(bits >> (8 * i));
    int ok = fwrite(head, 1, sizeof head, file) == sizeof head;
    for (int32_t done = 0; ok && done < count; done += CHUNK) {
        int32_t n = count - done < CHUNK ? count - done : CHUNK;
        memset(chunk, 0, (size_t)n * RECORD);
        for (int32_t i = 0; i < n; i++)
            memcpy(chunk + (size_t)i * RECORD, &facets[done + i], sizeof(Facet));
        ok = fwrite(chunk, RECORD, (size_t)n, file) == (size_t)n;
    }
    return fclose(file) == 0 && ok;
}

// One value in scientific form with 8 digits after the point, the same in
// every build (printf's forms of infinity and exponents differ between C
// libraries).
static char* put_value(char* at, float value) {
    *at++ = ' ';
    return std::to_chars(at, at + 20, value, std::chars_format::scientific, 8).ptr;
}

static char* put_text(char* at, const char* text) {
    size_t n = strlen(text);
    memcpy(at, text, n);  // NOLINT(bugprone-not-null-terminated-result): a word within a line
    return at + n;
}

static char* put_facet(char* at, const Facet* f) {
    at = put_text(at, "  facet normal");
    for (int a = 0; a < 3; a++)
        at = put_value(at, f->normal[a]);
    at = put_text(at, "\n    outer loop\n");
    for (int k = 0; k < 3; k++) {
        at = put_text(at, "      vertex");
        for (int a = 0; a < 3; a++)
            at = put_value(at, f->vertex[k][a]);
        *at++ = '\n';
    }
    return put_text(at, "    endloop\n  endfacet\n");
}

int stlgen_write_stl_text(const char* path, const Facet* facets, int32_t count) {
    enum { CHUNK = 1024, FACET_TEXT = 400 };  // a facet's text is under 300 bytes
    static char chunk[CHUNK * FACET_TEXT];
    FILE* file = path_open(path, "wb");
    if (!file)
        return 0;
    int ok = fputs("solid stlgen\n", file) >= 0;
    for (int32_t done = 0; ok && done < count; done += CHUNK) {
        int32_t n = count - done < CHUNK ? count - done : CHUNK;
        char* at = chunk;
        for (int32_t i = 0; i < n; i++)
            at = put_facet(at, &facets[done + i]);
        ok = fwrite(chunk, 1, (size_t)(at - chunk), file) == (size_t)(at - chunk);
    }
    ok = ok && fputs("endsolid stlgen\n", file) >= 0;
    return fclose(file) == 0 && ok;
}
