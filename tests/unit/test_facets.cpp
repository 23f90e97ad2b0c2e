// Facet drawing and facing: the back-face and near tests, the projection with
// truncation toward zero, the grey level and its packing, skipped points that
// do not fit in 32 bits, and the facing value with its maximum. A drawn facet
// is checked against the triangle fill called with the points and colour the
// rules give. Teams of workers must give the one worker's pixels and values.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "pool/pool.h"
#include "raster/raster.h"
#include "tools/stl_gen.h"
#include "viewer/draw_block.h"
#include "viewer/viewer.h"

namespace {

const float NaN = NAN;
const float INF = INFINITY;

struct V3 {
    float x, y, z;
};

Facet facet(V3 a, V3 b, V3 c, float facing = 1.0f) {
    Facet f;
    memset(&f, 0, sizeof f);
    const V3 v[3] = {a, b, c};
    for (int k = 0; k < 3; k++) {
        f.vertex[k][0] = v[k].x;
        f.vertex[k][1] = v[k].y;
        f.vertex[k][2] = v[k].z;
    }
    f.normal[2] = facing;
    return f;
}

std::vector<Color> frame() {
    return std::vector<Color>(gfx_pixels(), gfx_pixels() + (size_t)FRAME_WIDTH * FRAME_HEIGHT);
}

int64_t lit(const std::vector<Color>& pixels) {
    int64_t n = 0;
    for (Color c : pixels)
        n += c != 0;
    return n;
}

std::vector<Color> draw(std::vector<Facet> facets, int cull, int32_t zoom, float max_facing) {
    gfx_clear();
    Model model{facets.data(), (int32_t)facets.size()};
    viewer_draw_facets(&model, cull, zoom, max_facing);
    return frame();
}

std::vector<Color> fill(ScreenPoint a, ScreenPoint b, ScreenPoint c, Color colour) {
    gfx_clear();
    ScreenPoint points[3] = {a, b, c};
    gfx_fill_triangle(points, colour);
    return frame();
}

Color centre(const std::vector<Color>& pixels) {
    return pixels[225 * FRAME_WIDTH + 300];
}

// A big triangle over the screen centre at z = 0: zoom 1 doubles x and y.
Facet cover(float facing) {
    return facet({-100, -100, 0}, {100, -100, 0}, {0, 100, 0}, facing);
}

struct GreyCase {
    float facing, max_facing;
    int cull;
    Color colour;  // at the centre; 0 also when the facet is skipped
};

TEST(FacetDraw, GreyLevelsAndTheirColours) {
    const GreyCase cases[] = {
        {2.0f, 2.0f, 1, 0x00FFFFFF},              // f = max: 255
        {0.0f, 2.0f, 1, 0x00646464},              // 100
        {-0.0f, 2.0f, 1, 0x00646464},             // -0 passes the back-face test
        {-2.0f, 2.0f, 0, 0x00FFC9C9},             // -55, culling off
        {-2.0f, 2.0f, 1, 0},                      // culled
        {-0.0001f, 2.0f, 1, 0},                   // culled
        {-0.0001f, 2.0f, 0, 0x00636363},          // 99.99: truncated to 99
        {NaN, 2.0f, 1, 0},                        // NaN fails the back-face test
        {156.0f, 155.0f, 1, 0x00010000},          // 256
        {200.0f, 155.0f, 1, 0x002D2C2C},          // 300
        {-101.0f, 155.0f, 0, 0x00FFFFFF},         // -1
        {-101.5f, 155.0f, 0, 0x00FFFFFF},         // -1.5 truncates toward zero to -1
        {1.0f, 3.0f, 1, 0x00979797},              // 151.67 -> 151
        {1.0f, 0.0f, 1, 0},                       // not finite: -2147483648, black
        {0.0f, 0.0f, 1, 0},                       // NaN: black
        {2147483392.0f, 155.0f, 1, 0x00FF6464},   // 2147483492 fits
        {2147483648.0f, 155.0f, 1, 0},            // 2147483748 does not
        {-2147483648.0f, 155.0f, 0, 0x00646464},  // -2147483548 fits
        {-2147483904.0f, 155.0f, 0, 0},           // -2147483804 does not
        {3e38f, 1e-38f, 1, 0},                    // far beyond
    };
    for (const GreyCase& c : cases) {
        std::vector<Color> got = draw({cover(c.facing)}, c.cull, 1, c.max_facing);
        EXPECT_EQ(c.colour, centre(got)) << "facing " << c.facing << " max " << c.max_facing << " cull " << c.cull;
    }
}

// A facet drawn black (NaN facing with culling off) still paints over one
// drawn before it; a culled one does not.
TEST(FacetDraw, BlackFacetsAreDrawnNotSkipped) {
    EXPECT_EQ(0u, centre(draw({cover(2.0f), cover(NaN)}, 0, 1, 2.0f)));
    EXPECT_EQ(0x00FFFFFFu, centre(draw({cover(2.0f), cover(NaN)}, 1, 1, 2.0f)));
}

struct ProjectionCase {
    const char* what;
    Facet facet;
    int32_t zoom;
    ScreenPoint a, b, c;
};

TEST(FacetDraw, ProjectionGivesTheFillTheseIntegerPoints) {
    const ProjectionCase cases[] = {
        {"zoom 1", facet({10, 20, 0}, {-30, 20, 0}, {10, -40, 0}), 1, {320, 185}, {240, 185}, {320, 305}},
        {"zoom 2", facet({10, 20, 0}, {-30, 20, 0}, {10, -40, 0}), 2, {340, 145}, {180, 145}, {340, 385}},
        {"zoom -1 mirrors", facet({10, 20, 0}, {-30, 20, 0}, {10, -40, 0}), -1, {280, 265}, {360, 265}, {280, 145}},
        {"depth divides", facet({10, 20, 100}, {-30, 20, 100}, {10, -40, 100}), 1, {330, 165}, {210, 165}, {330, 345}},
        {"behind the eye", facet({10, 20, 400}, {-30, 20, -400}, {10, -40, 0}), 1, {240, 345}, {275, 208}, {320, 305}},
        {"toward zero", facet({-0.3f, -0.3f, 0}, {0.3f, 0.3f, 0}, {-40, 30, 0}), 1, {300, 225}, {300, 225}, {220, 165}},
        {"zoom 0", facet({10, 20, 5}, {-30, 20, 7}, {10, -40, 9}), 0, {300, 225}, {300, 225}, {300, 225}},
    };
    for (const ProjectionCase& c : cases) {
        std::vector<Color> got = draw({c.facet}, 0, c.zoom, 1.0f);
        std::vector<Color> want = fill(c.a, c.b, c.c, 0x00FFFFFF);
        EXPECT_GT(lit(want), 0) << c.what;
        EXPECT_TRUE(got == want) << c.what << ": " << lit(got) << " pixels lit, want " << lit(want);
    }
}

struct NearCase {
    const char* what;
    float z[3];
    int32_t zoom;
    bool drawn;
};

TEST(FacetDraw, NearTestIsStrictOnTheFloatSum) {
    const float just_below = 199.99998f;  // double sum 599.999985 rounds to 600 as a float
    const NearCase cases[] = {
        {"zsum 600", {200, 200, 200}, 1, false},
        {"zsum 599.9", {200, 200, 199.9f}, 1, true},
        {"sum rounds up to 600", {200, 200, just_below}, 1, false},
        {"zoom 2, zsum 300", {100, 100, 100}, 2, false},
        {"zoom 2, zsum 299.9", {100, 100, 99.9f}, 2, true},
        {"zoom -1, zsum -600", {-200, -200, -200}, -1, false},
        {"zoom -1, zsum -599.9", {-200, -200, -199.9f}, -1, true},
        {"zoom -1, zsum 1000", {400, 300, 300}, -1, true},
        {"zoom 0 passes everything", {1e30f, 1e30f, 1e30f}, 0, true},
        {"NaN fails", {NaN, 0, 0}, 1, false},
        {"+inf fails", {INF, 0, 0}, 1, false},
        {"huge z fails", {1e38f, 1e38f, 1e38f}, 1, false},
    };
    for (const NearCase& c : cases) {
        Facet f = facet({-1, -1, c.z[0]}, {1, -1, c.z[1]}, {0, 1, c.z[2]});
        std::vector<Color> got = draw({f}, 1, c.zoom, 1.0f);
        EXPECT_EQ(c.drawn, lit(got) > 0) << c.what;
    }
}

struct SkipCase {
    const char* what;
    V3 far;  // the first vertex; the others are on the screen
    bool drawn;
};

// A point whose screen coordinate does not fit in 32 bits, or is not finite,
// skips its facet; any point that fits is drawn as it comes.
TEST(FacetDraw, PointsBeyondThirtyTwoBitsSkipTheFacet) {
    const float two30 = 1073741824.0f;
    const SkipCase cases[] = {
        {"x: 300 + 2^31 - 512 fits", {two30 - 256, 0, 0}, true},
        {"x: 300 + 2^31 - 256 does not", {two30 - 128, 0, 0}, false},
        {"x: 300 - 2^31 fits", {-two30, 0, 0}, true},
        {"x: px below -2^31 but 300 + px fits", {-(two30 + 128), 0, 0}, true},
        {"x: 300 - 2^31 - 512 does not", {-(two30 + 256), 0, 0}, false},
        {"y: 225 - (2^31 - 512) fits", {0, two30 - 256, 0}, true},
        {"y: 225 + 2^31 - 128 does not", {0, -(two30 - 64), 0}, false},
        {"x 1e38", {1e38f, 0, 0}, false},
        {"y -1e38", {0, -1e38f, 0}, false},
        {"x NaN", {NaN, 0, 0}, false},
        {"x inf", {INF, 0, 0}, false},
        {"on the eye plane: d = 0", {10, 10, 300}, false},
        {"z -inf projects to the centre", {10, 10, -INF}, true},
        {"x inf, z -inf: inf / inf", {INF, 10, -INF}, false},
        {"z -1e38: near the centre", {1e38f, 10, -1e38f}, true},
    };
    for (const SkipCase& c : cases) {
        // The other two vertices take z so that the near test passes.
        Facet f = facet(c.far, {-50, -50, -1e30f}, {50, -60, 0});
        std::vector<Color> got = draw({f}, 0, 1, 1.0f);
        EXPECT_EQ(c.drawn, lit(got) > 0) << c.what;
    }
}

TEST(FacetDraw, FacetsPaintInArrayOrder) {
    Facet bright = cover(2.0f);
    Facet dim = cover(0.0f);
    EXPECT_EQ(0x00646464u, centre(draw({bright, dim}, 1, 1, 2.0f)));
    EXPECT_EQ(0x00FFFFFFu, centre(draw({dim, bright}, 1, 1, 2.0f)));
    EXPECT_EQ(0, lit(draw({}, 1, 1, 2.0f)));
}

// The drawing rules one statement at a time, for comparison with the fast
// draw: trunc() and explicit range checks, every facet tested in turn.
bool literal_point(const float* v, int32_t zoom, ScreenPoint* out) {
    double d = 300.0 - (double)zoom * v[2];
    double px = trunc(((double)zoom * v[0]) * 600 / d);
    double py = trunc(((double)zoom * v[1]) * 600 / d);
    double sx = 300 + px, sy = 225 - py;
    if (!(sx >= -2147483648.0 && sx <= 2147483647.0 && sy >= -2147483648.0 && sy <= 2147483647.0))
        return false;
    *out = {(int32_t)sx, (int32_t)sy};
    return true;
}

void literal_draw(const std::vector<Facet>& facets, int cull, int32_t zoom, float max_facing) {
    for (const Facet& f : facets) {
        if (cull && !(f.normal[2] >= 0.0f))
            continue;
        float zsum = (float)((double)f.vertex[0][2] + f.vertex[1][2] + f.vertex[2][2]);
        if (!(600.0 > (double)zoom * zsum))
            continue;
        ScreenPoint p[3];
        if (!literal_point(f.vertex[0], zoom, &p[0]) || !literal_point(f.vertex[1], zoom, &p[1]) ||
            !literal_point(f.vertex[2], zoom, &p[2]))
            continue;
        double g = trunc(((double)f.normal[2] * 155.0) / (double)max_facing + 100.0);
        int32_t level = g >= -2147483648.0 && g <= 2147483647.0 ? (int32_t)g : INT32_MIN;
        uint32_t u = (uint32_t)level;
        gfx_fill_triangle(p, (u & 0xFFu) | ((u & 0xFFFFu) << 8) | ((u & 0xFFu) << 16));
    }
}

// Random models, mostly on screen, with points near the eye plane, near and
// beyond the 32-bit limits, not finite, and facing values of every sign:
// the fast draw stores exactly the literal draw's pixels.
TEST(FacetDraw, MatchesTheLiteralDrawOnRandomModels) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float odd[] = {NaN, INF, -INF, 0.0f, -0.0f, 300.0f, 299.99f, 1e9f, -1e9f, 1.0737e9f, 1e38f};
    auto coord = [&](float scale) {
        return rng() % 50 == 0 ? odd[rng() % (sizeof odd / sizeof odd[0])] : scale * unit(rng);
    };
    for (int model = 0; model < 60; model++) {
        std::vector<Facet> facets(400);
        float scale = model % 3 == 0 ? 20.0f : model % 3 == 1 ? 150.0f : 2000.0f;
        for (Facet& f : facets) {
            float cx = scale * unit(rng), cy = scale * unit(rng), cz = scale * unit(rng);
            for (int k = 0; k < 3; k++) {
                f.vertex[k][0] = cx + coord(scale / 10);
                f.vertex[k][1] = cy + coord(scale / 10);
                f.vertex[k][2] = cz + coord(scale / 10);
            }
            f.normal[0] = f.normal[1] = 0.0f;
            f.normal[2] = coord(4.0f);
        }
        int cull = model & 1;
        int32_t zoom = (int32_t)(rng() % 6) - 2;
        float max_facing = model % 7 == 0 ? 0.0f : 3.0f;
        std::vector<Color> got = draw(facets, cull, zoom, max_facing);
        gfx_clear();
        literal_draw(facets, cull, zoom, max_facing);
        std::vector<Color> want = frame();
        ASSERT_TRUE(got == want) << "model " << model << ": " << lit(got) << " pixels lit, want " << lit(want);
    }
}

