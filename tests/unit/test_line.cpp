// Lines and polylines: the plot order of the step rule (literal oracle),
// the stored pixels and results of the fast primitives against that oracle,
// and lines far longer than the screen against the closed form.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster/raster.h"
#include "support/line_oracle.h"
#include "support/plot_log.h"

namespace {

// Checks line and polyline drawing by comparing three sources: hand-written plot lists, oracles
// that compute the expected pixels, and what the gfx calls leave in the frame. Tables first tie
// the stepping oracle to literal plots, random lines then compare the drawing calls with that
// oracle, and a closed-form oracle, itself checked against the stepping one, covers lines too long
// to walk. The drawing calls share one global frame, so each comparison clears it, draws once and
// then reads the stored pixels back.
const Color INK = 0xFF12AB34;  // top byte set: stored unchanged

PlotLog shifted(const PlotLog& log, int32_t dx, int32_t dy) {
    PlotLog out;
    for (const ScreenPoint& p : log)
        out.push_back(ScreenPoint{p.x + dx, p.y + dy});
    return out;
}

// Clearing first matters because the frame outlives the call: pixels of an earlier line would
// otherwise be read back as part of this one.
PlotLog fast_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* result) {
    gfx_clear();
    *result = gfx_line(x0, y0, x1, y1, INK);
    return plot_log_stored();
}

struct LineCase {
    const char* name;
    int32_t x0, y0, x1, y1;
    // The number of steps, which is the larger of the x and y distances: (0, 0) to (2, 5) gives 5.
    // The end point is not among the plots, so the list has exactly this many entries.
    int32_t result;
    const char* plots;  // in order, before clipping
};

// The minor coordinate goes to the nearest pixel, and a tie goes towards the end point. From (0,
// 0) to (4, 2) the exact y at x = 1 is 0.5 and becomes 1; from (4, 2) back to (0, 0) the same tie
// becomes 0. The two directions therefore cover different pixels.
const LineCase LINE_CASES[] = {
    {"zero length", 5, 5, 5, 5, 0, ""},
    {"horizontal", 0, 0, 3, 0, 3, "(0, 0) (1, 0) (2, 0)"},
    {"horizontal reversed", 3, 0, 0, 0, 3, "(3, 0) (2, 0) (1, 0)"},
    {"vertical upwards", 0, 0, 0, -3, 3, "(0, 0) (0, -1) (0, -2)"},
    {"45 degrees down", 0, 0, 3, 3, 3, "(0, 0) (1, 1) (2, 2)"},
    {"45 degrees up", 0, 0, 3, -3, 3, "(0, 0) (1, -1) (2, -2)"},
    {"diagonal first", 0, 0, 4, 2, 4, "(0, 0) (1, 1) (2, 1) (3, 2)"},
    {"straight first", 0, 0, 5, 2, 5, "(0, 0) (1, 0) (2, 1) (3, 1) (4, 2)"},
    {"short", 0, 0, 3, 1, 3, "(0, 0) (1, 0) (2, 1)"},
    {"y-major", 0, 0, 2, 5, 5, "(0, 0) (0, 1) (1, 2) (1, 3) (2, 4)"},
    {"direction matters", 4, 2, 0, 0, 4, "(4, 2) (3, 1) (2, 1) (1, 0)"},
    {"left and up, y-major", 0, 0, -2, -5, 5, "(0, 0) (0, -1) (-1, -2) (-1, -3) (-2, -4)"},
    {"steep 45 tie is y-major", 0, 0, -3, 3, 3, "(0, 0) (-1, 1) (-2, 2)"},
};

TEST(LineRules, PlotOrderResultAndStoredPixels) {
    for (const LineCase& c : LINE_CASES) {
        SCOPED_TRACE(c.name);
        PlotLog log;
        EXPECT_EQ(oracle_line(c.x0, c.y0, c.x1, c.y1, &log), c.result);
        EXPECT_EQ(plot_log_text(log), c.plots);

        int32_t result = -7;
        PlotLog stored = fast_line(c.x0, c.y0, c.x1, c.y1, &result);
        EXPECT_EQ(result, c.result);
        // Near the origin, pixels with negative coordinates are lost: "vertical upwards" keeps
        // only (0, 0) of its three plots, while its result stays 3.
        EXPECT_EQ(plot_log_text(stored), plot_log_text(plot_log_clipped(log)));

        // Moved into the frame, every plotted pixel is stored.
        stored = fast_line(c.x0 + 100, c.y0 + 100, c.x1 + 100, c.y1 + 100, &result);
        // The table's coordinates lie between -5 and 5, so adding 100 keeps them inside the 600 by
        // 450 frame and the oracle's log needs no clipping here.
        EXPECT_EQ(plot_log_rows(stored), plot_log_rows(shifted(log, 100, 100)));
        EXPECT_TRUE(plot_log_only_color(INK));
    }
}

