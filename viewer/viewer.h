// The viewer: per-frame facet rendering, motion, keys and the frame loop.
#pragma once
#include <stdint.h>

#include "model/model.h"

// The keys the viewer handles, as the window latches them: virtual-key codes.
enum {
    KEY_ENTER = 13,
    KEY_SPACE = 32,
    KEY_LEFT = 37,
    KEY_UP = 38,
    KEY_RIGHT = 39,
    KEY_DOWN = 40,
    KEY_X = 88,
    KEY_Y = 89,
    KEY_Z = 90,
    KEY_PAD_PLUS = 107,
    KEY_PAD_MINUS = 109,
    KEY_F5 = 116,    // reads the shown file again at once
    KEY_PLUS = 187,  // the main keyboard's =/+ and -: zoom as the keypad's
    KEY_MINUS = 189,
};

// How a version of the model's file becomes the model shown: its vertices
// minus centre (in float), then turn times them plus offset (in double),
// stored as float. It follows every turn, drift and scale the model gets, so
// a new version is shown as the old one had been moved.
struct ViewerPlacement {
    float centre[3];    // the first load's centre, never computed again
    double turn[3][3];  // turn[a][b]: the part of centred coordinate b in shown coordinate a
    double offset[3];   // the drifts, turned with the model
    int32_t notches;    // the wheel's scale over the first view, 2^(notches / 4)
};

struct ViewerState {
    int cull_enabled;         // back-face test on (1) or off (0)
    int32_t zoom;             // perspective zoom, unbounded
    float spin_step_degrees;  // angle of one spin step
    double spin_sin;          // sine and cosine of the step: x and y spins
    double spin_cos;
    double spin_sin_neg;  // of the negative step: z spin
    double spin_cos_neg;
    float move_step;  // distance of one drift step
    int move_x_plus;  // drifts, each 0 or 1
    int move_x_minus;
    int move_y_plus;
    int move_y_minus;
    int spin_x;  // spins, each 0 or 1
    int spin_y;
    int spin_z;
    float max_facing;           // largest facing value of the last recompute
    int sorted;                 // a depth sort has run: the next frame draws the facets in depth order
    int repeats;                // the next frame would show the last one's picture again, unless input comes
    ViewerPlacement placement;  // how the shown file's versions are placed
    char* path;                 // the shown file (heap, the state's own), or null
    int fit;                    // the first model was fitted: a dropped one is too
    int reload;                 // read the shown file again in this frame (F5, or its watcher)
};

// One spin or drift of the motion.
enum MotionKind {
    MOTION_SPIN_X,  // +y towards +z
    MOTION_SPIN_Y,  // +z towards +x
    MOTION_SPIN_Z,  // +x towards +y, turned by the negative step
    MOTION_DRIFT_X,
    MOTION_DRIFT_Y,
};

struct MotionPass {
    int kind;
    double cos;  // a spin's cosine and sine
    double sin;
    float delta;  // a drift's step
};

// A frame's motion as its state sets it: the active spins and drifts in the
// order they run (spins about x, y, z, then drifts -y, +y, -x, +x).
struct ViewerMotion {
    int passes;
    MotionPass pass[7];
};

// draw.cpp: one frame's facets, on the frame's workers.
void viewer_draw_facets(const Model* model, int cull_enabled, int32_t zoom, float max_facing);
// What the frame's draw finds in the facets it moves, for the sort.
struct ViewerDrawn {
    int facing_given;   // the facets were given their facing values
    float max_facing;   // and their maximum, as viewer_update_facing makes it
    int keys_in_order;  // no key is NaN, and none is below the one before it
};

// The same, each block of facets moved by motion once it is projected: the
// picture, then the model that viewer_apply_motion leaves, one pass fewer.
// With keys, each record's depth key as the draw leaves it is stored there,
// and *drawn says whether they are in order; when the last such draw found
// them in order, the records are given their facing values too. The sort's
// passes over them are spared.
void viewer_draw_and_move_facets(Model* model, int cull_enabled, int32_t zoom, float max_facing,
                                 const ViewerMotion* motion, double* keys, ViewerDrawn* drawn);