// Teams of odd and even sizes, larger than some models' blocks and than the
// machine's cores.
const int kTeams[] = {2, 3, 5, 8, 16};

// Random facets spread like the literal draw test's, in one model.
std::vector<Facet> scattered_model(std::mt19937* rng, int count, float scale) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Facet> facets(count);
    for (Facet& f : facets) {
        float cx = scale * unit(*rng), cy = scale * unit(*rng), cz = scale * unit(*rng);
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                f.vertex[k][a] = (a == 0 ? cx : a == 1 ? cy : cz) + scale / 10 * unit(*rng);
        f.normal[0] = f.normal[1] = 0.0f;
        f.normal[2] = 4.0f * unit(*rng);
    }
    return facets;
}

// Large triangles, each across most of the frame's rows: more crossings of
// bands than a block can copy out, so every band reads the whole block.
std::vector<Facet> overlapping_model(std::mt19937* rng, int count) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Facet> facets(count);
    for (Facet& f : facets) {
        f = facet({140 * unit(*rng), 110, 0}, {140 * unit(*rng), -110, 0}, {150 * unit(*rng), 150 * unit(*rng), 0},
                  3.0f * unit(*rng));
    }
    return facets;
}

// A generated torus of about n facets, unit sized: a few pixels across at
// zoom 1. Empty when it cannot be made.
std::vector<Facet> torus_facets(int32_t n) {
    Model torus;
    if (!stlgen_model(STL_TORUS, n, &torus))
        return {};
    std::vector<Facet> facets(torus.facets, torus.facets + torus.count);
    free(torus.facets);
    return facets;
}

