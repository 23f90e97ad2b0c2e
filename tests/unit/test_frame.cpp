// The frame loop: the state's opening values, the key table, the motion passes
// against a literal transcription, and where in a frame a key takes effect,
// driven through the headless display's key script; the mouse latch and the
// drags' and wheel's passes against the same transcription.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/mouse_latch.h"
#include "display/null/display_null.h"
#include "model/model.h"
#include "pool/pool.h"
#include "raster/raster.h"
#include "support/pixel_capture.h"
#include "viewer/viewer.h"

namespace {

uint64_t bits(double v) {
    uint64_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

uint32_t bits(float v) {
    uint32_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

// Field-by-field differences, "" when the states are the same.
std::string state_diff(const ViewerState& got, const ViewerState& want) {
    std::ostringstream out;
#define FIELD(f)                     \
    if (bits(got.f) != bits(want.f)) \
        out << #f << ": got " << got.f << ", want " << want.f << "\n";
#define FLAG(f)          \
    if (got.f != want.f) \
        out << #f << ": got " << got.f << ", want " << want.f << "\n";
    FLAG(cull_enabled)
    FLAG(zoom)
    FIELD(spin_step_degrees)
    FIELD(spin_sin)
    FIELD(spin_cos)
    FIELD(spin_sin_neg)
    FIELD(spin_cos_neg)
    FIELD(move_step)
    FLAG(move_x_plus)
    FLAG(move_x_minus)
    FLAG(move_y_plus)
    FLAG(move_y_minus)
    FLAG(spin_x)
    FLAG(spin_y)
    FLAG(spin_z)
    FIELD(max_facing)
#undef FIELD
#undef FLAG
    return out.str();
}

ViewerState initial_state() {
    ViewerState state;
    viewer_state_init(&state);
    return state;
}

TEST(ViewerState, StartsStillCulledAtZoomOne) {
    ViewerState state;
    memset(&state, 0xA5, sizeof state);  // nothing may be left from before
    viewer_state_init(&state);
    EXPECT_EQ(state.cull_enabled, 1);
    EXPECT_EQ(state.zoom, 1);
    EXPECT_EQ(bits(state.spin_step_degrees), bits(3.0f));
    EXPECT_EQ(bits(state.move_step), bits(1.0f));
    EXPECT_EQ(state.move_x_plus | state.move_x_minus | state.move_y_plus | state.move_y_minus, 0);
    EXPECT_EQ(state.spin_x | state.spin_y | state.spin_z, 0);
    EXPECT_EQ(bits(state.max_facing), bits(0.0f));
}

// The library's own sin and cos of the stated angles, not values folded at
// compile time: volatile inputs keep the compiler from evaluating them.
TEST(ViewerState, SinesAndCosinesAreTheLibrarysOfTheTwentyTwoSeventhsAngle) {
    volatile float degrees = 3.0f;
    volatile double twenty_two = 22.0;
    volatile double divisor = 1260.0;
    double angle = ((double)degrees * twenty_two) / divisor;
    double angle_neg = ((double)(-degrees) * twenty_two) / divisor;
    ViewerState state = initial_state();
    EXPECT_EQ(bits(state.spin_sin), bits(sin(angle)));
    EXPECT_EQ(bits(state.spin_cos), bits(cos(angle)));
    EXPECT_EQ(bits(state.spin_sin_neg), bits(sin(angle_neg)));
    EXPECT_EQ(bits(state.spin_cos_neg), bits(cos(angle_neg)));
    EXPECT_NEAR(angle, 0.0523810, 1e-7);
    EXPECT_LT(state.spin_sin_neg, 0.0);
}

// ---- Keys

// Names the fields a key may change, as a starting-state tweak.
struct KeyCase {
    const char* what;
    int code;
    void (*before)(ViewerState*);  // may be null: the opening state
    void (*after)(ViewerState*);   // the expected change from "before"
};

void drifting_right_and_up(ViewerState* s) {
    s->move_x_plus = 1;
    s->move_y_plus = 1;
}
void drifting_left_and_down(ViewerState* s) {
    s->move_x_minus = 1;
    s->move_y_minus = 1;
}
void all_moving(ViewerState* s) {
    s->move_x_plus = 1;
    s->move_y_minus = 1;
    s->spin_x = 1;
    s->spin_y = 1;
    s->spin_z = 1;
    s->cull_enabled = 0;
    s->zoom = 7;
}

const KeyCase key_cases[] = {
    {"Enter turns culling off", 13, nullptr, [](ViewerState* s) { s->cull_enabled = 0; }},
    {"Enter turns culling back on", 13, [](ViewerState* s) { s->cull_enabled = 0; },
     [](ViewerState* s) { s->cull_enabled = 1; }},
    {"Space stops drifts, spins go on", 32, all_moving,
     [](ViewerState* s) {
         s->move_x_plus = 0;
         s->move_y_minus = 0;
     }},
    {"Space from still", 32, nullptr, [](ViewerState*) {}},
    {"Left", 37, nullptr, [](ViewerState* s) { s->move_x_minus = 1; }},
    {"Left after Right, y untouched", 37, drifting_right_and_up,
     [](ViewerState* s) {
         s->move_x_plus = 0;
         s->move_x_minus = 1;
     }},
    {"Up (towards -y)", 38, nullptr, [](ViewerState* s) { s->move_y_minus = 1; }},
    {"Up after Down, x untouched", 38, drifting_right_and_up,
     [](ViewerState* s) {
         s->move_y_plus = 0;
         s->move_y_minus = 1;
     }},
    {"Right", 39, nullptr, [](ViewerState* s) { s->move_x_plus = 1; }},
    {"Right after Left, y untouched", 39, drifting_left_and_down,
     [](ViewerState* s) {
         s->move_x_minus = 0;
         s->move_x_plus = 1;
     }},
    {"Down (towards +y)", 40, nullptr, [](ViewerState* s) { s->move_y_plus = 1; }},
    {"Down after Up, x untouched", 40, drifting_left_and_down,
     [](ViewerState* s) {
         s->move_y_minus = 0;
         s->move_y_plus = 1;
     }},
    {"X on", 88, nullptr, [](ViewerState* s) { s->spin_x = 1; }},
    {"X off", 88, all_moving, [](ViewerState* s) { s->spin_x = 0; }},
    {"Y on", 89, nullptr, [](ViewerState* s) { s->spin_y = 1; }},
    {"Y off", 89, all_moving, [](ViewerState* s) { s->spin_y = 0; }},
    {"Z on", 90, nullptr, [](ViewerState* s) { s->spin_z = 1; }},
    {"Z off", 90, all_moving, [](ViewerState* s) { s->spin_z = 0; }},
    {"keypad + from 1", 107, nullptr, [](ViewerState* s) { s->zoom = 2; }},
    {"keypad - from 1 gives 0", 109, nullptr, [](ViewerState* s) { s->zoom = 0; }},
    {"keypad - from 0 goes negative", 109, [](ViewerState* s) { s->zoom = 0; }, [](ViewerState* s) { s->zoom = -1; }},
    {"keypad + wraps at the top, defined", 107, [](ViewerState* s) { s->zoom = INT32_MAX; },
     [](ViewerState* s) { s->zoom = INT32_MIN; }},
    {"keypad - wraps at the bottom, defined", 109, [](ViewerState* s) { s->zoom = INT32_MIN; },
     [](ViewerState* s) { s->zoom = INT32_MAX; }},
    {"main + as keypad +", 187, nullptr, [](ViewerState* s) { s->zoom = 2; }},
    {"main - as keypad -", 189, nullptr, [](ViewerState* s) { s->zoom = 0; }},
    {"main + wraps as keypad +", 187, [](ViewerState* s) { s->zoom = INT32_MAX; },
     [](ViewerState* s) { s->zoom = INT32_MIN; }},
    {"main - from a moving state", 189, all_moving, [](ViewerState* s) { s->zoom = 6; }},
};

TEST(ViewerKeys, TableOfEffects) {
    for (const KeyCase& c : key_cases) {
        ViewerState state = initial_state();
        if (c.before)
            c.before(&state);
        ViewerState want = state;
        c.after(&want);
        viewer_handle_key(&state, c.code);
        EXPECT_EQ(state_diff(state, want), "") << c.what << " (code " << c.code << ")";
    }
}

// Every code outside the table, among them letters other than X, Y and Z,
// digits, F-keys, Escape, Shift (which comes before the main +) and the
// keys beside the main + and - (186, 188), changes nothing.
TEST(ViewerKeys, CodesOutsideTheTableChangeNothing) {
    const int table[] = {13, 32, 37, 38, 39, 40, 88, 89, 90, 107, 109, 187, 189};
    void (*starts[])(ViewerState*) = {[](ViewerState*) {}, all_moving, drifting_left_and_down};
    for (int code = 0; code < 256; code++) {
        bool listed = false;
        for (int t : table)
            listed = listed || t == code;
        if (listed)
            continue;
        for (auto start : starts) {
            ViewerState state = initial_state();
            start(&state);
            ViewerState want = state;
            viewer_handle_key(&state, code);
            EXPECT_EQ(state_diff(state, want), "") << "code " << code;
        }
    }
}

TEST(ViewerKeys, TogglesTwiceAreBackWhereTheyStarted) {
    for (int code : {13, 88, 89, 90}) {
        ViewerState state = initial_state();
        ViewerState want = state;
        viewer_handle_key(&state, code);
        EXPECT_NE(state_diff(state, want), "") << "code " << code;
        viewer_handle_key(&state, code);
        EXPECT_EQ(state_diff(state, want), "") << "code " << code;
    }
}

// ---- Motion

// The passes exactly as stated, one statement per rule, for comparison.
void literal_motion(std::vector<Facet>* facets, const ViewerState& s) {
    for (Facet& f : *facets)
        if (s.spin_x)
            for (auto& v : f.vertex) {
                double y = v[1], z = v[2];
                v[1] = (float)(y * s.spin_cos - z * s.spin_sin);
                v[2] = (float)(z * s.spin_cos + y * s.spin_sin);
            }
    for (Facet& f : *facets)
        if (s.spin_y)
            for (auto& v : f.vertex) {
                double z = v[2], x = v[0];
                v[2] = (float)(z * s.spin_cos - x * s.spin_sin);
                v[0] = (float)(x * s.spin_cos + z * s.spin_sin);
            }
    for (Facet& f : *facets)
        if (s.spin_z)
            for (auto& v : f.vertex) {
                double x = v[0], y = v[1];
                v[0] = (float)(x * s.spin_cos_neg + y * s.spin_sin_neg);
                v[1] = (float)(y * s.spin_cos_neg - x * s.spin_sin_neg);
            }
    for (Facet& f : *facets)
        for (auto& v : f.vertex) {
            if (s.move_y_minus)
                v[1] = v[1] - s.move_step;
        }
    for (Facet& f : *facets)
        for (auto& v : f.vertex) {
            if (s.move_y_plus)
                v[1] = v[1] + s.move_step;
        }
    for (Facet& f : *facets)
        for (auto& v : f.vertex) {
            if (s.move_x_minus)
                v[0] = v[0] - s.move_step;
        }
    for (Facet& f : *facets)
        for (auto& v : f.vertex) {
            if (s.move_x_plus)
                v[0] = v[0] + s.move_step;
        }
}

std::vector<Facet> random_facets(std::mt19937* rng, int count) {
    std::uniform_real_distribution<float> coord(-300.0f, 300.0f);
    // Now and then a value whose bits a careless pass would change: NaN with
    // a payload, a signalling NaN, infinities and both zeros.
    uint32_t odd_bits[] = {0x7FC00123u, 0xFFC00000u, 0x7F800001u, 0x7F800000u, 0xFF800000u, 0x80000000u, 0u};
    auto value = [&]() {
        if ((*rng)() % 25 != 0)
            return coord(*rng);
        float v;
        memcpy(&v, &odd_bits[(*rng)() % 7], sizeof v);
        return v;
    };
    std::vector<Facet> facets(count);
    for (Facet& f : facets) {
        for (float& n : f.normal)
            n = value();
        for (auto& v : f.vertex)
            for (float& c : v)
                c = value();
    }
    return facets;
}

// Bit for bit, except that any NaN matches any NaN: which operand's payload
// and sign a NaN result carries is the compiler's choice of operand order,
// and no step of the viewer looks further than "is NaN".
static bool same_value(float a, float b) {
    return memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b);
}

static bool same_facet(const Facet& a, const Facet& b) {
    for (int k = 0; k < 12; k++)
        if (!same_value((&a.normal[0])[k], (&b.normal[0])[k]))
            return false;
    return true;
}

std::string first_difference(const std::vector<Facet>& got, const std::vector<Facet>& want) {
    for (size_t i = 0; i < got.size(); i++) {
        if (same_facet(got[i], want[i]))
            continue;
        std::ostringstream out;
        out.precision(9);
        out << "facet " << i << ":";
        for (int k = 0; k < 12; k++)
            out << " " << (&got[i].normal[0])[k] << "/" << (&want[i].normal[0])[k];
        return out.str();
    }
    return "";
}

// Every combination of the seven flags, a few frames each, on random facets:
// products in double and stored as float, drifts in float, passes in order.
TEST(ViewerMotion, MatchesTheLiteralPassesForEveryFlagCombination) {
    std::mt19937 rng(1234);
    for (int mask = 0; mask < 128; mask++) {
        ViewerState state = initial_state();
        state.spin_x = mask & 1;
        state.spin_y = (mask >> 1) & 1;
        state.spin_z = (mask >> 2) & 1;
        state.move_y_minus = (mask >> 3) & 1;
        state.move_y_plus = (mask >> 4) & 1;
        state.move_x_minus = (mask >> 5) & 1;
        state.move_x_plus = (mask >> 6) & 1;
        state.move_step = mask % 3 == 0 ? 1.0f : 0.3f;  // 0.3 rounds in float, 1 mostly does not
        std::vector<Facet> got = random_facets(&rng, 40);
        std::vector<Facet> want = got;
        Model model = {got.data(), (int32_t)got.size()};
        for (int frame = 0; frame < 3; frame++) {
            viewer_apply_motion(&model, &state);
            literal_motion(&want, state);
        }
        ASSERT_EQ(first_difference(got, want), "") << "flags " << mask;
    }
}

// Hand-checked directions: x turns +y to +z, y turns +z to +x, z turns +x to
// +y; the normal (facing value included) is left alone.
// Teams of workers split the array; each facet moves as with one worker.
// Counts below, at and above the team's size.
TEST(ViewerMotion, EveryTeamMovesEachFacetAsTheLiteralPasses) {
    std::mt19937 rng(99);
    const int teams[] = {2, 3, 5, 8, 16};
    const int counts[] = {1, 3, 16, 17, 1000};
    pool_size_teams(0);  // every worker, even for one facet
    for (int team : teams) {
        ASSERT_EQ(viewer_workers_start(team), team);
        for (int count : counts) {
            ViewerState state = initial_state();
            state.spin_x = state.spin_z = 1;
            state.move_y_plus = state.move_x_minus = 1;
            state.move_step = 0.3f;
            std::vector<Facet> got = random_facets(&rng, count);
            std::vector<Facet> want = got;
            Model model = {got.data(), (int32_t)got.size()};
            for (int frame = 0; frame < 3; frame++) {
                viewer_apply_motion(&model, &state);
                literal_motion(&want, state);
            }
            ASSERT_EQ(first_difference(got, want), "") << team << " workers, " << count << " facets";
        }
    }
    pool_size_teams(1);
    viewer_workers_stop();
}

TEST(ViewerMotion, SpinsTurnTheRightWayAndLeaveTheNormal) {
    struct Case {
        int axis;
        float from[3];
        int towards;  // the coordinate that must grow from 0
    };
    const Case cases[] = {{0, {0, 100, 0}, 2}, {1, {0, 0, 100}, 0}, {2, {100, 0, 0}, 1}};
    for (const Case& c : cases) {
        Facet facet = {{7, 8, 9}, {{c.from[0], c.from[1], c.from[2]}, {0, 0, 0}, {0, 0, 0}}};
        Model model = {&facet, 1};
        ViewerState state = initial_state();
        (c.axis == 0 ? state.spin_x : c.axis == 1 ? state.spin_y : state.spin_z) = 1;
        viewer_apply_motion(&model, &state);
        EXPECT_NEAR(facet.vertex[0][c.towards], 100 * 0.0523571, 1e-3) << "axis " << c.axis;
        EXPECT_EQ(facet.normal[0], 7);
        EXPECT_EQ(facet.normal[1], 8);
        EXPECT_EQ(facet.normal[2], 9);
    }
}

// 2 pi / a is about 119.95: after 119 steps the turn is not complete, after
// 120 it has just passed.
TEST(ViewerMotion, OneFullTurnTakesJustUnderOneHundredTwentyFrames) {
    Facet facet = {{0, 0, 0}, {{0, 100, 0}, {0, 0, 0}, {0, 0, 0}}};
    Model model = {&facet, 1};
    ViewerState state = initial_state();
    state.spin_x = 1;
    for (int frame = 0; frame < 119; frame++)
        viewer_apply_motion(&model, &state);
    EXPECT_LT(facet.vertex[0][2], 0.0f);
    viewer_apply_motion(&model, &state);
    EXPECT_GT(facet.vertex[0][2], 0.0f);
    EXPECT_NEAR(facet.vertex[0][1], 100.0f, 0.01f);
}

// ---- The frame and the key script

// One counter-clockwise triangle, 100 units on its legs, with a zero normal.
Facet facing_triangle() {
    return Facet{{0, 0, 0}, {{-50, -50, 0}, {50, -50, 0}, {-50, 50, 0}}};
}

PixelCapture drawn(Facet facet, int cull, int32_t zoom, float max_facing) {
    Model model = {&facet, 1};
    gfx_clear();
    viewer_draw_facets(&model, cull, zoom, max_facing);
    return capture_framebuffer();
}

// The first frame is shaded by a recompute, not by the file's normals: a model
// whose normals are all zero opens lit, not black.
TEST(ViewerFrame, StartRecomputesFacingBeforeTheFirstFrame) {
    Facet facet = facing_triangle();
    Model model = {&facet, 1};
    display_null_script(nullptr, 0);
    ViewerState state;
    viewer_start(&model, &state);
    EXPECT_TRUE(display_null_is_open());
    EXPECT_EQ(display_null_presents(), 0);
    EXPECT_EQ(facet.normal[2], 10000.0f);
    EXPECT_EQ(state.max_facing, 10000.0f);
    viewer_frame(&model, &state);
    PixelCapture first = capture_presented();
    EXPECT_EQ(capture_at(first, 250, 300), 0x00FFFFFFu);
    Facet shaded = facing_triangle();
    shaded.normal[2] = 10000.0f;
    EXPECT_EQ(capture_diff(first, drawn(shaded, 1, 1, 10000.0f)), "");
}

// Each frame presents the model as it stood before that frame's motion.
TEST(ViewerFrame, PresentsTheModelBeforeItsMotion) {
    Facet facet = facing_triangle();
    Model model = {&facet, 1};
    display_null_script(nullptr, 0);
    ViewerState state;
    viewer_start(&model, &state);
    state.move_x_plus = 1;
    for (int frame = 1; frame <= 3; frame++) {
        Facet before = facet;
        viewer_frame(&model, &state);
        EXPECT_EQ(capture_diff(capture_presented(), drawn(before, 1, 1, state.max_facing)), "") << "frame " << frame;
        EXPECT_EQ(facet.vertex[0][0], before.vertex[0][0] + 1.0f);
    }
}

// A key latched during frame F's present is handled in frame F after its
// motion: a spin key first moves the model in frame F + 1's motion, so the
// picture changes in frame F + 2; a zoom key shows in frame F + 1.
TEST(ViewerFrame, KeyLatchedInAPresentIsHandledAfterThatFramesMotion) {
    Facet facet = facing_triangle();
    Model model = {&facet, 1};
    const NullKey keys[] = {{2, 88}, {5, 107}};
    display_null_script(keys, 2);
    ViewerState state;
    viewer_start(&model, &state);
    std::vector<PixelCapture> pictures;
    std::vector<Facet> after;
    std::vector<float> max_after;
    for (int frame = 1; frame <= 6; frame++) {
        viewer_frame(&model, &state);
        pictures.push_back(capture_presented());
        after.push_back(facet);
        max_after.push_back(state.max_facing);
        EXPECT_EQ(state.spin_x, frame >= 2 ? 1 : 0) << "frame " << frame;
        EXPECT_EQ(state.zoom, frame >= 5 ? 2 : 1) << "frame " << frame;
        EXPECT_EQ(key_pressed(), 0) << "frame " << frame;
    }
    // Frames 1 and 2 moved nothing; frame 3 made the first turn.
    Facet start = facing_triangle();
    EXPECT_EQ(memcmp(start.vertex, after[1].vertex, sizeof start.vertex), 0);
    EXPECT_NE(memcmp(after[1].vertex, after[2].vertex, sizeof start.vertex), 0);
    EXPECT_EQ(capture_diff(pictures[0], pictures[1]), "");
    EXPECT_EQ(capture_diff(pictures[1], pictures[2]), "");
    EXPECT_NE(capture_diff(pictures[2], pictures[3]), "");
    // Frame 6 is the first drawn at zoom 2, with frame 5's motion already in.
    EXPECT_EQ(capture_diff(pictures[5], drawn(after[4], 1, 2, max_after[4])), "");
}

// Of two keys latched in one present only the last is seen, once.
TEST(ViewerFrame, OnlyTheLastKeyOfAPresentIsHandled) {
    Facet facet = facing_triangle();
    Model model = {&facet, 1};
    const NullKey keys[] = {{1, 88}, {1, 89}};
    display_null_script(keys, 2);
    ViewerState state;
    viewer_start(&model, &state);
    viewer_frame(&model, &state);
    viewer_frame(&model, &state);
    EXPECT_EQ(state.spin_x, 0);
    EXPECT_EQ(state.spin_y, 1);
}

// Runs the real loop with Escape latched in the third present.
void run_until_escape() {
    static Facet facet = facing_triangle();
    static Model model = {&facet, 1};
    static const NullKey keys[] = {{3, 27}};
    display_null_script(keys, 1);
    viewer_run(&model);
}

// Escape never reaches the loop: the display ends the process with 0.
TEST(ViewerFrameDeathTest, EscapeEndsTheRunInsideThePresentWithExitCodeZero) {
    // The child runs afresh from main: a fork would copy a process whose
    // worker threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_until_escape(), ::testing::ExitedWithCode(0), "");
}

// The drift keys move the model the stated way: Left then Up drifts by -1 in
// x and in y each frame, and Left then Right leaves only the drift to +x.
TEST(ViewerFrame, ArrowsDriftPerFrameOnTheirOwnAxis) {
    struct Case {
        int first, second;
        float dx, dy;
    };
    const Case cases[] = {{37, 38, -1, -1}, {37, 39, 1, 0}, {40, 39, 1, 1}, {38, 32, 0, 0}};
    for (const Case& c : cases) {
        Facet facet = facing_triangle();
        Model model = {&facet, 1};
        const NullKey keys[] = {{1, c.first}, {2, c.second}};
        display_null_script(keys, 2);
        ViewerState state;
        viewer_start(&model, &state);
        viewer_frame(&model, &state);
        viewer_frame(&model, &state);
        Facet before = facet;
        viewer_frame(&model, &state);
        EXPECT_EQ(facet.vertex[2][0] - before.vertex[2][0], c.dx) << c.first << " " << c.second;
        EXPECT_EQ(facet.vertex[2][1] - before.vertex[2][1], c.dy) << c.first << " " << c.second;
    }
}

// ---- The mouse

// One step of a latch script: press, move, release, wheel, or a read with the
// steps it must give.
enum LatchOp { PRESS, MOVE, RELEASE, WHEEL, READ };
struct LatchStep {
    int op;
    int a, b;         // PRESS: kind, scale; MOVE: dx, dy; RELEASE: kind, the click it returns; WHEEL: notches
    MouseSteps want;  // READ
};
struct LatchCase {
    const char* what;
    std::vector<LatchStep> steps;
};

LatchStep press(int kind, int scale = 1) {
    return {PRESS, kind, scale, {}};
}
LatchStep move(int dx, int dy) {
    return {MOVE, dx, dy, {}};
}
LatchStep release(int kind, int click = 0) {
    return {RELEASE, kind, click, {}};
}
LatchStep wheel(int notches) {
    return {WHEEL, notches, 0, {}};
}
LatchStep read(int turn_right, int turn_down, int drift_right = 0, int drift_down = 0, int wheel_up = 0) {
    return {READ, 0, 0, {turn_right, turn_down, drift_right, drift_down, wheel_up}};
}

std::vector<LatchCase> latch_cases() {
    return {
        {"nothing held, motion counts nothing", {move(50, 50), read(0, 0)}},
        {"a step per 5 px, right and down", {press(MOUSE_TURN), move(10, 15), read(2, 3), release(MOUSE_TURN)}},
        {"left and up are the negative steps", {press(MOUSE_TURN), move(-10, -5), read(-2, -1), release(MOUSE_TURN)}},
        {"4 px are no step yet", {press(MOUSE_TURN), move(4, -4), read(0, 0), release(MOUSE_TURN)}},
        {"the remainder is carried into the next read while held",
         {press(MOUSE_TURN), move(3, 0), read(0, 0), move(3, 0), read(1, 0), move(4, 0), read(1, 0),
          release(MOUSE_TURN)}},
        {"a release drops the remainder",
         {press(MOUSE_TURN), move(7, 0), release(MOUSE_TURN), press(MOUSE_TURN), move(3, 0), read(1, 0),
          release(MOUSE_TURN)}},
        {"steps gathered before a release stay for the read",
         {press(MOUSE_TURN), move(12, -6), release(MOUSE_TURN), read(2, -1)}},
        {"steps follow the pointer: dragging back undoes them",
         {press(MOUSE_TURN), move(12, 0), read(2, 0), move(-8, 0), read(-2, 0), move(-4, 0), read(0, 0),
          release(MOUSE_TURN)}},
        {"left mirrors right: -5 is a step, -4 is none",
         {press(MOUSE_TURN), move(-4, 0), read(0, 0), move(-1, 0), read(-1, 0), release(MOUSE_TURN)}},
        {"several moves of a read add up",
         {press(MOUSE_TURN), move(2, 1), move(2, 1), move(2, 1), move(2, 1), move(2, 1), read(2, 1),
          release(MOUSE_TURN)}},
        {"scale 2: a step per 10 screen px",
         {press(MOUSE_TURN, 2), move(9, 10), read(0, 1), move(11, 0), read(2, 0), release(MOUSE_TURN)}},
        {"scale 4: a step per 20 screen px",
         {press(MOUSE_TURN, 4), move(19, -40), read(0, -2), move(1, 0), read(1, 0), release(MOUSE_TURN)}},
        {"a drift step per 2 px", {press(MOUSE_DRIFT), move(5, -3), read(0, 0, 2, -1), release(MOUSE_DRIFT)}},
        {"a drift at scale 4: per 8 screen px",
         {press(MOUSE_DRIFT, 4), move(15, 16), read(0, 0, 1, 2), release(MOUSE_DRIFT)}},
        {"a drift's remainder is carried, then dropped",
         {press(MOUSE_DRIFT), move(1, 0), read(0, 0), move(1, 0), read(0, 0, 1, 0), move(1, 0), release(MOUSE_DRIFT),
          press(MOUSE_DRIFT), move(1, 0), read(0, 0), release(MOUSE_DRIFT)}},
        {"turn and drift held together both follow",
         {press(MOUSE_TURN), press(MOUSE_DRIFT), move(10, 4), read(2, 0, 5, 2), release(MOUSE_TURN), move(2, 0),
          read(0, 0, 1, 0), release(MOUSE_DRIFT)}},
        {"a press of a held kind keeps its drag",
         {press(MOUSE_TURN), move(3, 0), press(MOUSE_TURN, 4), move(2, 0), read(1, 0), release(MOUSE_TURN)}},
        {"a release without motion is a click, with motion none",
         {press(MOUSE_DRIFT), release(MOUSE_DRIFT, 1), press(MOUSE_DRIFT), move(1, 0), move(-1, 0),
          release(MOUSE_DRIFT, 0), release(MOUSE_DRIFT, 0), read(0, 0)}},
        {"the wheel: every notch counts, up positive",
         {wheel(1), wheel(1), wheel(-3), read(0, 0, 0, 0, -1), wheel(2), read(0, 0, 0, 0, 2), read(0, 0)}},
        {"a read clears what it gave", {press(MOUSE_TURN), move(5, 5), read(1, 1), read(0, 0), release(MOUSE_TURN)}},
        {"a huge drag is held to the read's limit",
         {press(MOUSE_TURN), move(INT32_MAX, INT32_MIN), move(INT32_MAX, INT32_MIN), read(1 << 20, -(1 << 20)),
          release(MOUSE_TURN)}},
    };
}

std::string steps_text(const MouseSteps& s) {
    std::ostringstream out;
    out << s.turn_right << " " << s.turn_down << " " << s.drift_right << " " << s.drift_down << " " << s.wheel_up;
    return out.str();
}

TEST(MouseLatch, TableOfDragsAndWheelTurns) {
    MouseSteps drop;
    for (const LatchCase& c : latch_cases()) {
        mouse_release_all();
        mouse_read(&drop);
        for (size_t i = 0; i < c.steps.size(); i++) {
            const LatchStep& step = c.steps[i];
            switch (step.op) {
            case PRESS: mouse_press(step.a, step.b); break;
            case MOVE: mouse_move(step.a, step.b); break;
            case RELEASE: EXPECT_EQ(mouse_release(step.a), step.b) << c.what << ", step " << i; break;
            case WHEEL: mouse_wheel(step.a); break;
            default: {
                int pending = mouse_pending();
                MouseSteps got;
                int any = mouse_read(&got);
                EXPECT_EQ(steps_text(got), steps_text(step.want)) << c.what << ", step " << i;
                EXPECT_EQ(any, steps_text(step.want) != "0 0 0 0 0") << c.what << ", step " << i;
                EXPECT_EQ(pending, any) << c.what << ", step " << i;
                break;
            }
            }
        }
        EXPECT_EQ(mouse_held(), 0) << c.what;
    }
}

// The scale a screen pixel is measured in: the whole times the frame fits.
TEST(MouseLatch, WindowScaleIsTheWholeTimesTheFrameFits) {
    struct Case {
        int32_t width, height, scale;
    };
    const Case cases[] = {{600, 450, 1}, {1200, 900, 2}, {1208, 927, 2},  {2424, 1827, 4}, {2400, 899, 1},
                          {599, 450, 1}, {0, 0, 1},      {1800, 1350, 3}, {1920, 1057, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(mouse_scale_of(c.width, c.height, 600, 450), c.scale) << c.width << " x " << c.height;
}

// The turn's sine and cosine: the spin's own at one step either way, close
// to the library's elsewhere (the library's may differ between builds by an
// ulp or two; these may not).
TEST(MouseTurn, SineAndCosineOfOneStepAreTheSpinsAndTheRestClose) {
    ViewerState state = initial_state();
    volatile double one = 1.0;
    double s, c;
    viewer_sin_cos(((one * (double)state.spin_step_degrees) * 22.0) / 1260.0, &s, &c);
    EXPECT_EQ(bits(s), bits(state.spin_sin));
    EXPECT_EQ(bits(c), bits(state.spin_cos));
    viewer_sin_cos(((-one * (double)state.spin_step_degrees) * 22.0) / 1260.0, &s, &c);
    EXPECT_EQ(bits(s), bits(state.spin_sin_neg));
    EXPECT_EQ(bits(c), bits(state.spin_cos_neg));
    for (int32_t k = -(1 << 20); k <= (1 << 20); k += (k > -200 && k < 200) ? 1 : 997) {
        volatile double angle = ((double)k * 3.0 * 22.0) / 1260.0;
        viewer_sin_cos(angle, &s, &c);
        EXPECT_NEAR(s, sin(angle), 4e-16) << "k " << k;
        EXPECT_NEAR(c, cos(angle), 4e-16) << "k " << k;
        EXPECT_LE(s * s + c * c, 1.0 + 1e-15);
    }
    viewer_sin_cos(NAN, &s, &c);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(c, 1.0);
}

// The drags' passes exactly as stated: x turn by the down steps, y turn by
// the right steps, each by k * a in one pass; drifts of whole units, down on
// the screen towards -y; then the wheel's notches, one scale of every
// coordinate in double.
void literal_mouse(std::vector<Facet>* facets, const ViewerState& st, const MouseSteps& m) {
    double sd, cd, sr, cr;
    viewer_sin_cos(((double)m.turn_down * 3.0 * 22.0) / 1260.0, &sd, &cd);
    viewer_sin_cos(((double)m.turn_right * 3.0 * 22.0) / 1260.0, &sr, &cr);
    for (Facet& f : *facets)
        for (auto& v : f.vertex) {
            if (m.turn_down) {
                double y = v[1], z = v[2];
                v[1] = (float)(y * cd - z * sd);
                v[2] = (float)(z * cd + y * sd);
            }
            if (m.turn_right) {
                double z = v[2], x = v[0];
                v[2] = (float)(z * cr - x * sr);
                v[0] = (float)(x * cr + z * sr);
            }
            if (m.drift_down)
                v[1] = v[1] + (float)(-m.drift_down) * st.move_step;
            if (m.drift_right)
                v[0] = v[0] + (float)m.drift_right * st.move_step;
            if (m.wheel_up) {
                double factor = viewer_wheel_factor(viewer_wheel_taken(m.wheel_up, st.placement.notches));
                for (int a = 0; a < 3; a++)
                    v[a] = (float)((double)v[a] * factor);
            }
        }
}

TEST(MouseTurn, DragPassesMatchTheLiteralPasses) {
    const MouseSteps cases[] = {
        {1, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0},
        {0, 1, 0, 0, 0},
        {0, -1, 0, 0, 0},
        {7, -3, 0, 0, 0},
        {120, 0, 0, 0, 0},
        {0, 0, 3, -2, 0},
        {-40, 25, -6, 4, 0},
        {0, 0, 0, 0, 5},
        {0, 0, 0, 0, -2},
        {1 << 20, -(1 << 20), 1 << 20, -(1 << 20), 1},
    };
    std::mt19937 rng(2323);
    for (const MouseSteps& m : cases) {
        ViewerState state = initial_state();
        std::vector<Facet> got = random_facets(&rng, 40);
        std::vector<Facet> want = got;
        Model model = {got.data(), (int32_t)got.size()};
        ViewerState before = state;
        int turned = viewer_handle_mouse(&model, &state, &m);
        literal_mouse(&want, before, m);
        EXPECT_EQ(first_difference(got, want), "") << steps_text(m);
        EXPECT_EQ(state.zoom, 1) << steps_text(m);
        EXPECT_EQ(state.placement.notches, m.wheel_up) << steps_text(m);
        EXPECT_EQ(turned, m.turn_right != 0 || m.turn_down != 0 || m.wheel_up != 0) << steps_text(m);
    }
}

// One step of a drag right is one frame of the y spin, and one step down one
// frame of the x spin, bit for bit; four notches of the wheel double every
// coordinate and four back halve it, exactly, and leave the zoom alone.
TEST(MouseTurn, OneDragStepIsOneFrameOfTheSpin) {
    std::mt19937 rng(5);
    for (int axis = 0; axis < 2; axis++) {
        ViewerState state = initial_state();
        std::vector<Facet> dragged = random_facets(&rng, 40);
        std::vector<Facet> spun = dragged;
        Model drag_model = {dragged.data(), (int32_t)dragged.size()};
        Model spin_model = {spun.data(), (int32_t)spun.size()};
        MouseSteps m = {axis == 1 ? 1 : 0, axis == 0 ? 1 : 0, 0, 0, 0};
        viewer_handle_mouse(&drag_model, &state, &m);
        (axis == 0 ? state.spin_x : state.spin_y) = 1;
        viewer_apply_motion(&spin_model, &state);
        EXPECT_EQ(first_difference(dragged, spun), "") << "axis " << axis;
    }
    ViewerState wheeled = initial_state();
    std::vector<Facet> scaled = random_facets(&rng, 40);
    const std::vector<Facet> first = scaled;
    Model model = {scaled.data(), (int32_t)scaled.size()};
    MouseSteps up = {0, 0, 0, 0, 4}, down = {0, 0, 0, 0, -4};
    viewer_handle_mouse(&model, &wheeled, &up);
    std::vector<Facet> doubled = first;
    for (Facet& f : doubled)
        for (auto& v : f.vertex)
            for (float& c : v)
                c *= 2.0f;
    EXPECT_EQ(first_difference(scaled, doubled), "");
    viewer_handle_mouse(&model, &wheeled, &down);
    EXPECT_EQ(first_difference(scaled, first), "");
    EXPECT_EQ(wheeled.zoom, 1);
}

// The wheel's factors: 2^(n / 4) from a table and doublings, the same bits
// on every build; n + 4 notches exactly twice n's; the library's power
// within rounding; the accumulated scale held within its limit.
TEST(MouseTurn, WheelFactorsArePowersOfTheFourthRootOfTwo) {
    for (int32_t n = -300; n <= 300; n++) {
        double f = viewer_wheel_factor(n);
        EXPECT_EQ(viewer_wheel_factor(n + 4), 2.0 * f) << n;
        volatile double quarter = (double)n / 4.0;
        EXPECT_NEAR(f / pow(2.0, quarter), 1.0, 4e-16) << n;
    }
    EXPECT_EQ(viewer_wheel_factor(0), 1.0);
    EXPECT_EQ(viewer_wheel_factor(-8), 0.25);
    struct Limit {
        int32_t notches, so_far, taken;
    };
    const Limit limits[] = {{5, 0, 5},
                            {-7, 3, -7},
                            {10, WHEEL_LIMIT - 2, 2},
                            {-10, -WHEEL_LIMIT, 0},
                            {1 << 20, 0, WHEEL_LIMIT},
                            {-(1 << 20), WHEEL_LIMIT, -2 * WHEEL_LIMIT}};
    for (const Limit& l : limits)
        EXPECT_EQ(viewer_wheel_taken(l.notches, l.so_far), l.taken) << l.notches << " after " << l.so_far;
}

// The senses on the screen: a drag right brings the front (+z) to the right,
// a drag down brings it down (-y); a drift follows the pointer.
TEST(MouseTurn, DragsTurnAndDriftTheWayThePointerGoes) {
    struct Case {
        MouseSteps m;
        float from[3];
        int axis;  // the coordinate that must change
        int sign;  // the way it goes
    };
    const Case cases[] = {
        {{1, 0, 0, 0, 0}, {0, 0, 100}, 0, 1},  {{-1, 0, 0, 0, 0}, {0, 0, 100}, 0, -1},
        {{0, 1, 0, 0, 0}, {0, 0, 100}, 1, -1}, {{0, -1, 0, 0, 0}, {0, 0, 100}, 1, 1},
        {{0, 0, 1, 0, 0}, {0, 0, 0}, 0, 1},    {{0, 0, 0, 1, 0}, {0, 0, 0}, 1, -1},
    };
    for (const Case& c : cases) {
        Facet facet = {{0, 0, 0}, {{c.from[0], c.from[1], c.from[2]}, {0, 0, 0}, {0, 0, 0}}};
        Model model = {&facet, 1};
        ViewerState state = initial_state();
        viewer_handle_mouse(&model, &state, &c.m);
        EXPECT_GT(c.sign * (facet.vertex[0][c.axis] - c.from[c.axis]), 0.0f) << steps_text(c.m);
    }
}

// The script's mouse in the frame: after the frame's running motion, before
// its key; entries of one kind in one present add up, and the pixels below a
// step are dropped at its end.
TEST(MouseFrame, ScriptedDragsApplyAfterTheMotionAndBeforeTheKey) {
    struct Case {
        const char* what;
        std::vector<NullMouse> mouse;
        MouseSteps want;  // in frame 2
    };
    const Case cases[] = {
        {"a drag right", {{2, NULL_DRAG, 40, -10}}, {8, -2, 0, 0, 0}},
        {"two drags of one frame add up", {{2, NULL_DRAG, 3, 0}, {2, NULL_DRAG, 3, 4}}, {1, 0, 0, 0, 0}},
        {"a remainder is dropped at the frame's end", {{1, NULL_DRAG, 4, 4}, {2, NULL_DRAG, 4, 4}}, {0, 0, 0, 0, 0}},
        {"a pan", {{2, NULL_PAN, -6, 4}}, {0, 0, -3, 2, 0}},
        {"a drag and a pan, each by its own entries",
         {{2, NULL_PAN, 3, 0}, {2, NULL_DRAG, 5, 0}, {2, NULL_PAN, 1, 0}},
         {1, 0, 2, 0, 0}},
        {"wheel up and down add up", {{2, NULL_WHEEL, 2, 0}, {2, NULL_WHEEL, -3, 0}}, {0, 0, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        Facet facet = facing_triangle();
        facet.vertex[0][2] = 10.0f;  // some depth for the x turn
        Model model = {&facet, 1};
        const NullKey keys[] = {{2, KEY_PAD_PLUS}};
        display_null_script(keys, 1);
        display_null_mouse_script(c.mouse.data(), (int32_t)c.mouse.size());
        ViewerState state;
        viewer_start(&model, &state);
        state.spin_z = 1;
        state.move_x_plus = 1;
        viewer_frame(&model, &state);
        std::vector<Facet> want(1, facet);
        ViewerState motion_state = state;
        viewer_frame(&model, &state);
        literal_motion(&want, motion_state);
        literal_mouse(&want, motion_state, c.want);
        EXPECT_EQ(memcmp(facet.vertex, want[0].vertex, sizeof facet.vertex), 0) << c.what;
        EXPECT_EQ(state.zoom, 2) << c.what;
        EXPECT_EQ(mouse_pending(), 0) << c.what;
    }
    display_null_mouse_script(nullptr, 0);
}

// A turn after the draw changes the facets' depth: the sort orders them by
// the turned depth, not by the keys the draw left.
TEST(MouseFrame, TheSortAfterATurnUsesTheTurnedDepth) {
    // Two facets: the near one on top; half a turn about y swaps their depth.
    Facet facets[2] = {
        {{0, 0, 0}, {{-10, -10, -50}, {10, -10, -50}, {-10, 10, -50}}},
        {{0, 0, 0}, {{-20, -20, 50}, {20, -20, 50}, {-20, 20, 50}}},
    };
    Model model = {facets, 2};
    ASSERT_EQ(viewer_reserve(2), 1);  // so that the draw leaves keys for the sort
    ASSERT_NE(viewer_sort_keys(2), nullptr);
    const NullMouse mouse[] = {{1, NULL_DRAG, 300, 0}};  // 60 steps: about half a turn
    display_null_script(nullptr, 0);
    display_null_mouse_script(mouse, 1);
    ViewerState state;
    viewer_start(&model, &state);
    viewer_frame(&model, &state);
    double depth0 = (double)facets[0].vertex[0][2] + facets[0].vertex[1][2] + facets[0].vertex[2][2];
    double depth1 = (double)facets[1].vertex[0][2] + facets[1].vertex[1][2] + facets[1].vertex[2][2];
    EXPECT_LE(depth0, depth1);
    EXPECT_GT(facets[0].vertex[0][0] * facets[0].vertex[0][0], 300.0f);  // the larger facet is now the far one
    display_null_mouse_script(nullptr, 0);
}

// The paced team from the last frame's work, on a 16 ms refresh.
TEST(PacedTeam, DoubledNearTheRefreshOneFewerWhileItKeepsUp) {
    const int64_t ms = 1000000, refresh = 16 * ms;
    struct Case {
        int64_t work;
        int team, all, next;
        const char* what;
    } cases[] = {
        {0, 3, 15, 15, "not yet timed: every worker"},
        {8 * ms, 3, 15, 3, "12 ms at one fewer, three quarters of the refresh: kept"},
        {7 * ms, 3, 15, 2, "10.5 ms at one fewer, under three quarters: one fewer"},
        {13 * ms, 3, 15, 6, "past three quarters of the refresh: doubled"},
        {40 * ms, 9, 15, 15, "a late frame: doubled, at most all"},
        {12 * ms, 4, 15, 4, "three quarters exactly: kept"},
        {3 * ms, 4, 15, 3, "4 ms at one fewer: one fewer"},
        {3 * ms, 1, 15, 1, "never below one"},
        {1 * ms, 40, 15, 14, "a team above all counts as all"},
        {1 * ms, 0, 8, 7, "no team yet counts as all"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer_paced_team(c.work, refresh, c.team, c.all), c.next) << c.what;
    EXPECT_EQ(viewer_paced_team(5 * ms, 0, 3, 15), 15) << "unpaced: every worker";
}

// Frames whose work is a fixed part plus a part shared by the team settle,
// from every worker, on the smallest team that one worker fewer would slow
// to three quarters of the refresh or more; a frame that grows heavier than
// that is given a larger team at once.
TEST(PacedTeam, SettlesOnATeamThatKeepsUpAndGrowsWithTheWork) {
    const int64_t ms = 1000000, refresh = 16 * ms;
    auto work_of = [](int64_t shared, int team) { return ms / 2 + shared / team; };
    struct Case {
        int64_t shared;
        int settled;
    } cases[] = {{2 * ms, 1}, {20 * ms, 2}, {30 * ms, 3}, {60 * ms, 6}, {400 * ms, 15}};
    for (const Case& c : cases) {
        int team = 15;
        for (int frame = 0; frame < 40; frame++)
            team = viewer_paced_team(work_of(c.shared, team), refresh, team, 15);
        EXPECT_EQ(team, c.settled) << c.shared / ms << " ms shared";
        if (c.settled < 15)
            EXPECT_LE(4 * work_of(c.shared, team), 3 * refresh) << c.shared / ms << " ms shared";
        else  // late even on every worker: all of them stay
            EXPECT_GT(4 * work_of(c.shared, team), 3 * refresh) << c.shared / ms << " ms shared";
        // Five times the work: twice the team when that nears the refresh.
        int64_t heavier = work_of(5 * c.shared, team);
        int next = viewer_paced_team(heavier, refresh, team, 15);
        if (4 * heavier > 3 * refresh)
            EXPECT_EQ(next, team * 2 < 15 ? team * 2 : 15) << c.shared / ms << " ms shared, five times";
        else
            EXPECT_EQ(next, team) << c.shared / ms << " ms shared, five times";
    }
}

}  // namespace