TEST(LineRules, ClippedPixelsStillCount) {
    int32_t result = 0;
    // Twenty steps cover x from -10 to 9. Ten of them fall left of the frame, yet the result
    // counts them all.
    PlotLog stored = fast_line(-10, 0, 10, 0, &result);
    EXPECT_EQ(result, 20);
    EXPECT_EQ(plot_log_rows(stored), "0: 0-9");
}

TEST(LineRules, EndPointNeverPlottedStartAlways) {
    // Lines ending on the frame's corners: the corner pixel stays black.
    int32_t result = 0;
    EXPECT_EQ(plot_log_rows(fast_line(595, 449, 599, 449, &result)), "449: 595-598");
    PlotLog column = fast_line(599, 0, 599, 449, &result);
    // Fatal on a mismatch, because front() and back() below are undefined on an empty log.
    ASSERT_EQ(column.size(), 449u);
    EXPECT_EQ(column.front().y, 0);
    EXPECT_EQ(column.back().y, 448);
    EXPECT_EQ(gfx_pixels()[449 * 600 + 599], 0u);
}

struct PolylineCase {
    const char* name;
    std::vector<ScreenPoint> points;
    // One less than the number of points, not a pixel count: "corner" plots five pixels and
    // returns 2. A repeated point still counts here although its zero-length segment plots
    // nothing.
    int32_t result;
    const char* plots;
};

TEST(PolylineRules, PlotOrderResultAndStoredPixels) {
    const PolylineCase cases[] = {
        {"corner", {{0, 0}, {3, 0}, {3, 2}}, 2, "(0, 0) (1, 0) (2, 0) (3, 0) (3, 1)"},
        {"closed square",
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}},
         4,
         "(0, 0) (1, 0) (2, 0) (2, 1) (2, 2) (1, 2) (0, 2) (0, 1)"},
        {"repeated point", {{0, 0}, {2, 0}, {2, 0}, {2, 2}}, 3, "(0, 0) (1, 0) (2, 0) (2, 1)"},
        {"one point", {{4, 4}}, 0, ""},
        {"all points equal", {{4, 4}, {4, 4}, {4, 4}}, 2, ""},
        {"back over itself", {{0, 0}, {3, 0}, {0, 0}}, 2, "(0, 0) (1, 0) (2, 0) (3, 0) (2, 0) (1, 0)"},
    };
    for (const PolylineCase& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t n = (int32_t)c.points.size();
        PlotLog log;
        EXPECT_EQ(oracle_polyline(n, c.points.data(), &log), c.result);
        EXPECT_EQ(plot_log_text(log), c.plots);
        std::vector<ScreenPoint> moved = c.points;
        for (ScreenPoint& p : moved) {
            p.x += 300;
            p.y += 200;
        }
        gfx_clear();
        EXPECT_EQ(gfx_polyline(n, moved.data(), INK), c.result);
        // Compared as rows because the frame cannot show order or repeats: "back over itself"
        // makes six plots on only four pixels.
        EXPECT_EQ(plot_log_rows(plot_log_stored()), plot_log_rows(shifted(log, 300, 200)));
    }
}

TEST(PolylineRules, ResultIsCountMinusOneForAnyCount) {
    const int32_t counts[] = {1, 0, -1, -2, -1000, INT32_MIN + 1, INT32_MIN};
    // INT32_MIN + 1 still has an exact result, INT32_MIN. One count lower, subtracting 1 no longer
    // fits, so the result stays at INT32_MIN.
    const int32_t results[] = {0, -1, -2, -3, -1001, INT32_MIN, INT32_MIN};  // saturated at the end
    ScreenPoint one = {10, 10};
    for (size_t i = 0; i < sizeof counts / sizeof counts[0]; i++) {
        SCOPED_TRACE(counts[i]);
        gfx_clear();
        // Counts below two read no point at all: the array may be empty.
        EXPECT_EQ(gfx_polyline(counts[i], counts[i] >= 1 ? &one : nullptr, INK), results[i]);
        EXPECT_TRUE(plot_log_stored().empty());
    }
}