struct TeamModel {
    const char* what;
    std::vector<Facet> facets;
    int cull;
    int32_t zoom;
};

// Each model drawn twice by each team, since the bands are cut again after a
// draw, and compared with the one worker's picture pixel for pixel: every
// worker of the team drawing, and as many as the facets can use (the small
// models on fewer bands than the scratch is laid out for).
TEST(FacetDraw, EveryTeamDrawsTheOneWorkersPicture) {
    std::mt19937 rng(77);
    std::vector<Facet> ring = torus_facets(60000);
    ASSERT_FALSE(ring.empty());
    for (Facet& f : ring) {
        for (auto& v : f.vertex) {
            float y = v[1], z = v[2];  // tilted, so that the depth order follows the rows
            v[0] *= 100.0f;
            v[1] = 100.0f * (0.8f * y - 0.6f * z);
            v[2] = 100.0f * (0.6f * y + 0.8f * z);
        }
    }
    Model sorted{ring.data(), (int32_t)ring.size()};
    float ring_max = 0.0f;
    viewer_update_facing(&sorted, &ring_max);
    viewer_sort_facets(&sorted);
    TeamModel models[] = {
        {"tilted torus in depth order", ring, 1, 1},
        {"tilted torus, no culling, zoom 2", ring, 0, 2},
        {"scattered, small", scattered_model(&rng, 700, 150.0f), 0, 1},
        {"scattered, huge and mirrored", scattered_model(&rng, 3000, 2000.0f), 1, -1},
        {"overlapping triangles", overlapping_model(&rng, 2000), 0, 1},
        {"one facet", overlapping_model(&rng, 1), 0, 1},
    };
    for (int sized = 0; sized < 2; sized++) {
        pool_size_teams(sized);
        for (const TeamModel& m : models) {
            viewer_workers_start(1);
            std::vector<Color> want = draw(m.facets, m.cull, m.zoom, 3.0f);
            ASSERT_GT(lit(want), 1000) << m.what;
            for (int team : kTeams) {
                ASSERT_EQ(viewer_workers_start(team), team);
                for (int pass = 0; pass < 2; pass++) {
                    std::vector<Color> got = draw(m.facets, m.cull, m.zoom, 3.0f);
                    ASSERT_TRUE(got == want)
                        << m.what << ", " << team << " workers" << (sized ? ", sized" : "") << ", draw " << pass + 1
                        << ": " << lit(got) << " pixels lit, want " << lit(want);
                }
            }
        }
    }
    viewer_workers_stop();
}

