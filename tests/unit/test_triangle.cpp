// The triangle fill: pixel contracts on small triangles, the walker's closed
// forms against row-by-row stepping, and the fast fill against the literal
// oracle on many random triangles, small and huge.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "raster/edge_walker.h"
#include "raster/raster.h"
#include "support/pixel_capture.h"
#include "support/triangle_oracle.h"

namespace {

// Not black, and with a top byte, so a store that alters the colour shows.
const Color kInk = 0xA5C3E1F7u;

struct Tri {
    ScreenPoint p[3];
};

std::string points_text(const ScreenPoint* p) {
    std::string s;
    for (int i = 0; i < 3; i++)
        s += "(" + std::to_string(p[i].x) + ", " + std::to_string(p[i].y) + ")";
    return s;
}

bool same_points(const ScreenPoint* a, const ScreenPoint* b) {
    for (int i = 0; i < 3; i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

// Fills a copy of t into a black frame; returns the stored pixels and leaves
// the reordered points in *sorted.
PixelCapture fast_fill(const Tri& t, Tri* sorted) {
    *sorted = t;
    gfx_clear();
    gfx_fill_triangle(sorted->p, kInk);
    return capture_framebuffer();
}

// Fast fill and oracle agree on the stored pixels and on the final order.
::testing::AssertionResult matches_oracle(const Tri& t, bool wide) {
    static PixelCapture got;  // reused: a fresh megabyte per case costs more than the fills
    static OracleResult want;
    Tri fast = t, slow = t;
    gfx_clear();
    gfx_fill_triangle(fast.p, kInk);
    capture_framebuffer_into(&got);
    if (wide)
        triangle_oracle64(slow.p, kInk, &want);
    else
        triangle_oracle32(slow.p, kInk, false, &want);
    std::string diff = capture_diff(got, want.stored);
    if (!diff.empty())
        return ::testing::AssertionFailure() << "triangle " << points_text(t.p) << ": " << diff;
    if (!same_points(fast.p, slow.p))
        return ::testing::AssertionFailure() << "triangle " << points_text(t.p) << " left " << points_text(fast.p)
                                             << ", oracle " << points_text(slow.p);
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Pixel contracts. plotted: every pixel the rules visit, before clipping;
// stored: what the frame holds afterwards; sorted: the array after the call.

struct ContractCase {
    const char* name;
    Tri in;
    const char* plotted;
    const char* stored;
    Tri sorted;
};

const ContractCase kContracts[] = {
    {"worked example: gap on the middle row",
     {{{0, 0}, {10, 1}, {5, 2}}},
     "0: 0-4 | 1: 2-5 8-9 | 2: 4-7",
     "0: 0-4 | 1: 2-5 8-9 | 2: 4-7",
     {{{0, 0}, {10, 1}, {5, 2}}}},
    {"one row plots the first point only", {{{5, 3}, {9, 3}, {1, 3}}}, "3: 5", "3: 5", {{{5, 3}, {9, 3}, {1, 3}}}},
    {"three equal points", {{{7, 7}, {7, 7}, {7, 7}}}, "7: 7", "7: 7", {{{7, 7}, {7, 7}, {7, 7}}}},
    {"vertical",
     {{{3, 0}, {3, 5}, {3, 2}}},
     "0: 3 | 1: 3 | 2: 3 | 3: 3 | 4: 3 | 5: 3",
     "0: 3 | 1: 3 | 2: 3 | 3: 3 | 4: 3 | 5: 3",
     {{{3, 0}, {3, 2}, {3, 5}}}},
    {"collinear",
     {{{4, 4}, {0, 0}, {2, 2}}},
     "0: 0 | 1: 1 | 2: 2 | 3: 3 | 4: 4",
     "0: 0 | 1: 1 | 2: 2 | 3: 3 | 4: 4",
     {{{0, 0}, {2, 2}, {4, 4}}}},
    {"flat bottom",
     {{{3, 0}, {0, 3}, {6, 3}}},
     "0: 3 | 1: 2-4 | 2: 1-5 | 3: 0-6",
     "0: 3 | 1: 2-4 | 2: 1-5 | 3: 0-6",
     {{{3, 0}, {0, 3}, {6, 3}}}},
    {"flat top",
     {{{0, 0}, {6, 0}, {3, 3}}},
     "0: 0 | 1: 1-5 | 2: 2-4 | 3: 3",
     "0: 0 | 1: 1-5 | 2: 2-4 | 3: 3",
     {{{0, 0}, {6, 0}, {3, 3}}}},
    {"flat top, first two swapped",
     {{{6, 0}, {0, 0}, {3, 3}}},
     "0: 6 | 1: 1-5 | 2: 2-4 | 3: 3",
     "0: 6 | 1: 1-5 | 2: 2-4 | 3: 3",
     {{{6, 0}, {0, 0}, {3, 3}}}},
    {"shallow bottom edge leaves its far end",
     {{{0, 0}, {10, 1}, {0, 1}}},
     "0: 0-4 | 1: 0-5",
     "0: 0-4 | 1: 0-5",
     {{{0, 0}, {10, 1}, {0, 1}}}},
    {"middle vertex not drawn",
     {{{0, 0}, {4, 2}, {1, 4}}},
     "0: 0 | 1: 0-2 | 2: 1-3 | 3: 1-3 | 4: 1",
     "0: 0 | 1: 0-2 | 2: 1-3 | 3: 1-3 | 4: 1",
     {{{0, 0}, {4, 2}, {1, 4}}}},
    {"negative coordinates",
     {{{-2, 0}, {2, 0}, {0, 2}}},
     "0: -2 | 1: -1-1 | 2: 0",
     "1: 0-1 | 2: 0",
     {{{-2, 0}, {2, 0}, {0, 2}}}},
    {"clipped at the bottom-right corner",
     {{{598, 447}, {603, 449}, {600, 452}}},
     nullptr,
     "447: 598-599 | 448: 598-599 | 449: 599",
     {{{598, 447}, {603, 449}, {600, 452}}}},
    {"sort is three compare-exchanges, not a stable sort",
     {{{7, 5}, {3, 5}, {1, 0}}},
     nullptr,
     nullptr,
     {{{1, 0}, {3, 5}, {7, 5}}}},
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const ContractCase& c, std::ostream* out) {
    *out << c.name;
}

class TriangleContract : public ::testing::TestWithParam<ContractCase> {};

TEST_P(TriangleContract, FastFillStoresTheRulesPixels) {
    const ContractCase& c = GetParam();
    Tri sorted;
    PixelCapture got = fast_fill(c.in, &sorted);
    if (c.stored) {
        EXPECT_EQ(capture_rows(got), c.stored);
    }
    EXPECT_TRUE(same_points(sorted.p, c.sorted.p)) << "left " << points_text(sorted.p);
    OracleResult want;
    Tri slow = c.in;
    triangle_oracle32(slow.p, kInk, true, &want);
    EXPECT_EQ(capture_diff(got, want.stored), "");
}

TEST_P(TriangleContract, OraclePlotsTheRulesPixels) {
    const ContractCase& c = GetParam();
    Tri slow = c.in;
    OracleResult r;
    triangle_oracle32(slow.p, kInk, true, &r);
    if (c.plotted) {
        EXPECT_EQ(pixel_rows(r.plotted), c.plotted);
    }
    if (c.stored) {
        EXPECT_EQ(capture_rows(r.stored), c.stored);
    }
    EXPECT_TRUE(same_points(slow.p, c.sorted.p)) << "left " << points_text(slow.p);
}

INSTANTIATE_TEST_SUITE_P(Cases, TriangleContract, ::testing::ValuesIn(kContracts),
                         [](const ::testing::TestParamInfo<ContractCase>& info) {
                             std::string n;
                             for (const char* s = info.param.name; *s; s++)
                                 n += isalnum((unsigned char)*s) ? *s : '_';
                             return n;
                         });

// The corner case stores five pixels although the rules walk past the frame.
TEST(TriangleContractDetail, CornerCaseWalksBeyondTheFrame) {
    Tri t = {{{598, 447}, {603, 449}, {600, 452}}};
    OracleResult r;
    triangle_oracle32(t.p, kInk, true, &r);
    EXPECT_EQ(r.ymax, 452);
    EXPECT_EQ(r.xmax, 602);
    EXPECT_EQ(capture_count(r.stored), 5);
}

// A stored pixel replaces whatever was there, and nothing else changes.
TEST(TriangleContractDetail, OverwritesWithoutTouchingTheRest) {
    gfx_clear();
    for (int32_t y = 0; y < 6; y++)
        for (int32_t x = 0; x < 12; x++)
            gfx_plot(x, y, 0x00123456u);
    Tri t = {{{0, 0}, {10, 1}, {5, 2}}};
    gfx_fill_triangle(t.p, kInk);
    PixelCapture got = capture_framebuffer();
    EXPECT_EQ(capture_at(got, 3, 0), kInk);
    EXPECT_EQ(capture_at(got, 6, 1), 0x00123456u);   // the gap on the middle row
    EXPECT_EQ(capture_at(got, 10, 1), 0x00123456u);  // the middle vertex
    EXPECT_EQ(capture_at(got, 0, 3), 0x00123456u);
    EXPECT_EQ(capture_at(got, 12, 0), 0u);
}

// ---------------------------------------------------------------------------
// The walker's closed forms. edge_walker_setup_below(j) must equal j row
// steps. Checked exhaustively on small edges, and on huge ones by induction:
// setup_below(0) is the plain set-up, and setup_below(j + 1) equals one step
// from setup_below(j) at sampled j of every magnitude, near both ends too.

bool same_walker(const EdgeWalker& a, const EdgeWalker& b) {
    return a.x == b.x && a.y == b.y && a.dx == b.dx && a.dy == b.dy && a.step == b.step && a.err == b.err;
}

std::string walker_text(const EdgeWalker& w) {
    return "x " + std::to_string(w.x) + " y " + std::to_string(w.y) + " err " + std::to_string(w.err);
}

TEST(EdgeWalkerJump, EqualsRowStepsOnEverySmallEdge) {
    for (int32_t dy = 1; dy <= 40; dy++)
        for (int32_t run = -90; run <= 90; run++) {
            EdgeWalker stepped;
            edge_walker_setup(&stepped, 1000, -20, 1000 + run, -20 + dy);
            for (int32_t j = 0; j <= dy; j++) {
                EdgeWalker jumped;
                edge_walker_setup_below(&jumped, 1000, -20, 1000 + run, -20 + dy, j);
                ASSERT_TRUE(same_walker(jumped, stepped))
                    << "run " << run << " dy " << dy << " j " << j << ": jumped " << walker_text(jumped) << ", stepped "
                    << walker_text(stepped);
                if (j < dy)
                    edge_walker_step(&stepped, kInk);  // plots off the frame
            }
        }
}

// Edges between random 32-bit points, up to the full range of both axes.
struct HugeEdge {
    int32_t xs, ys, xe, ye;
};

HugeEdge random_huge_edge(std::mt19937_64& rng, int kind) {
    std::uniform_int_distribution<int64_t> any(INT32_MIN, INT32_MAX);
    HugeEdge e;
    do {
        e.xs = (int32_t)any(rng);
        e.ys = (int32_t)any(rng);
        e.xe = (int32_t)any(rng);
        e.ye = (int32_t)any(rng);
        if (kind == 1) {  // the extreme corners
            e.xs = rng() & 1 ? INT32_MIN : INT32_MAX;
            e.xe = e.xs == INT32_MIN ? INT32_MAX : INT32_MIN;
            e.ys = INT32_MIN + (int32_t)(rng() % 3);
            e.ye = INT32_MAX - (int32_t)(rng() % 3);
        } else if (kind == 2) {  // nearly 45 degrees, both ways
            int64_t d = (int64_t)(rng() % 0xFFFFFFF0u) + 1;
            e.ys = INT32_MIN + (int32_t)(rng() % 8);
            e.ye = (int32_t)((int64_t)e.ys + d);
            int64_t run = d + (int64_t)(rng() % 5) - 2;
            if (run > (int64_t)INT32_MAX - INT32_MIN)
                run = (int64_t)INT32_MAX - INT32_MIN;
            e.xs = INT32_MIN;
            e.xe = (int32_t)((int64_t)e.xs + run);
            if (rng() & 1) {
                e.xs = INT32_MAX;
                e.xe = (int32_t)((int64_t)e.xs - run);
            }
        }
        if (e.ys > e.ye) {
            int32_t t = e.ys;
            e.ys = e.ye;
            e.ye = t;
        }
    } while (e.ye == e.ys);
    return e;
}

TEST(EdgeWalkerJump, OneStepFromAnyRowLeadsToTheNextOnHugeEdges) {
    std::mt19937_64 rng(20240603);
    for (int n = 0; n < 6000; n++) {
        HugeEdge e = random_huge_edge(rng, n % 3);
        int64_t dy = (int64_t)e.ye - e.ys;
        int64_t picks[6] = {0,
                            1,
                            dy - 1,
                            dy / 2,
                            (int64_t)(rng() % (uint64_t)dy),
                            (int64_t)(rng() % (uint64_t)(dy < 1000 ? dy : 1000))};
        for (int64_t j : picks) {
            if (j < 0 || j >= dy)
                continue;
            EdgeWalker a, b;
            edge_walker_setup_below(&a, e.xs, e.ys, e.xe, e.ye, j);
            edge_walker_setup_below(&b, e.xs, e.ys, e.xe, e.ye, j + 1);
            // The literal step walks the run pixel by pixel: only where it is short.
            if (a.dx / a.dy < 4096)
                edge_walker_step(&a, kInk);
            else
                edge_walker_step_spanned(&a, kInk);
            ASSERT_TRUE(same_walker(a, b))
                << "edge (" << e.xs << ", " << e.ys << ") -> (" << e.xe << ", " << e.ye << ") j " << j << ": stepped "
                << walker_text(a) << ", jumped " << walker_text(b);
        }
    }
}

// The closed forms evaluated directly in 128 bits, where the compiler has
// them: column and error j rows down, with the error from its own derivation
// (each move of x adds 2dy on an x-major edge and subtracts 2dy on a y-major
// one, each row adds 2dx or subtracts 2dx), not from a division's remainder.
TEST(EdgeWalkerJump, MatchesTheClosedFormsInWideArithmetic) {
#ifdef __SIZEOF_INT128__
    typedef __int128 Wide;
    std::mt19937_64 rng(4321);
    for (int n = 0; n < 20000; n++) {
        HugeEdge e = random_huge_edge(rng, n % 3);
        Wide dy = (Wide)e.ye - e.ys, run = (Wide)e.xe - e.xs;
        Wide dx = run < 0 ? -run : run, step = run < 0 ? -1 : 1;
        Wide j = 1 + (Wide)(rng() % (uint64_t)dy);
        Wide moved, err;
        if (dx > dy) {
            moved = ((2 * j - 1) * dx + 2 * dy - 1) / (2 * dy);
            err = 2 * dy - dx + 2 * moved * dy - 2 * j * dx;
        } else {
            moved = (2 * j * dx + dy) / (2 * dy);
            err = 2 * dx - dy + 2 * j * dx - 2 * moved * dy;
        }
        EdgeWalker w;
        edge_walker_setup_below(&w, e.xs, e.ys, e.xe, e.ye, (int64_t)j);
        ASSERT_EQ(w.x, (int64_t)(e.xs + step * moved)) << "j " << (int64_t)j;
        ASSERT_EQ(w.err, (int64_t)err) << "j " << (int64_t)j;
        ASSERT_EQ(w.y, (int64_t)(e.ys + j));
    }
#else
    GTEST_SKIP() << "no 128-bit integers on this compiler; the muldiv test covers the helper";
#endif
}

// A thousand literal steps from a deep row land where the jump does.
TEST(EdgeWalkerJump, LongRunsOfStepsFromDeepRowsAgree) {
    std::mt19937_64 rng(77);
    for (int n = 0; n < 300; n++) {
        HugeEdge e = random_huge_edge(rng, n % 3);
        int64_t dy = (int64_t)e.ye - e.ys;
        if (dy < 2000)
            continue;
        int64_t j = (int64_t)(rng() % (uint64_t)(dy - 1000));
        EdgeWalker a, b;
        edge_walker_setup_below(&a, e.xs, e.ys, e.xe, e.ye, j);
        edge_walker_setup_below(&b, e.xs, e.ys, e.xe, e.ye, j + 1000);
        for (int k = 0; k < 1000; k++)
            edge_walker_step_spanned(&a, kInk);
        ASSERT_TRUE(same_walker(a, b)) << "j " << j << ": " << walker_text(a) << " vs " << walker_text(b);
    }
}

// The spanned step changes the state as the literal one does, row by row. An
// x-major walk stores the same pixels, clipped; a y-major one stores nothing,
// its arrival pixels being left to the caller's spans.
TEST(EdgeWalkerStep, SpannedStepStoresTheLiteralRunsClipped) {
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int32_t> coord(-700, 1300);
    for (int n = 0; n < 400; n++) {
        int32_t xs = coord(rng), ys = coord(rng) % 500, xe = coord(rng);
        int32_t ye = ys + 1 + (int32_t)(rng() % (n % 2 ? 8 : 300));
        EdgeWalker literal, spanned;
        edge_walker_setup(&literal, xs, ys, xe, ye);
        edge_walker_setup(&spanned, xs, ys, xe, ye);
        bool x_major = edge_walker_x_major(&literal);
        gfx_clear();
        for (int32_t row = ys; row < ye; row++)
            edge_walker_step(&literal, kInk);
        PixelCapture want = x_major ? capture_framebuffer() : capture_blank();
        gfx_clear();
        for (int32_t row = ys; row < ye; row++) {
            edge_walker_step_spanned(&spanned, kInk);
            EdgeWalker check;
            edge_walker_setup_below(&check, xs, ys, xe, ye, row + 1 - ys);
            ASSERT_TRUE(same_walker(check, spanned)) << xs << "," << ys << " -> " << xe << "," << ye;
        }
        ASSERT_TRUE(same_walker(literal, spanned)) << xs << "," << ys << " -> " << xe << "," << ye;
        ASSERT_EQ(capture_diff(capture_framebuffer(), want), "") << xs << "," << ys << " -> " << xe << "," << ye;
    }
}

// The multiply-divide against an independent 128-bit check: q * d + r must
// rebuild a * b + c with r < d. Written with 16-bit limbs, on purpose unlike
// the helper's 32-bit halves.
void mul_add_16(uint64_t a, uint64_t b, uint64_t c, uint32_t out[8]) {
    uint32_t al[4], bl[4];
    for (int i = 0; i < 4; i++) {
        al[i] = (uint32_t)(a >> (16 * i)) & 0xFFFF;
        bl[i] = (uint32_t)(b >> (16 * i)) & 0xFFFF;
    }
    uint64_t acc[9] = {0};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++)
            acc[i + k] += (uint64_t)al[i] * bl[k];
    for (int i = 0; i < 4; i++)
        acc[i] += (c >> (16 * i)) & 0xFFFF;
    for (int i = 0; i < 8; i++) {
        out[i] = (uint32_t)(acc[i] & 0xFFFF);
        acc[i + 1] += acc[i] >> 16;
    }
}

TEST(EdgeWalkerMuldiv, RebuildsTheProduct) {
    std::mt19937_64 rng(99);
    for (int n = 0; n < 200000; n++) {
        // Operands of every width from 0 to 64 bits.
        int bits_a = (int)(rng() % 65), bits_b = (int)(rng() % 65);
        uint64_t a = bits_a == 0 ? 0 : rng() >> (64 - bits_a);
        uint64_t b = bits_b == 0 ? 0 : rng() >> (64 - bits_b);
        uint64_t c = rng() >> (rng() % 64);
        uint64_t d = (rng() >> (rng() % 64)) | 1;
        uint32_t prod[8], back[8];
        mul_add_16(a, b, c, prod);
        // The quotient must fit: the high 64 bits of a * b + c below d.
        uint64_t high = 0;
        for (int i = 7; i >= 4; i--)
            high = (high << 16) | prod[i];
        if (high >= d)
            continue;
        uint64_t rem = 0;
        uint64_t q = edge_walker_muldiv(a, b, c, d, &rem);
        ASSERT_LT(rem, d);
        mul_add_16(q, d, rem, back);
        for (int i = 0; i < 8; i++)
            ASSERT_EQ(back[i], prod[i]) << a << " * " << b << " + " << c << " / " << d;
    }
}

// ---------------------------------------------------------------------------
// The fast fill against the 32-bit oracle on a large table of random
// triangles, each kind aimed at one way of going wrong.

enum Kind {
    kSmall,       // a few pixels, anywhere on and around the frame
    kMedium,      // tens of pixels, straddling the edges
    kThin,        // two points close together, the third far away
    kDegenerate,  // collinear, repeated points, one row, one column
    kFlat,        // flat top or flat bottom
    kShallow,     // wide and only a few rows high: long x-major runs
    kLarge,       // partly on screen, thousands of pixels beyond it
    kOffScreen,   // wholly off one side of the frame
    kInside,      // wholly inside the frame, up to tens of pixels, touching its borders
    kKinds
};

Tri random_triangle(std::mt19937_64& rng, Kind kind) {
    auto in = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    Tri t;
    switch (kind) {
    case kSmall: {
        int32_t cx = in(-8, 607), cy = in(-8, 457);
        for (auto& p : t.p)
            p = {cx + in(-3, 3), cy + in(-3, 3)};
        break;
    }
    case kMedium: {
        int32_t cx = in(-60, 660), cy = in(-60, 510);
        for (auto& p : t.p)
            p = {cx + in(-60, 60), cy + in(-60, 60)};
        break;
    }
    case kThin: {
        t.p[0] = {in(-200, 800), in(-200, 650)};
        t.p[1] = {t.p[0].x + in(-2, 2), t.p[0].y + in(-2, 2)};
        t.p[2] = {t.p[0].x + in(-700, 700), t.p[0].y + in(-700, 700)};
        break;
    }
    case kDegenerate: {
        ScreenPoint a = {in(-100, 700), in(-100, 550)};
        int32_t dx = in(-40, 40), dy = in(-40, 40);
        switch (in(0, 3)) {
        case 0:
            t.p[0] = a;
            t.p[1] = {a.x + dx, a.y + dy};
            t.p[2] = {a.x + 2 * dx, a.y + 2 * dy};
            break;
        case 1:
            t.p[0] = a;
            t.p[1] = a;
            t.p[2] = {a.x + 9 * dx, a.y + 9 * dy};
            break;
        case 2:
            t.p[0] = a;
            t.p[1] = {a.x + 9 * dx, a.y};
            t.p[2] = {a.x - 5 * dy, a.y};
            break;
        default:
            t.p[0] = a;
            t.p[1] = {a.x, a.y + 9 * dy};
            t.p[2] = {a.x, a.y - 5 * dx};
            break;
        }
        break;
    }
    case kFlat: {
        int32_t y0 = in(-150, 600), y1 = y0 + in(-300, 300);
        t.p[0] = {in(-300, 900), y0};
        t.p[1] = {in(-300, 900), y0};
        t.p[2] = {in(-300, 900), y1};
        break;
    }
    case kShallow: {
        int32_t y = in(-20, 470);
        t.p[0] = {in(-3000, 3600), y};
        t.p[1] = {in(-3000, 3600), y + in(-4, 4)};
        t.p[2] = {in(-3000, 3600), y + in(-4, 4)};
        break;
    }
    case kLarge:
        for (auto& p : t.p)
            p = {in(-3000, 3600), in(-3000, 3450)};
        break;
    case kInside: {
        // Clamped to the frame, so points on its first and last rows and
        // columns come up often.
        int32_t cx = in(-10, 609), cy = in(-10, 459), r = in(0, 1) ? 3 : 40;
        for (auto& p : t.p)
            p = {std::min(std::max(cx + in(-r, r), 0), FRAME_WIDTH - 1),
                 std::min(std::max(cy + in(-r, r), 0), FRAME_HEIGHT - 1)};
        break;
    }
    default: {
        // Beyond one side by up to a few thousand pixels, up to 1000 across.
        int32_t side = in(0, 3), x0 = in(-3000, 3600), y0 = in(-3000, 3450);
        for (auto& p : t.p) {
            p = {x0 + in(-500, 500), y0 + in(-500, 500)};
            if (side == 0)
                p.x = in(-3000, -1);
            if (side == 1)
                p.x = in(600, 3600);
            if (side == 2)
                p.y = in(-3000, -1);
            if (side == 3)
                p.y = in(450, 3450);
        }
        break;
    }
    }
    for (int i = 0; i < 3; i++)  // shuffled vertex order for the sort
        std::swap(t.p[i], t.p[in(i, 2)]);
    return t;
}

TEST(TriangleOracle32, RandomTrianglesOfEveryKind) {
    std::mt19937_64 rng(1729);
    const int counts[kKinds] = {6000, 2000, 1000, 1500, 1000, 800, 60, 300, 6000};
    for (int k = 0; k < kKinds; k++)
        for (int n = 0; n < counts[k]; n++) {
            Tri t = random_triangle(rng, (Kind)k);
            SCOPED_TRACE("kind " + std::to_string(k) + " case " + std::to_string(n));
            ASSERT_TRUE(matches_oracle(t, false));
        }
}

// Every pixel the rules plot lies in the bounding box of the three points: the
// fill's early exit for triangles beside the frame relies on it.
TEST(TriangleOracle32, PlotsStayInsideTheBoundingBox) {
    std::mt19937_64 rng(31);
    for (int n = 0; n < 3000; n++) {
        Tri t = random_triangle(rng, (Kind)(n % kLarge));
        Tri s = t;
        OracleResult r;
        triangle_oracle32(s.p, kInk, false, &r);
        int32_t xmin = t.p[0].x, xmax = xmin, ymin = t.p[0].y, ymax = ymin;
        for (const auto& p : t.p) {
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y);
            ymax = std::max(ymax, p.y);
        }
        ASSERT_GE(r.xmin, xmin) << points_text(t.p);
        ASSERT_LE(r.xmax, xmax) << points_text(t.p);
        ASSERT_GE(r.ymin, ymin) << points_text(t.p);
        ASSERT_LE(r.ymax, ymax) << points_text(t.p);
    }
}

// The rows just above and below the frame: triangles that start or end right
// there, so that the first pass arrives on row 0 (span only) or the last one
// on row 450 (runs on row 449 only).
TEST(TriangleOracle32, PassesAtTheTopAndBottomBorders) {
    const int32_t ys[] = {-3, -2, -1, 0, 1, 447, 448, 449, 450, 451};
    std::mt19937_64 rng(8);
    auto col = [&]() { return (int32_t)(rng() % 1400) - 400; };
    for (int32_t y0 : ys)
        for (int n = 0; n < 200; n++) {
            int32_t a = (int32_t)(rng() % 5), b = (int32_t)(rng() % 9);
            Tri starts = {{{col(), y0}, {col(), y0 + a}, {col(), y0 + b}}};
            Tri ends = {{{col(), y0}, {col(), y0 - a}, {col(), y0 - b}}};
            ASSERT_TRUE(matches_oracle(starts, false));
            ASSERT_TRUE(matches_oracle(ends, false));
        }
}

// Every shape up to 9 x 9 pixels, one past the largest the fill keeps in its
// table, each in one of the frame's corners or inside it. The shapes are the
// sorted ones (the compare-exchanges reorder the rest onto them), with the
// least column at the left of the box; ties in rows keep the given order.
TEST(TriangleOracle32, EveryShapeUpToNineByNine) {
    const int32_t side = 9;
    int n = 0;
    for (int32_t y2 = 0; y2 < side; y2++)
        for (int32_t y1 = 0; y1 <= y2; y1++)
            for (int32_t x0 = 0; x0 < side; x0++)
                for (int32_t x1 = 0; x1 < side; x1++)
                    for (int32_t x2 = 0; x2 < side; x2++) {
                        if (x0 && x1 && x2)
                            continue;
                        int32_t width = std::max(x0, std::max(x1, x2));
                        int32_t right = FRAME_WIDTH - 1 - width, bottom = FRAME_HEIGHT - 1 - y2;
                        const ScreenPoint at[] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}, {301, 203}};
                        ScreenPoint o = at[n++ % 5];
                        Tri t = {{{o.x + x0, o.y}, {o.x + x1, o.y + y1}, {o.x + x2, o.y + y2}}};
                        ASSERT_TRUE(matches_oracle(t, false));
                    }
}