// The draw's scratch for a team of workers, fixed by its size; 0 when it
// cannot be had. The draw runs on one worker while the pool's team is not
// the one reserved for.
int viewer_draw_reserve(int workers);

// facets.cpp: the facing values and their maximum, on the frame's workers.
void viewer_update_facing(Model* model, float* max_facing);

// sort/: far-to-near order by the sum of vertex z.
void viewer_sort_facets(Model* model);
// The sort's buffers for count facets, had once; returns 0 when they cannot
// be. A sort of a model larger than the last reservation reserves first; if
// that fails, the records keep their order.
int viewer_sort_reserve(int32_t count);
// Frees the sort's buffers, for a program that sorts one model now and then.
void viewer_sort_release();
// The sort, then viewer_update_facing, with the facing values made while the
// records move: the same model and maximum as the two calls, one pass fewer.
void viewer_sort_and_update_facing(Model* model, float* max_facing);
// The same with each record's key, z0 + z1 + z2 in double, given in keys by
// position (NULL: read from the records). viewer_sort_keys(count) is a buffer
// of the sort's own for them, free between sorts and the same from sort to
// sort until the buffers grow, or NULL when the sort has none for count records.
void viewer_sort_by_keys_and_update_facing(Model* model, const double* keys, float* max_facing);
// The same for the model as viewer_draw_and_move_facets leaves it, with the
// keys it stored and what it found: keys in order leave the records where they
// are, and facing values given are kept with drawn's maximum.
void viewer_sort_drawn(Model* model, const double* keys, const ViewerDrawn* drawn, float* max_facing);
double* viewer_sort_keys(int32_t count);

// motion.cpp: the spins and drifts.
void viewer_motion_of(const ViewerState* state, ViewerMotion* motion);
void viewer_apply_motion(Model* model, const ViewerState* state);    // on the frame's workers
void viewer_apply_passes(Model* model, const ViewerMotion* motion);  // the same for any passes

// angle.cpp: sine and cosine, the same bits on every build; those of the spin
// angle and its negative equal the state's. |angle| above 1e6 or NaN gives 0, 1.
void viewer_sin_cos(double angle, double* s, double* c);

struct MouseSteps;  // display/display.h

// mouse.cpp: a frame's drags as motion passes: the turn about x (a drag down),
// about y (a drag right), then the drifts in y and x, each one pass by all the
// steps gathered; a turn of k steps is k spin steps in one angle, k * 3
// degrees. The model follows the pointer: a drag down turns its front down,
// a drift down moves it towards -y.
void viewer_mouse_motion(const ViewerState* state, const MouseSteps* steps, ViewerMotion* motion);
// Moves the model by the drags and scales it by the wheel's notches (each
// up by 2^(1/4)), its placement with it. Returns 1 when the facets' depth
// changed, so keys taken before it are stale.
int viewer_handle_mouse(Model* model, ViewerState* state, const MouseSteps* steps);

// placement.cpp: the placement of the first view, and its moves.
void viewer_place_start(ViewerPlacement* placement, const float centre[3]);
void viewer_place_motion(ViewerPlacement* placement, const ViewerMotion* motion);
void viewer_place_scale(ViewerPlacement* placement, double factor);
// A new version, as loaded: centred by the first centre and moved by the
// placement, on the frame's workers.
void viewer_place_model(const ViewerPlacement* placement, Model* model);

// wheel.cpp: the scale of n wheel notches, 2^(n / 4), the same bits on every
// build; and the notches a frame may take, so that the accumulated scale
// stays within 2^(+-WHEEL_LIMIT / 4) of the first view.
enum { WHEEL_LIMIT = 128 };
double viewer_wheel_factor(int32_t notches);
int32_t viewer_wheel_taken(int32_t notches, int32_t so_far);