DrawTriangle triangle(ScreenPoint a, ScreenPoint b, ScreenPoint c, Color colour) {
    return DrawTriangle{{a, b, c}, colour};
}

// The colours of the triangles that the drop leaves, in order.
std::vector<Color> kept_colours(std::vector<DrawTriangle> block) {
    int32_t kept = draw_drop_overwritten(block.data(), (int32_t)block.size());
    std::vector<Color> colours;
    for (int32_t j = 0; j < kept; j++)
        colours.push_back(block[j].colour);
    return colours;
}

struct DropCase {
    const char* what;
    std::vector<DrawTriangle> block;
    std::vector<Color> kept;  // the colours left, in order
};

// A triangle on one row stores its first point alone; an earlier such store
// of the same pixel goes, whatever lies between, and nothing else does.
TEST(FacetDraw, LonePixelsStoredAgainLaterAreDropped) {
    const ScreenPoint p = {5, 3}, q = {9, 3}, r = {1, 3};
    const DropCase cases[] = {
        {"the same point three times", {triangle(p, p, p, 1), triangle(p, p, p, 2), triangle(p, p, p, 3)}, {3}},
        {"a row's first point is its pixel", {triangle(p, q, r, 1), triangle(p, r, q, 2)}, {2}},
        {"other first points, other pixels",
         {triangle(p, q, r, 1), triangle(q, p, r, 2), triangle(r, p, q, 3)},
         {1, 2, 3}},
        {"a larger triangle between stays",
         {triangle(p, p, p, 1), triangle({0, 0}, {20, 0}, {0, 20}, 2), triangle(p, p, p, 3)},
         {2, 3}},
        {"two rows are not a lone pixel", {triangle(p, {5, 4}, p, 1), triangle(p, p, p, 2)}, {1, 2}},
        {"beside the frame: stores nothing, kept",
         {triangle({-1, 3}, {-1, 3}, {-1, 3}, 1), triangle({-1, 3}, {-1, 3}, {-1, 3}, 2),
          triangle({FRAME_WIDTH, 0}, {FRAME_WIDTH, 0}, {FRAME_WIDTH, 0}, 3),
          triangle({0, FRAME_HEIGHT}, {0, FRAME_HEIGHT}, {0, FRAME_HEIGHT}, 4)},
         {1, 2, 3, 4}},
        {"the frame's corners",
         {triangle({0, 0}, {0, 0}, {0, 0}, 1),
          triangle({FRAME_WIDTH - 1, FRAME_HEIGHT - 1}, {0, FRAME_HEIGHT - 1}, {9, FRAME_HEIGHT - 1}, 2),
          triangle({0, 0}, {7, 0}, {3, 0}, 3),
          triangle({FRAME_WIDTH - 1, FRAME_HEIGHT - 1}, {0, FRAME_HEIGHT - 1}, {0, FRAME_HEIGHT - 1}, 4)},
         {3, 4}},
        {"one triangle", {triangle(p, p, p, 1)}, {1}},
    };
    for (const DropCase& c : cases)
        EXPECT_EQ(c.kept, kept_colours(c.block)) << c.what;
    // A whole block on few pixels, more of them than the table's probes meet
    // at once: the last store of each pixel is kept, in order.
    std::mt19937 rng(5);
    std::vector<DrawTriangle> block;
    for (int j = 0; j < DRAW_BLOCK_SIZE; j++) {
        ScreenPoint at = {(int32_t)(rng() % 40), (int32_t)(rng() % 3)};
        block.push_back(triangle(at, {at.x + 1, at.y}, at, (Color)j));
    }
    std::vector<Color> want;
    for (int j = 0; j < DRAW_BLOCK_SIZE; j++) {
        bool later = false;
        for (int k = j + 1; k < DRAW_BLOCK_SIZE; k++)
            later |= block[k].points[0].x == block[j].points[0].x && block[k].points[0].y == block[j].points[0].y;
        if (!later)
            want.push_back((Color)j);
    }
    EXPECT_EQ(want, kept_colours(block));
}

