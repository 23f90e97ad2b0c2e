// Runs the viewer's own frames on a table of generated models and key and
// mouse scripts
// and prints, for every frame, a hash of the presented picture, of the facet
// array and of max_facing. Built natively and for Windows: the two builds'
// traces must be the same line for line, since both must show the same frames.
// Each case is a few hundred frames, so rounding that builds up in the spun
// vertices, and the sort's order of equal keys, are compared as well. One
// case goes through a text STL file in the current directory and the loader,
// so both builds' text reading is compared too. One turns a model by 180
// degrees with every step on the whole team, so that the sort's far move
// runs on all workers.
// usage: frame_trace [THREADS]: the frames on that many workers (default 1);
// every count must print the same trace. The first line names the workers
// that ran.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "display/null/display_null.h"
#include "model/model.h"
#include "pool/pool.h"
#include "raster/raster.h"
#include "tools/stl_gen.h"
#include "viewer/viewer.h"

struct TraceCase {
    const char* name;
    StlShape shape;
    int32_t facets;
    float scale;
    int wild;  // add facets with NaN, infinite, huge and near-eye vertices
    int text;  // written as text STL and loaded from it
    int32_t frames;
    const NullKey* keys;
    int32_t key_count;
    const NullMouse* mouse;  // drags and wheel turns; null for none
    int32_t mouse_count;
    int unsized;  // every step on the whole team, however few the facets
};

static const NullKey LETTER_KEYS[] = {
    {1, KEY_X},           {2, KEY_Y},       {3, KEY_Z},       {40, KEY_ENTER},      {60, KEY_PAD_PLUS},
    {70, KEY_LEFT},       {71, KEY_UP},     {100, KEY_SPACE}, {110, KEY_PAD_MINUS}, {111, KEY_PAD_MINUS},
    {112, KEY_PAD_MINUS}, {150, KEY_ENTER}, {151, KEY_RIGHT}, {152, KEY_DOWN},      {180, KEY_Z},
};
static const NullKey TORUS_KEYS[] = {{1, KEY_X}, {60, KEY_Y}, {90, KEY_ENTER}, {120, KEY_PAD_PLUS}};
static const NullKey WILD_KEYS[] = {
    {1, KEY_Y},          {30, KEY_ENTER},     {50, KEY_PAD_PLUS},  {51, KEY_PAD_PLUS}, {80, KEY_PAD_MINUS},
    {81, KEY_PAD_MINUS}, {82, KEY_PAD_MINUS}, {83, KEY_PAD_MINUS}, {100, KEY_X},
};
static const NullKey CUBE_KEYS[] = {{1, KEY_Z}, {2, KEY_X}, {20, KEY_ENTER}, {40, KEY_PAD_MINUS}};

// Drags of every size: single steps either way, whole turns and more in one
// frame (the turn's angle far outside [-pi, pi]), remainders dropped, and
// one drag across a huge angle.
static const NullMouse LETTER_DRAGS[] = {
    {2, NULL_DRAG, 5, 0},    {3, NULL_DRAG, -5, 0},        {4, NULL_DRAG, 0, 5},    {5, NULL_DRAG, 0, -5},
    {6, NULL_DRAG, 37, -22}, {6, NULL_DRAG, 3, 4},         {10, NULL_DRAG, 600, 0}, {11, NULL_DRAG, -1234, 987},
    {20, NULL_DRAG, 4, -4},  {30, NULL_DRAG, 7919, -6007}, {31, NULL_WHEEL, 2, 0},  {40, NULL_DRAG, 999999, -999999},
    {41, NULL_WHEEL, -1, 0}, {50, NULL_PAN, -40, 30},      {60, NULL_DRAG, 12, 13},
};
// Drifts and the wheel beside running spins and drifts.
static const NullMouse TORUS_PANS[] = {
    {3, NULL_PAN, -6, 4},    {4, NULL_PAN, 1, 1},      {5, NULL_PAN, 3, -1},    {5, NULL_PAN, 3, -1},
    {10, NULL_WHEEL, 2, 0},  {11, NULL_WHEEL, -1, 0},  {12, NULL_WHEEL, -3, 0}, {20, NULL_PAN, 200, -150},
    {21, NULL_DRAG, 25, 10}, {21, NULL_PAN, -100, 75}, {40, NULL_WHEEL, 5, 0},  {50, NULL_PAN, -999999, 999999},
};
static const NullKey TORUS_PAN_KEYS[] = {{1, KEY_Y}, {2, KEY_LEFT}, {30, KEY_PLUS}, {31, KEY_MINUS}, {35, KEY_SPACE}};
static const NullMouse WILD_DRAGS[] = {
    {1, NULL_DRAG, 50, 0}, {5, NULL_DRAG, 0, 45},  {9, NULL_DRAG, -333, 222},   {20, NULL_WHEEL, -2, 0},
    {21, NULL_DRAG, 1, 1}, {30, NULL_PAN, 17, -9}, {40, NULL_DRAG, 2000, 3000},
};

// Turns by 180 degrees and more in one frame, beside a spin: nearly every
// record moves too far for the sort's ring.
static const NullMouse TORUS_TURNS[] = {
    {5, NULL_DRAG, 0, 300},
    {12, NULL_DRAG, 300, 0},
    {20, NULL_DRAG, -450, 300},
};
static const NullKey TURN_KEYS[] = {{1, KEY_X}, {15, KEY_ENTER}};