// ---------------------------------------------------------------------------
// Bands of rows. Filled band by band, each band in a colour of its own, a
// triangle must leave the whole fill's pixels, each in the colour of its row's
// band: a band that stores off its rows leaves a pixel the whole fill has not,
// or the wrong colour on a pixel that it has. Filled in both orders, so that
// no stray store is hidden under a later band's right one.

// Random cuts of the frame's rows into bands: sometimes one row each at the
// borders, sometimes one band, usually a few to a few dozen.
std::vector<int32_t> random_bands(std::mt19937_64& rng) {
    std::vector<int32_t> first = {0};
    int32_t bands = (int32_t)(rng() % 5 == 0 ? rng() % 3 + 1 : rng() % 40 + 2);
    for (int32_t b = 1; b < bands; b++)
        first.push_back((int32_t)(rng() % FRAME_HEIGHT));
    if (rng() % 4 == 0)  // one-row bands at the top and bottom
        first.insert(first.end(), {1, 2, FRAME_HEIGHT - 2, FRAME_HEIGHT - 1});
    std::sort(first.begin(), first.end());
    first.erase(std::unique(first.begin(), first.end()), first.end());
    first.push_back(FRAME_HEIGHT);
    return first;
}

::testing::AssertionResult bands_make_the_whole_fill(const Tri& t, const std::vector<int32_t>& first) {
    static PixelCapture whole, banded, want;
    Tri sorted = t;
    gfx_clear();
    gfx_fill_triangle(sorted.p, kInk);
    capture_framebuffer_into(&whole);
    want = whole;
    int32_t bands = (int32_t)first.size() - 1;
    for (int32_t b = 0; b < bands; b++)
        for (int32_t y = first[b]; y < first[b + 1]; y++)
            for (int32_t x = 0; x < FRAME_WIDTH; x++)
                if (want.pixels[(size_t)y * FRAME_WIDTH + x])
                    want.pixels[(size_t)y * FRAME_WIDTH + x] = kInk ^ (Color)b;
    for (int backwards = 0; backwards < 2; backwards++) {
        gfx_clear();
        for (int32_t i = 0; i < bands; i++) {
            int32_t b = backwards ? bands - 1 - i : i;
            Tri kept = t;
            gfx_fill_triangle_rows(kept.p, kInk ^ (Color)b, first[b], first[b + 1] - 1);
            if (!same_points(kept.p, t.p))
                return ::testing::AssertionFailure() << "triangle " << points_text(t.p) << " moved its points";
        }
        capture_framebuffer_into(&banded);
        std::string diff = capture_diff(banded, want);
        if (!diff.empty()) {
            std::string cuts;
            for (int32_t f : first)
                cuts += " " + std::to_string(f);
            return ::testing::AssertionFailure() << "triangle " << points_text(t.p) << ", bands from rows" << cuts
                                                 << (backwards ? ", last band first: " : ": ") << diff;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(TriangleBands, BandsFilledApartMakeTheWholeFill) {
    std::mt19937_64 rng(450);
    const int counts[kKinds] = {1500, 800, 400, 400, 400, 300, 40, 100, 1500};
    for (int k = 0; k < kKinds; k++)
        for (int n = 0; n < counts[k]; n++) {
            Tri t = random_triangle(rng, (Kind)k);
            SCOPED_TRACE("kind " + std::to_string(k) + " case " + std::to_string(n));
            ASSERT_TRUE(bands_make_the_whole_fill(t, random_bands(rng)));
        }
}

// A triangle that crosses a band edge at each kind of row: its top row (no
// span), its middle vertex's row (the restart), its bottom row (no next pass),
// and one row from each. Each row of the triangle starts a band in turn.
TEST(TriangleBands, EveryRowOfATriangleAsABandEdge) {
    const Tri cases[] = {
        {{{0, 0}, {10, 1}, {5, 2}}},             // the worked example: x-major runs on every row
        {{{100, 40}, {160, 47}, {90, 60}}},      // shallow short edges, a long steep one
        {{{300, 10}, {200, 10}, {250, 30}}},     // flat top
        {{{20, 100}, {500, 103}, {21, 140}}},    // long runs leaving the middle row
        {{{-40, 430}, {640, 440}, {300, 470}}},  // through the bottom of the clip
        {{{5, -30}, {590, -10}, {300, 20}}},     // through the top of the clip
    };
    for (const Tri& t : cases) {
        int32_t top = std::max(0, std::min({t.p[0].y, t.p[1].y, t.p[2].y}));
        int32_t bottom = std::min(FRAME_HEIGHT - 1, std::max({t.p[0].y, t.p[1].y, t.p[2].y}));
        for (int32_t edge = top; edge <= bottom + 1; edge++) {
            std::vector<int32_t> first = {0};
            for (int32_t row : {edge - 1, edge, edge + 1})
                if (row > first.back() && row < FRAME_HEIGHT)
                    first.push_back(row);
            first.push_back(FRAME_HEIGHT);
            ASSERT_TRUE(bands_make_the_whole_fill(t, first)) << "edge at row " << edge;
        }
    }
}

// Bands reaching past the clip are cut to it: nothing stored off the frame.
TEST(TriangleBands, BandBeyondTheClipStoresOnlyTheClip) {
    std::mt19937_64 rng(9);
    for (int n = 0; n < 300; n++) {
        Tri t = random_triangle(rng, n % 2 ? kMedium : kLarge);
        ASSERT_TRUE(bands_make_the_whole_fill(t, {0, FRAME_HEIGHT})) << points_text(t.p);
        Tri whole = t, banded = t;
        gfx_clear();
        gfx_fill_triangle(whole.p, kInk);
        PixelCapture want = capture_framebuffer();
        gfx_clear();
        gfx_fill_triangle_rows(banded.p, kInk, INT32_MIN, INT32_MAX);
        ASSERT_EQ(capture_diff(capture_framebuffer(), want), "") << points_text(t.p);
    }
}

// ---------------------------------------------------------------------------
// Large coordinates. The 32-bit oracle is exact only for differences below
// 2^30, so these use the 64-bit oracle: literal row by row from p0, every run
// walked, spans clipped to the frame and nothing after row 450 (which cannot
// store). Its cost is the rows down to the frame plus the runs' lengths, so
// the cases keep those to some millions; the vertices themselves range over
// the whole 32-bit plane. Rows deeper than the oracle can reach are covered by
// the induction on the walker's jump above, since each visible row of the fast
// fill is one literal step from the row before.

TEST(TriangleOracle64, CoordinatesAroundAMillion) {
    std::mt19937_64 rng(1000000);
    std::uniform_int_distribution<int32_t> c(-1000000, 1000000);
    for (int n = 0; n < 40; n++) {
        Tri t = {{{c(rng), c(rng)}, {c(rng), c(rng)}, {c(rng), c(rng)}}};
        if (n % 2 == 0)  // one vertex on screen so that the frame is covered
            t.p[n % 3] = {(int32_t)(rng() % 600), (int32_t)(rng() % 450)};
        SCOPED_TRACE(points_text(t.p));
        ASSERT_TRUE(matches_oracle(t, true));
    }
}

// The top vertex at most a few million rows above the frame, the others out to
// the 32-bit limits, with every edge at most a few columns per row so the
// runs stay short; spreads of 2^31 and more, beyond the 32-bit arithmetic.
TEST(TriangleOracle64, SpreadsBeyondThirtyTwoBitArithmetic) {
    std::mt19937_64 rng(1u << 30);
    auto in = [&](int64_t lo, int64_t hi) { return (int32_t)std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    for (int n = 0; n < 24; n++) {
        Tri t;
        t.p[0] = {in(-2000, 2600), in(-3000000, 449)};
        t.p[1] = {in(INT32_MIN, INT32_MAX), in((int64_t)1 << 30, INT32_MAX)};
        t.p[2] = {in(INT32_MIN, INT32_MAX), in((int64_t)1 << 30, INT32_MAX)};
        if (n % 4 == 1)
            t.p[1] = {n % 8 == 1 ? INT32_MIN : INT32_MAX, INT32_MAX};
        if (n % 4 == 2)  // the middle vertex close to the frame: a restart on screen
            t.p[1] = {in(-1000000, 1000000), in(-200, 700)};
        if (n % 4 == 3)  // the second vertex above the frame
            t.p[1] = {in(-3000000, 3000000), in(t.p[0].y, 0)};
        SCOPED_TRACE(points_text(t.p));
        ASSERT_TRUE(matches_oracle(t, true));
    }
}

// Triangles that cannot store a pixel must cost nothing, however large.
// Stores nothing at all: ctest's time limit catches a fill that walks them.
TEST(TriangleHuge, WhollyOffScreenAtTheLimitsStoresNothing) {
    const Tri cases[] = {
        {{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MIN, -1}}},
        {{{INT32_MIN, 450}, {INT32_MAX, 451}, {0, INT32_MAX}}},
        {{{600, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MAX, 0}}},
        {{{-1, INT32_MIN}, {INT32_MIN, INT32_MAX}, {INT32_MIN, 5}}},
        {{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN + 1}, {INT32_MAX, -1}}},
    };
    for (const Tri& t : cases) {
        Tri s;
        PixelCapture got = fast_fill(t, &s);
        EXPECT_EQ(capture_count(got), 0) << points_text(t.p);
    }
}

// The whole 32-bit plane in one triangle: the frame lies some 2^31 rows down
// every edge. The fill must finish at once and cover the frame wherever the
// spans of both walkers straddle it; the exact rows come from the closed
// forms, checked by induction above. Here the spans' ends are checked
// against a walker jumped independently for each row.
TEST(TriangleHuge, CoveringThePlaneFillsRowsBetweenJumpedWalkers) {
    Tri t = {{{-5, INT32_MIN}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX - 1}}};
    Tri s;
    PixelCapture got = fast_fill(t, &s);
    for (int32_t y = 0; y < FRAME_HEIGHT; y++) {
        EdgeWalker l, r;
        int64_t j = (int64_t)y - INT32_MIN;
        edge_walker_setup_below(&l, s.p[0].x, s.p[0].y, s.p[2].x, s.p[2].y, j);
        edge_walker_setup_below(&r, s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y, j);
        int64_t lo = std::min(l.x, r.x), hi = std::max(l.x, r.x);
        for (int32_t x = 0; x < FRAME_WIDTH; x++) {
            bool in_span = x >= lo && x <= hi;
            ASSERT_EQ(capture_at(got, x, y) == kInk, in_span) << x << ", " << y;
        }
    }
}

}  // namespace