// Models a few pixels across, whose blocks store mostly lone pixels over and
// over, and models that fill the frame, in turn: whether the draws drop the
// overwritten ones or not, every team paints the literal draw's pixels.
TEST(FacetDraw, ModelsSmallInTheFrameMatchTheLiteralDraw) {
    std::mt19937 rng(99);
    std::vector<Facet> tiny = torus_facets(20000);
    ASSERT_FALSE(tiny.empty());
    Model tiny_model{tiny.data(), (int32_t)tiny.size()};
    float tiny_max = 0.0f;
    viewer_update_facing(&tiny_model, &tiny_max);
    viewer_sort_facets(&tiny_model);
    const TeamModel models[] = {
        {"a torus three pixels across", tiny, 0, 1},
        {"the torus culled, zoom 3", tiny, 1, 3},
        {"scattered over the frame", scattered_model(&rng, 3000, 150.0f), 0, 1},
        {"the torus again", tiny, 0, 1},
    };
    std::vector<std::vector<Color>> want;
    for (const TeamModel& m : models) {
        gfx_clear();
        literal_draw(m.facets, m.cull, m.zoom, tiny_max);
        want.push_back(frame());
    }
    pool_size_teams(0);
    for (int team : {1, 3, 7}) {
        ASSERT_EQ(viewer_workers_start(team), team);
        for (int pass = 0; pass < 3; pass++) {
            for (size_t i = 0; i < sizeof models / sizeof models[0]; i++) {
                std::vector<Color> got = draw(models[i].facets, models[i].cull, models[i].zoom, tiny_max);
                ASSERT_TRUE(got == want[i]) << models[i].what << ", " << team << " workers, pass " << pass << ": "
                                            << lit(got) << " pixels lit, want " << lit(want[i]);
            }
        }
    }
    pool_size_teams(1);
    viewer_workers_stop();
}