// Random endpoints spread around the frame: all eight octants, the axes and
// the diagonals, lengths from zero to a few thousand pixels.
ScreenPoint random_point(std::mt19937* rng, int32_t lo, int32_t hi) {
    std::uniform_int_distribution<int32_t> d(lo, hi);
    // Braces evaluate left to right, so x is always drawn before y and a fixed seed repeats the
    // same points.
    return ScreenPoint{d(*rng), d(*rng)};
}

// What the line stored: the whole frame now and then, otherwise only the box
// of its end points, outside which no pixel can lie.
PlotLog stored_by_line(int i, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return i % 16 == 0 ? plot_log_stored() : plot_log_stored_in(x0, y0, x1, y1);
}

// The ASSERT macros return from this helper only, so callers must test HasFatalFailure() to end
// their own loop.
void expect_line_matches_oracle(int i, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    PlotLog log;
    int32_t want = oracle_line(x0, y0, x1, y1, &log);
    gfx_clear();
    int32_t got = gfx_line(x0, y0, x1, y1, INK);
    ASSERT_EQ(got, want) << x0 << "," << y0 << " -> " << x1 << "," << y1;
    if (i % 16 == 0) {
        ASSERT_EQ(plot_log_diff_stored(log), "") << x0 << "," << y0 << " -> " << x1 << "," << y1;
    }
    ASSERT_EQ(plot_log_rows(stored_by_line(i, x0, y0, x1, y1)), plot_log_rows(plot_log_clipped(log)))
        << x0 << "," << y0 << " -> " << x1 << "," << y1;
}

TEST(LineFast, MatchesOracleOnRandomLines) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> small(-3, 3), pick(0, 3);
    for (int i = 0; i < 6000; i++) {
        ScreenPoint a = random_point(&rng, -700, 1300), b;
        switch (pick(rng)) {
        case 0:  // short, any direction
            b = ScreenPoint{a.x + small(rng), a.y + small(rng)};
            break;
        case 1: {  // axis or diagonal through the frame
            int32_t len = std::uniform_int_distribution<int32_t>(-1500, 1500)(rng);
            int32_t dir = small(rng);
            // The low two bits of dir choose the axes. 1 is horizontal, 2 and -2 are vertical, 3
            // and -1 set both bits and give one diagonal, and 0 gives a zero-length line. In two's
            // complement -3 has bit 0 set and bit 1 clear, so x gets len and y gets -len: the
            // other diagonal.
            b = ScreenPoint{a.x + (dir & 1 ? len : 0), a.y + (dir & 2 ? len : dir < 0 ? -len : 0)};
            break;
        }
        default: b = random_point(&rng, -700, 1300);
        }
        expect_line_matches_oracle(i, a.x, a.y, b.x, b.y);
        if (HasFatalFailure())
            return;
    }
}

TEST(LineFast, MatchesOracleOnLongLinesCrossingTheFrame) {
    // Up to a few million pixels, mostly off the frame, cut at odd places.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> far(-1000000, 1000000);
    for (int i = 0; i < 30; i++) {
        ScreenPoint through = random_point(&rng, 0, 599);
        int32_t ux = far(rng), uy = far(rng) / (1 + i % 7);
        // The start lies one full step back and the end a third of it onwards, so the frame sits
        // about a quarter of the way along, on a line of at most about 1.33 million pixels.
        expect_line_matches_oracle(i, through.x - ux, through.y - uy, through.x + ux / 3, through.y + uy / 3);
        if (HasFatalFailure())
            return;
    }
}