// reload.cpp: the shown file and the files handed to the window.
// Sets the file the state shows and how it was opened (a copy of path).
void viewer_state_file(ViewerState* state, const char* path, int fit, const ViewerPlacement* placement);
void viewer_state_release(ViewerState* state);  // frees the path
// Reads path as the next version of the shown model: taken only when it is a
// whole model that can be held beside the shown one and reserved for, placed
// as the shown one is; else one line on standard output says why and the
// model stays. Returns 1 when taken.
int viewer_reload(Model* model, ViewerState* state, const char* path);
// Opens path as the command line would, as the new shown file: its own
// centre, fitted when the first model was, the first view's state and its
// first facing. A file that cannot be opened prints the entry's message and
// leaves everything as it was. Returns 1 when opened.
int viewer_drop(Model* model, ViewerState* state, const char* path);
// The frame's file step: a dropped file, else a version asked for (latched
// or state->reload). Returns 0 for none taken, 1 for a version, 2 for a drop
// (the next frame is a first frame: file order, no sort).
int viewer_take_file(Model* model, ViewerState* state);

// frame.cpp: state, keys and the loop.
void viewer_state_init(ViewerState* state);
void viewer_handle_key(ViewerState* state, int code);
void viewer_start(Model* model, ViewerState* state);  // STLVIEW_THREADS workers, gfx_open, state, first facing
void viewer_start_threads(Model* model, ViewerState* state, int threads);  // the same with threads (<= 0: all)
void viewer_frame(Model* model, ViewerState* state);                       // one whole frame, present included
// A frame up to its present: the picture it shows, not what follows, for a
// program that ends on that picture.
void viewer_frame_picture(const Model* model, const ViewerState* state);
// 1 when the next frame would show the last frame's picture again: that frame
// moved nothing and took no key or mouse input, its facets were already in
// depth order (so its sort moved none and its facing values came out the
// same), and no key or mouse step is latched since.
int viewer_is_still(const ViewerState* state);
void viewer_run(Model* model);  // never returns
// The same for the model opened from path, following the file's versions
// when watch is 1.
void viewer_run_file(Model* model, const char* path, int fit, int watch, const ViewerPlacement* placement);

// paced_team.cpp: the team that keeps a paced frame in step with the refresh.
// From the last frame's work and the refresh (both in ns; either 0: not
// paced), the team limit for the next, at most all: doubled when the work
// passes three quarters of the refresh, one fewer while it would stay under.
int viewer_paced_team(int64_t work, int64_t refresh, int team, int all);
// Sets the pool's team limit for the next frame from the display's timing.
void viewer_pace_team(int* team);

// workers.cpp: the team of threads that every step of the frame runs on.
// Starts threads workers (<= 0: all hardware threads) with their scratch, or
// silently one when either cannot be had; returns how many run. The steps'
// results are the same bits for every team.
int viewer_workers_start(int threads);
void viewer_workers_stop();  // back to one worker, threads joined, scratch freed

// reserve.cpp: every buffer the frame loop needs for a model of count
// facets, had before any window opens. Returns 0 when they cannot be.
int viewer_reserve(int32_t count);

// fit.cpp: the factor that makes the finite vertices, projected at zoom 1,
// lie within 80 % of the window's height and width, with every vertex at
// least half the eye distance from the eye. 1 when no finite vertex bounds
// it (no facets, none finite, all at the origin).
float viewer_fit_factor(const Model* model);
// Multiplies every coordinate by viewer_fit_factor, in double, stored as
// float; returns the factor.
double viewer_fit(Model* model);
// Multiplies every coordinate by factor the same way, on the frame's workers.
void viewer_scale(Model* model, double factor);

// entry.cpp: the command line's model, shared by the program and the tools.
// Loads and centres it and reserves the frame loop's buffers; on failure
// prints the entry's message, leaves nothing allocated and returns 0.
int viewer_open_model(const char* path, Model* model);
// The same, with the placement of the first view (the centre it subtracted).
int viewer_open_first(const char* path, Model* model, ViewerPlacement* placement);
// The same without starting workers: for a file opened while the window runs.
int viewer_open_placed(const char* path, Model* model, ViewerPlacement* placement);