// A draw of two facets, their keys in order or not: the next draw gives the
// facing values only after one that found its keys in order.
void prime_facing(int faces) {
    std::vector<Facet> two = {facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), facet({0, 0, 1}, {1, 0, 1}, {0, 1, 1})};
    if (!faces)
        std::swap(two[0], two[1]);
    Model model{two.data(), 2};
    double keys[2];
    ViewerMotion still = {};
    ViewerDrawn found;
    viewer_draw_and_move_facets(&model, 0, 1, 3.0f, &still, keys, &found);
    ASSERT_EQ(found.keys_in_order, faces);
}

// The frame's draw moves each block of facets once it has projected it and
// leaves their keys, and after a draw whose keys were in order their facing
// values: the picture of the unmoved facets, the model of the motion pass
// (with the recompute's values and maximum when given), and its keys, for
// every team and motion, the last block a short one, and no motion at all.
TEST(FacetDraw, DrawingAndMovingInOneGivesTheDrawThenTheMotion) {
    std::mt19937 rng(31);
    struct Motion {
        const char* what;
        int spin_x, spin_y, spin_z, drift_x, drift_y;
    };
    const Motion motions[] = {
        {"spin about x", 1, 0, 0, 0, 0},
        {"every spin and two drifts", 1, 1, 1, 1, 1},
        {"drifts alone", 0, 0, 0, 1, 1},
        {"none", 0, 0, 0, 0, 0},
    };
    const int counts[] = {1, 257, 9000};
    const int teams[] = {1, 2, 3, 8, 16};
    pool_size_teams(0);  // every worker, even for one block
    for (int count : counts) {
        std::vector<Facet> facets = scattered_model(&rng, count, 150.0f);
        for (const Motion& m : motions) {
            ViewerState state;
            viewer_state_init(&state);
            state.spin_x = m.spin_x;
            state.spin_y = m.spin_y;
            state.spin_z = m.spin_z;
            state.move_x_plus = m.drift_x;
            state.move_y_minus = m.drift_y;
            state.move_step = 0.3f;
            ViewerMotion motion;
            viewer_motion_of(&state, &motion);
            viewer_workers_start(1);
            std::vector<Color> want_picture = draw(facets, 0, 1, 3.0f);
            std::vector<Facet> moved_model = facets;
            Model want{moved_model.data(), count};
            viewer_apply_motion(&want, &state);
            std::vector<Facet> faced_model = moved_model;
            Model faced{faced_model.data(), count};
            float want_max = 42.0f;
            viewer_update_facing(&faced, &want_max);
            for (int k = 0; k < 2 * (int)(sizeof teams / sizeof teams[0]); k++) {
                int team = teams[k / 2], faces = k % 2;
                ASSERT_EQ(viewer_workers_start(team), team);
                prime_facing(faces);
                std::vector<Facet> got_model = facets;
                Model got{got_model.data(), count};
                std::vector<double> keys(count, -1.0);
                gfx_clear();
                ViewerDrawn found;
                viewer_draw_and_move_facets(&got, 0, 1, 3.0f, &motion, keys.data(), &found);
                std::string what = std::string(m.what) + ", " + std::to_string(count) + " facets, " +
                                   std::to_string(team) + " workers" + (faces ? ", facing given" : "");
                const std::vector<Facet>& want_model = faces ? faced_model : moved_model;
                EXPECT_TRUE(frame() == want_picture) << what;
                EXPECT_EQ(found.facing_given, faces) << what;
                EXPECT_EQ(memcmp(got_model.data(), want_model.data(), count * sizeof(Facet)), 0) << what;
                if (faces) {
                    EXPECT_EQ(memcmp(&found.max_facing, &want_max, sizeof want_max), 0) << what << ": facing maximum";
                }
                for (int i = 0; i < count; i++) {
                    const float* z = &want_model[i].vertex[0][2];
                    double key = (double)z[0] + z[3] + z[6];
                    ASSERT_EQ(memcmp(&keys[i], &key, sizeof key), 0) << what << ": key " << i;
                }
            }
        }
    }
    pool_size_teams(1);
    viewer_workers_stop();
}