TEST(PolylineFast, MatchesOracleWithRepeatedAndClosingPoints) {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> count(-2, 20), kind(0, 5);
    for (int i = 0; i < 2000; i++) {
        int n = count(rng);
        std::vector<ScreenPoint> pts;
        for (int k = 0; k < n; k++) {
            // Kind 2 reaches far outside the frame, the rest stay near it. Kinds 0 and 1 need
            // earlier points, so at the start of the list they fall through to a nearby random
            // point.
            int what = kind(rng);
            if (k > 0 && what == 0)
                pts.push_back(pts.back());  // repeated point
            else if (k > 1 && what == 1)
                pts.push_back(pts.front());  // closing the outline
            else
                pts.push_back(random_point(&rng, what == 2 ? -5000 : -100, what == 2 ? 5000 : 700));
        }
        PlotLog log;
        int32_t want = oracle_polyline(n, pts.data(), &log);
        gfx_clear();
        ASSERT_EQ(gfx_polyline(n, pts.data(), INK), want);
        // Holds for the empty and negative counts too: n = -2 gives -3, with no points in the
        // vector.
        ASSERT_EQ(want, n - 1);
        ASSERT_EQ(plot_log_diff_stored(log), "") << plot_log_text(pts);
    }
}

TEST(LineFast, ClosedFormOracleAgreesWithStepRule) {
    // The closed-form oracle used for lines too long to walk, checked itself.
    std::mt19937 rng(3);
    for (int i = 0; i < 3000; i++) {
        ScreenPoint a = random_point(&rng, -2000, 2600), b = random_point(&rng, -2000, 2600);
        PlotLog log;
        oracle_line(a.x, a.y, b.x, b.y, &log);
        // The closed form returns visible pixels only, so the walked log is clipped before
        // comparing. Coordinates from -2000 to 2600 keep each walk to at most 4600 steps.
        ASSERT_EQ(plot_log_rows(oracle_line_visible(a.x, a.y, b.x, b.y)), plot_log_rows(plot_log_clipped(log)));
    }
}

TEST(LineFast, HugeLineStoresItsVisiblePixelsOnly) {
    int32_t result = 0;
    PlotLog stored = fast_line(-(1 << 30), 5, 1 << 30, 5, &result);
    EXPECT_EQ(result, INT32_MAX);  // 2^31 pixels: the count saturates
    EXPECT_EQ(plot_log_rows(stored), "5: 0-599");
    // The distance is 2^32 - 1, which does not even fit a signed 32-bit difference; the result
    // must still saturate rather than wrap.
    EXPECT_EQ(gfx_line(INT32_MIN, 0, INT32_MAX, 0, INK), INT32_MAX);
    // A long line just below 2^30 steps must return its exact count, not the saturated one.
    EXPECT_EQ(gfx_line((1 << 30) - 1, 0, 0, 0, INK), (1 << 30) - 1);
    EXPECT_EQ(gfx_line(0, INT32_MAX, 0, INT32_MIN, INK), INT32_MAX);
}

TEST(LineFast, MatchesClosedFormOnFullRangeLines) {
    // Endpoints anywhere in 32 bits, aimed to pass near the frame, and lines
    // from and to the extreme coordinates.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int64_t> any(INT32_MIN, INT32_MAX);
    int64_t visible_cases = 0;
    for (int i = 0; i < 6000; i++) {
        int64_t px = std::uniform_int_distribution<int32_t>(-50, 650)(rng);
        int64_t py = std::uniform_int_distribution<int32_t>(-50, 500)(rng);
        // The shift grows from 0 to 32 and flattens the lines from any slope to almost horizontal.
        // The 64-bit type keeps a shift by 32 defined.
        int64_t ex = any(rng), ey = any(rng) >> (i % 33);
        // px + ex can pass the 32-bit range by a few hundred. Clamping moves such an end slightly,
        // where a plain cast would wrap it to the opposite side.
        auto clamp = [](int64_t v) { return (int32_t)std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)); };
        int32_t x0 = clamp(px - ex), y0 = clamp(py - ey), x1 = clamp(px + ex), y1 = clamp(py + ey);
        if (i % 5 == 0)
            x0 = i % 2 ? INT32_MIN : INT32_MAX;
        // Swapping the ends also puts the extreme x at the end of the line: when i is a multiple
        // of 15, the value set above becomes x1.
        if (i % 3 == 0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        gfx_clear();
        gfx_line(x0, y0, x1, y1, INK);
        PlotLog want = oracle_line_visible(x0, y0, x1, y1);
        // Two empty results also compare equal, so the cases with something to see are counted for
        // the check after the loop.
        visible_cases += !want.empty();
        ASSERT_EQ(plot_log_rows(stored_by_line(i, x0, y0, x1, y1)), plot_log_rows(want))
            << x0 << "," << y0 << " -> " << x1 << "," << y1;
    }
    EXPECT_GT(visible_cases, 1500);  // the table really crosses the frame
}

}  // namespace
