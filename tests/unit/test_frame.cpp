// The frame loop: the state's opening values, the key table, the motion passes
// against a literal transcription, and where in a frame a key takes effect,
// driven through the headless display's key script.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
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
// digits, F-keys, Escape and the main keyboard's + and -, changes nothing.
TEST(ViewerKeys, CodesOutsideTheTableChangeNothing) {
    const int table[] = {13, 32, 37, 38, 39, 40, 88, 89, 90, 107, 109};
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

PixelCapture presented() {
    PixelCapture capture;
    const Color* frame = display_null_frame();
    capture.pixels.assign(frame, frame + (size_t)FRAME_WIDTH * FRAME_HEIGHT);
    return capture;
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
    PixelCapture first = presented();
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
        EXPECT_EQ(capture_diff(presented(), drawn(before, 1, 1, state.max_facing)), "") << "frame " << frame;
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
        pictures.push_back(presented());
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

}  // namespace