// The draw says whether the keys it leaves stand in order, which spares the
// sort its pass: never when one is NaN, nor when one key is below the one
// before, inside a block or across the edge of two, whichever worker moved
// them.
TEST(FacetDraw, TheDrawFindsWhetherItsKeysStandInOrder) {
    struct OrderCase {
        const char* what;
        std::vector<float> keys;
    };
    const int32_t count = 3 * 256 + 17;
    auto rising = [&](int32_t drop_at, float odd = 0.0f) {
        std::vector<float> keys;
        for (int32_t i = 0; i < count; i++)
            keys.push_back(i == drop_at ? odd : (float)i);
        return keys;
    };
    std::vector<float> zeros, infinite = rising(-1);
    for (int32_t i = 0; i < count; i++)
        zeros.push_back(i % 3 ? 0.0f : -0.0f);
    infinite.front() = -INF;
    infinite.back() = INF;
    const OrderCase cases[] = {
        {"rising", rising(-1)},
        {"+0 and -0, equal", zeros},
        {"infinities at the ends", infinite},
        {"a drop inside a block", rising(100, 5.0f)},
        {"a drop at the first block edge", rising(256, 254.5f)},
        {"a drop at the last block edge", rising(768, 700.0f)},
        {"a drop at the end", rising(count - 1, 1.0f)},
        {"one NaN, the rest rising", rising(300, NaN)},
        {"a short model", {1, 2, 2, 3}},
    };
    const int teams[] = {1, 2, 3, 8};
    pool_size_teams(0);  // every worker, even for a few blocks
    for (int team : teams) {
        ASSERT_EQ(viewer_workers_start(team), team);
        for (const OrderCase& c : cases) {
            std::vector<Facet> facets;
            int want_order = 1;
            for (size_t i = 0; i < c.keys.size(); i++) {
                float z = c.keys[i];
                facets.push_back(facet({0, 0, z}, {1, 0, 0}, {0, 1, 0}));
                want_order &= !isnan(z) && (i == 0 || !(z < c.keys[i - 1]));
            }
            Model model{facets.data(), (int32_t)facets.size()};
            std::vector<double> keys(facets.size());
            ViewerMotion still = {};
            ViewerDrawn found;
            gfx_clear();
            viewer_draw_and_move_facets(&model, 0, 1, 3.0f, &still, keys.data(), &found);
            std::string what = std::string(c.what) + ", " + std::to_string(team) + " workers";
            EXPECT_EQ(found.keys_in_order, want_order) << what;
        }
    }
    pool_size_teams(1);
    viewer_workers_stop();
}

struct FacingCase {
    const char* what;
    Facet facet;
    float facing;
};