#define KEYS(k) (k), (int32_t)(sizeof(k) / sizeof((k)[0]))
#define MOUSE(m) (m), (int32_t)(sizeof(m) / sizeof((m)[0]))
static const TraceCase CASES[] = {
    {"letter", STL_LETTER, 500, 80.0f, 0, 0, 200, KEYS(LETTER_KEYS), nullptr, 0, 0},
    {"torus", STL_TORUS, 2000, 100.0f, 0, 0, 140, KEYS(TORUS_KEYS), nullptr, 0, 0},
    {"sphere-wild", STL_SPHERE, 800, 60.0f, 1, 0, 120, KEYS(WILD_KEYS), nullptr, 0, 0},
    {"cube-huge", STL_CUBE, 300, 1e15f, 0, 0, 60, KEYS(CUBE_KEYS), nullptr, 0, 0},
    {"cube-small", STL_CUBE, 300, 2.0f, 1, 0, 60, KEYS(CUBE_KEYS), nullptr, 0, 0},
    {"letter-text", STL_LETTER, 2000, 70.0f, 0, 1, 120, KEYS(LETTER_KEYS), nullptr, 0, 0},
    {"letter-drag", STL_LETTER, 500, 80.0f, 0, 0, 70, KEYS(CUBE_KEYS), MOUSE(LETTER_DRAGS), 0},
    {"torus-pan", STL_TORUS, 2000, 100.0f, 0, 0, 60, KEYS(TORUS_PAN_KEYS), MOUSE(TORUS_PANS), 0},
    {"sphere-wild-drag", STL_SPHERE, 800, 60.0f, 1, 0, 50, nullptr, 0, MOUSE(WILD_DRAGS), 0},
    {"torus-turn", STL_TORUS, 3000, 100.0f, 0, 0, 30, KEYS(TURN_KEYS), MOUSE(TORUS_TURNS), 1},
};

static uint64_t fnv(uint64_t h, const void* data, size_t size) {
    const unsigned char* p = (const unsigned char*)data;
    for (size_t i = 0; i < size; i++)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

static const uint64_t FNV_START = 0xCBF29CE484222325ull;

// Facets no generated shape has: NaN, infinite and huge coordinates, and
// facets whose vertices lie at, behind or just before the eye plane.
static int32_t wild_facets(Facet* out) {
    const float inf = INFINITY, nan = NAN;
    const Facet wild[] = {
        {{0, 0, 1}, {{0, 0, 0}, {nan, 1, 0}, {1, 1, 0}}},
        {{0, 0, 1}, {{-inf, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {{0, 0, 1}, {{1e38f, -1e38f, 0}, {1e38f, 1e38f, 0}, {-1e38f, 0, 1}}},
        {{0, 0, 1}, {{0, 0, 299.9f}, {20, 0, 0}, {0, 20, -299.0f}}},
        {{0, 0, 1}, {{5, 5, 300.0f}, {-5, 5, -100}, {0, -5, -100}}},
        {{0, 0, -1}, {{3, 0, 700.0f}, {0, 3, -400}, {-3, -3, -299}}},
        {{0, 0, 1}, {{0, 0, nan}, {1, 0, 0}, {0, 1, 0}}},
    };
    memcpy(out, wild, sizeof wild);
    return (int32_t)(sizeof wild / sizeof wild[0]);
}

static int make_model(const TraceCase* c, Model* model) {
    int32_t count = stlgen_count(c->shape, c->facets);
    model->facets = (Facet*)malloc(((size_t)count + 16) * sizeof(Facet));
    if (!model->facets)
        return 0;
    model->count = stlgen_facets(c->shape, c->facets, model->facets);
    for (int32_t i = 0; i < model->count; i++)
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                model->facets[i].vertex[k][a] *= c->scale;
    if (c->text) {
        static const char* const PATH = "frame_trace_text.stl";
        int written = stlgen_write_stl_text(PATH, model->facets, model->count);
        free(model->facets);
        ModelLoadResult loaded = written ? model_load(PATH, model) : MODEL_CANNOT_OPEN;
        remove(PATH);
        if (loaded != MODEL_LOADED)
            return 0;
    }
    model_centre(model);
    // After the centring, which the huge ones would move far off the screen.
    if (c->wild)
        model->count += wild_facets(model->facets + model->count);
    return 1;
}

static int run_case(const TraceCase* c, int threads) {
    Model model;
    if (!make_model(c, &model))
        return 0;
    display_null_script(c->keys, c->key_count);
    display_null_mouse_script(c->mouse, c->mouse_count);
    ViewerState state;
    pool_size_teams(!c->unsized);
    viewer_start_threads(&model, &state, threads);
    for (int32_t frame = 1; frame <= c->frames; frame++) {
        viewer_frame(&model, &state);
        uint64_t picture = fnv(FNV_START, display_null_frame(), sizeof(Color) * FRAME_WIDTH * FRAME_HEIGHT);
        uint64_t facets = fnv(FNV_START, model.facets, (size_t)model.count * sizeof(Facet));
        uint32_t max_bits;
        memcpy(&max_bits, &state.max_facing, sizeof max_bits);
        printf("%s %d %016llx %016llx %08x\n", c->name, (int)frame, (unsigned long long)picture,
               (unsigned long long)facets, (unsigned)max_bits);
    }
    pool_size_teams(1);
    free(model.facets);
    return 1;
}

int main(int argc, char** argv) {
    char* end = nullptr;
    long threads = argc > 1 ? strtol(argv[1], &end, 10) : 1;
    if (argc > 2 || threads < 1 || threads > 1000 || (end && *end)) {
        fprintf(stderr, "usage: frame_trace [THREADS]\n");
        return 2;
    }
    printf("workers %d\n", viewer_workers_start((int)threads));
    for (const TraceCase& c : CASES) {
        if (!run_case(&c, (int)threads)) {
            fprintf(stderr, "frame_trace: cannot make the model of %s\n", c.name);
            return 1;
        }
    }
    return 0;
}