TEST(FacetFacing, ValueIsTheCrossProductZWithEdgesRoundedToFloat) {
    const FacingCase cases[] = {
        {"counter-clockwise", facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 1.0f},
        {"clockwise", facet({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), -1.0f},
        {"degenerate", facet({1, 1, 5}, {2, 2, 6}, {3, 3, 7}), 0.0f},
        {"z plays no part", facet({0, 0, 9}, {2, 0, -3}, {0, 3, 1e30f}), 6.0f},
        // 4097^2 - 4096^2 = 8193, lost if the products were floats
        {"products in double", facet({0, 0, 0}, {4097, 4096, 0}, {4096, 4097, 0}), 8193.0f},
        // edges 16777215.5 and 8388608.5 round to 16777216 and 8388608
        {"edges rounded", facet({-0.5f, 0, 0}, {16777215, 1, 0}, {8388608, 1, 0}), 8388608.0f},
    };
    for (const FacingCase& c : cases) {
        Facet f = c.facet;
        Model model{&f, 1};
        float max = -7.0f;
        viewer_update_facing(&model, &max);
        EXPECT_EQ(c.facing, f.normal[2]) << c.what;
        EXPECT_EQ(c.facing, max) << c.what << ": one facet's value is the maximum";
        EXPECT_EQ(0.0f, f.normal[0]) << c.what;
    }
}

struct MaxCase {
    const char* what;
    std::vector<float> twice_area;  // facing value of each facet, in order
    float max;                      // NaN: expect NaN
};

// A right triangle with legs 1 and v has facing value v.
Facet with_facing(float v) {
    return facet({0, 0, 0}, {1, 0, 0}, {0, v, 0});
}

TEST(FacetFacing, MaximumIsFirstThenStrictlyGreater) {
    const MaxCase cases[] = {
        {"largest in the middle", {1, 5, 3}, 5}, {"all negative: the first sets it", {-2, -5}, -2},
        {"NaN first stays", {NaN, 5}, NaN},      {"NaN later never wins", {1, NaN, 3}, 3},
        {"-0 then 0", {-0.0f, 0.0f}, -0.0f},
    };
    for (const MaxCase& c : cases) {
        std::vector<Facet> facets;
        for (float v : c.twice_area)
            facets.push_back(with_facing(v));
        Model model{facets.data(), (int32_t)facets.size()};
        float max = 42.0f;
        viewer_update_facing(&model, &max);
        if (isnan(c.max)) {
            EXPECT_TRUE(isnan(max)) << c.what;
        } else {
            EXPECT_EQ(c.max, max) << c.what;
            EXPECT_EQ(signbit(c.max), signbit(max)) << c.what;
        }
    }
    Model empty{nullptr, 0};
    float kept = 42.0f;
    viewer_update_facing(&empty, &kept);
    EXPECT_EQ(42.0f, kept);
}

uint32_t float_bits(float v) {
    uint32_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

// The maximum's rule as stated, one value after another.
float literal_maximum(const std::vector<float>& values) {
    float max = 0.0f;
    for (size_t i = 0; i < values.size(); i++)
        if (i == 0 || values[i] > max)
            max = values[i];
    return max;
}

// Split among teams of 1 to 17 workers, often more than the facets, the
// maximum keeps its bits: a NaN first value stays, a NaN at the start of a
// later part never wins, -0 and 0 keep the first of them. So does the
// frame's draw, which gives the values as it leaves the keys, its blocks
// taken by the workers in any order: each case also with its values spread
// a block and more apart, -inf between them.
TEST(FacetFacing, EveryTeamFindsTheMaximumOfOnePass) {
    std::vector<std::vector<float>> cases = {
        {NaN, 1, 2},
        {1, NaN, 3},
        {1, 2, NaN, NaN, 2, 7, 7, -0.0f},
        {-0.0f, 0.0f, 0.0f},
        {0.0f, -0.0f, -0.0f},
        {NaN},
        {5},
        {-INF, -INF, NaN, -INF},
        {NaN, NaN, -INF},
        {-3, NaN, -0.0f, NaN, 0.0f},
        {INF, NaN, INF},
        {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -0.0f},
    };
    std::mt19937 rng(5);
    const float odd[] = {NaN, INF, -INF, 0.0f, -0.0f, 1.0f, -1.0f};
    for (int n = 0; n < 40; n++) {
        std::vector<float> values(1 + rng() % 60);
        for (float& v : values)
            v = odd[rng() % 7];
        cases.push_back(values);
    }
    for (size_t c = 0, compact = cases.size(); c < compact; c++) {
        std::vector<float> spread;
        for (float v : cases[c]) {
            spread.push_back(v);
            spread.insert(spread.end(), 300, -INF);
        }
        cases.push_back(spread);
    }
    std::vector<std::vector<Facet>> want(cases.size());
    std::vector<uint32_t> want_max(cases.size());
    pool_size_teams(0);  // every worker, even for a few values
    for (int team = 1; team <= 17; team++) {
        viewer_workers_start(team);
        for (size_t c = 0; c < cases.size(); c++) {
            std::vector<Facet> facets;
            for (float v : cases[c])
                facets.push_back(with_facing(v));
            Model model{facets.data(), (int32_t)facets.size()};
            float max = 42.0f;
            viewer_update_facing(&model, &max);
            if (team == 1) {  // the values as computed, NaN payloads and all
                std::vector<float> values;
                for (const Facet& f : facets)
                    values.push_back(f.normal[2]);
                want[c] = facets;
                want_max[c] = float_bits(literal_maximum(values));
            }
            ASSERT_EQ(float_bits(max), want_max[c]) << "case " << c << ", " << team << " workers";
            ASSERT_EQ(memcmp(facets.data(), want[c].data(), facets.size() * sizeof(Facet)), 0)
                << "case " << c << ", " << team << " workers";

            std::vector<Facet> drawn;
            for (float v : cases[c])
                drawn.push_back(with_facing(v));
            Model drawn_model{drawn.data(), (int32_t)drawn.size()};
            std::vector<double> keys(drawn.size());
            ViewerMotion still = {};
            ViewerDrawn found;
            prime_facing(1);
            gfx_clear();
            viewer_draw_and_move_facets(&drawn_model, 0, 1, 3.0f, &still, keys.data(), &found);
            ASSERT_EQ(found.facing_given, 1) << "case " << c << ", " << team << " workers, drawn";
            ASSERT_EQ(float_bits(found.max_facing), want_max[c]) << "case " << c << ", " << team << " workers, drawn";
            ASSERT_EQ(memcmp(drawn.data(), want[c].data(), drawn.size() * sizeof(Facet)), 0)
                << "case " << c << ", " << team << " workers, drawn";
        }
    }
    pool_size_teams(1);
    viewer_workers_stop();
}

TEST(FacetFacing, NonFiniteVerticesGiveNonFiniteValuesQuietly) {
    std::vector<Facet> facets = {
        facet({INF, 0, 0}, {1, 0, 0}, {0, 1, 0}),
        facet({0, 0, 0}, {1e38f, 0, 0}, {0, 1e38f, 0}),
        facet({NaN, 0, 0}, {1, 0, 0}, {0, 1, 0}),
    };
    Model model{facets.data(), (int32_t)facets.size()};
    float max = 0.0f;
    viewer_update_facing(&model, &max);
    EXPECT_TRUE(isnan(facets[0].normal[2]));  // (1 - inf) * 1 - 0 * (0 - inf)
    EXPECT_EQ(INF, facets[1].normal[2]);
    EXPECT_TRUE(isnan(facets[2].normal[2]));
    EXPECT_TRUE(isnan(max));
    // Each has a point that is not finite or beyond 32 bits: none is drawn,
    // even in white.
    for (Facet& f : facets)
        f.normal[2] = 1.0f;
    EXPECT_EQ(0, lit(draw(facets, 0, 1, 1.0f)));
}

}  // namespace
