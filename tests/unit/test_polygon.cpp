// The convex polygon fill: the rules' cases and worked example through the
// literal oracle (plot order included), the fast fill's stored pixels against
// the oracle on many random outlines, the crossing of edges without height,
// and polygons far larger than the frame against closed forms.
#include <gtest/gtest.h>
#include <stdint.h>

#include <math.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "support/plot_log.h"
#include "support/polygon_oracle.h"

namespace {

// Corners in listing order, with the last joined back to the first. Both fills take an outline as
// a count and a pointer, and the listing is part of the input: when several points share the top
// row, the one listed first decides which pixel of that row is drawn.
typedef std::vector<ScreenPoint> Outline;

const Color INK = 0xA0C0FFEE;

// Works on a copy, so the caller can still use the outline where it was given. The sums are plain
// int32_t, so coordinates and shift together must stay in that range.
Outline moved(const Outline& pts, int32_t dx, int32_t dy) {
    Outline out = pts;
    for (ScreenPoint& p : out) {
        p.x += dx;
        p.y += dy;
    }
    return out;
}

// Clears the frame first, so the log returned holds this fill's pixels alone. The frame is shared
// state: a second call wipes what the first one stored, though not the log already returned.
PlotLog fast_fill(const Outline& pts) {
    gfx_clear();
    gfx_fill_polygon((int32_t)pts.size(), pts.data(), INK);
    return plot_log_stored();
}

// Reads the oracle's own log, not the frame, so rows and columns below zero stay in the text.
std::string oracle_rows(const Outline& pts) {
    PlotLog log;
    oracle_fill_polygon((int32_t)pts.size(), pts.data(), &log);
    return plot_log_rows(log);
}

// Rows "0: 0-k" for k = 0..n, the fill of a right-angled corner.
std::string corner_rows(int n) {
    // Row 0 is a single pixel, printed as one number without a dash, and it takes no separator
    // before it. For n = 2 the text is "0: 0 | 1: 0-1 | 2: 0-2".
    std::string s;
    for (int k = 0; k <= n; k++)
        s += (k ? " | " : "") + std::to_string(k) + (k ? ": 0-" + std::to_string(k) : ": 0");
    return s;
}

// Row text reads "row: first-last", so "2: -1-1" means columns -1 to 1 of row 2. Several cases
// share this string because repeating a point of the diamond must not change its pixels.
const char* DIAMOND = "0: 5 | 1: 4-6 | 2: 3-7 | 3: 2-8 | 4: 1-9 | 5: 0-10 | 6: 1-9 | 7: 2-8 | 8: 3-7 | 9: 4-6 | 10: 5";
const char* WORKED = "0: 2-4 | 1: 1-5 | 2: 1-7 | 3: 0-6 | 4: 3-5";
// Starts at row 1 because only row 0 depends on the listing: (0, 0) listed first gives "0: 0",
// (10, 0) listed first gives "0: 10".
const char* FLAT_TOP_TAIL = "1: 1-9 | 2: 1-9 | 3: 2-8 | 4: 3-7 | 5: 3-7 | 6: 4-6 | 7: 4-6 | 8: 5";

struct PolygonCase {
    const char* name;
    Outline points;
    std::string rows;  // before clipping
};

// The rules' cases, and the choices for edges without height pinned down.
std::vector<PolygonCase> polygon_cases() {
    // Expected rows are in the coordinates given here, some of them negative. With every point on
    // one row, only the first one listed is drawn: (0, 5), (4, 5), (9, 5) gives "5: 0", and the
    // reverse order gives "5: 9".
    return {
        {"diamond", {{5, 0}, {10, 5}, {5, 10}, {0, 5}}, DIAMOND},
        {"worked example", {{2, 0}, {8, 1}, {5, 4}, {0, 3}}, WORKED},
        {"worked example reversed", {{0, 3}, {5, 4}, {8, 1}, {2, 0}}, WORKED},
        {"forward chain through point 0",
         {{8, 4}, {4, 8}, {0, 4}, {4, 0}},
         "0: 4 | 1: 3-5 | 2: 2-6 | 3: 1-7 | 4: 0-8 | 5: 1-7 | 6: 2-6 | 7: 3-5 | 8: 4"},
        {"flat top", {{0, 0}, {10, 0}, {5, 8}}, std::string("0: 0 | ") + FLAT_TOP_TAIL},
        {"flat top other way", {{10, 0}, {0, 0}, {5, 8}}, std::string("0: 10 | ") + FLAT_TOP_TAIL},
        {"early end on a thin polygon",
         {{0, 0}, {1, 4}, {0, 8}, {-1, 4}},
         "0: 0 | 1: 0 | 2: -1-1 | 3: -1-1 | 4: -1-1 | 5: -1-1 | 6: 0"},
        {"vertical edge", {{0, 0}, {3, 3}, {0, 6}}, "0: 0 | 1: 0-1 | 2: 0-2 | 3: 0-3 | 4: 0-2 | 5: 0-1 | 6: 0"},
        // Edges without height: crossed at once, nothing below the polygon.
        {"flat bottom", {{0, 0}, {10, 10}, {0, 10}}, corner_rows(10)},
        {"flat bottom other way", {{0, 0}, {0, 10}, {10, 10}}, corner_rows(10)},
        {"flat bottom, first point below", {{10, 10}, {0, 10}, {0, 0}}, corner_rows(10)},
        {"flat bottom through a middle point", {{0, 0}, {10, 10}, {4, 10}, {0, 10}}, corner_rows(10)},
        {"third point on the top row", {{0, 0}, {5, 0}, {10, 0}, {5, 8}}, std::string("0: 0 | ") + FLAT_TOP_TAIL},
        {"repeated top point", {{5, 0}, {5, 0}, {10, 5}, {5, 10}, {0, 5}}, DIAMOND},
        {"repeated side point", {{5, 0}, {10, 5}, {10, 5}, {5, 10}, {0, 5}}, DIAMOND},
        {"repeated bottom point", {{5, 0}, {10, 5}, {5, 10}, {5, 10}, {0, 5}}, DIAMOND},
        {"repeated bottom point, reversed", {{0, 5}, {5, 10}, {5, 10}, {10, 5}, {5, 0}}, DIAMOND},
        {"all on one row", {{0, 5}, {4, 5}, {9, 5}}, "5: 0"},
        {"all on one row, reversed", {{9, 5}, {4, 5}, {0, 5}}, "5: 9"},
        {"all points equal", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, "3: 3"},
        {"wide flat bottom", {{5, 0}, {15, 2}, {-5, 2}}, "0: 3-7 | 1: -2-12 | 2: -3-13"},
    };
}

// The hand-written rows check the oracle first, and only then does the oracle judge the fast fill.
// A wrong oracle therefore shows up in the first comparison, apart from a fault in the fast fill.
TEST(PolygonRules, CasesThroughOracleAndFastFill) {
    for (const PolygonCase& c : polygon_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(oracle_rows(c.points), c.rows);
        // The shift brings the negative columns into the frame, the leftmost from -5 to 95, so
        // this comparison involves no clipping.
        Outline inside = moved(c.points, 100, 100);
        PlotLog log;
        oracle_fill_polygon((int32_t)inside.size(), inside.data(), &log);
        EXPECT_EQ(plot_log_rows(fast_fill(inside)), plot_log_rows(log));
        EXPECT_TRUE(plot_log_only_color(INK));
        // Where it was given, partly off the frame.
        log.clear();
        // Here the cut matters: the wide flat bottom loses columns -2 and -1 of row 1 and keeps
        // 0-12.
        oracle_fill_polygon((int32_t)c.points.size(), c.points.data(), &log);
        EXPECT_EQ(plot_log_rows(fast_fill(c.points)), plot_log_rows(plot_log_clipped(log)));
    }
}

TEST(PolygonRules, WorkedExamplePlotOrder) {
    Outline pts = {{2, 0}, {8, 1}, {5, 4}, {0, 3}};
    PlotLog log;
    EXPECT_EQ(oracle_fill_polygon(4, pts.data(), &log), 4);
    // Pixels repeat, and rows overlap in time. On the way to row 1 the left edge plots (1, 1),
    // then the flat edge towards (8, 1) plots (3, 0) and (4, 0) on the row above, and only then is
    // row 1 filled from 1 to 5. That is how row 0 comes to read 2-4.
    std::string want =
        "(2, 0) "
        "(1, 1) (3, 0) (4, 0) (1, 1) (2, 1) (3, 1) (4, 1) (5, 1) "
        "(1, 2) (7, 2) (1, 2) (2, 2) (3, 2) (4, 2) (5, 2) (6, 2) (7, 2) "
        "(0, 3) (6, 3) (0, 3) (1, 3) (2, 3) (3, 3) (4, 3) (5, 3) (6, 3) "
        "(1, 3) (2, 3) (5, 4) (3, 4) (4, 4) (5, 4)";
    EXPECT_EQ(plot_log_text(log), want);
}

TEST(PolygonRules, ClippedWhileWalkingAllRows) {
    Outline pts = {{0, -3}, {3, 0}, {0, 3}, {-3, 0}};
    PlotLog log;
    oracle_fill_polygon(4, pts.data(), &log);
    // The pair holds iterators into log, so log must not change until both have been read.
    auto rows = std::minmax_element(log.begin(), log.end(),
                                    [](const ScreenPoint& a, const ScreenPoint& b) { return a.y < b.y; });
    EXPECT_EQ(rows.first->y, -3);
    EXPECT_EQ(rows.second->y, 3);
    // Only the lower right quarter is visible. Row 0 must already be at its full width of 3,
    // although the rows that widen the diamond lie above the frame.
    EXPECT_EQ(plot_log_rows(fast_fill(pts)), "0: 0-3 | 1: 0-2 | 2: 0-1 | 3: 0");
}

TEST(PolygonRules, TooFewOrTooManyPointsDrawNothing) {
    Outline ring;
    // Columns run from 300 to 370 and back, rows from 100 to 149 and then from 249 down to 200.
    // The ring lies inside the frame, so an empty result means the count was refused, not that the
    // pixels were clipped.
    for (int i = 0; i < 16; i++)
        ring.push_back(
            ScreenPoint{300 + (i < 8 ? i * 10 : (15 - i) * 10), 100 + (i < 8 ? i * i : (15 - i) * (15 - i) + 100)});
    // These counts sit on both sides of the accepted range of 3 to 14. The ring has 16 points, so
    // even the largest count names only points that exist.
    const int32_t counts[] = {2, 1, 0, -1, INT32_MIN, 15, 16};
    for (int32_t n : counts) {
        SCOPED_TRACE(n);
        gfx_clear();
        gfx_fill_polygon(n, n > 0 ? ring.data() : nullptr, INK);
        EXPECT_TRUE(plot_log_stored().empty());
        PlotLog log;
        oracle_fill_polygon(n, n > 0 ? ring.data() : nullptr, &log);
        EXPECT_TRUE(log.empty());
    }
}

TEST(PolygonRules, FourteenPointsFillLikeAnyOther) {
    Outline pts;  // a 14-gon, listed clockwise on screen
    const int32_t xs[] = {300, 340, 370, 390, 398, 390, 370, 340, 300, 260, 230, 210, 202, 210};
    const int32_t ys[] = {100, 108, 125, 150, 180, 210, 235, 252, 260, 252, 235, 210, 180, 150};
    for (int i = 0; i < 14; i++)
        pts.push_back(ScreenPoint{xs[i], ys[i]});
    PlotLog log;
    oracle_fill_polygon(14, pts.data(), &log);
    PlotLog stored = fast_fill(pts);
    EXPECT_EQ(plot_log_rows(stored), plot_log_rows(log));
    // Every row from top to bottom holds one unbroken run through the middle.
    std::string rows = plot_log_rows(stored);
    // Rows 100 to 260 are 161 rows, joined by 160 bars.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '|'), 160);
    EXPECT_NE(rows.find("180: 202-398"), std::string::npos);
}

// Random strictly convex outlines: a hull of points on an ellipse.
double cross(const ScreenPoint& o, const ScreenPoint& a, const ScreenPoint& b) {
    // Each coordinate becomes a double before the subtraction, so the difference cannot overflow
    // int32_t. The result is zero for points on one line: (0, 0), (1, 0), (0, 1) gives 1, while
    // (0, 0), (1, 0), (2, 0) gives 0.
    return ((double)a.x - o.x) * ((double)b.y - o.y) - ((double)a.y - o.y) * ((double)b.x - o.x);
}

// Sorts the points by column, then builds one chain from left to right and the other on the way
// back. Popping on a zero cross product as well drops repeated and collinear points, which makes
// the hull strictly convex. The input must not be empty, since pts.size() - 1 would wrap.
Outline convex_hull(Outline pts) {
    std::sort(pts.begin(), pts.end(),
              [](const ScreenPoint& a, const ScreenPoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    Outline hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            k--;
        hull[k++] = pts[i];
    }
    // The bound t keeps the way back from popping points of the finished first chain.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; i--) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0)
            k--;
        hull[k++] = pts[i - 1];
    }
    // The way back ends on the starting point, so the last entry repeats the first and is cut off.
    hull.resize(k > 0 ? k - 1 : 0);
    return hull;
}

// Draws again until the hull has 3 to 14 points, the counts the fill accepts. Rounding to whole
// pixels can merge corners, and more than 14 may survive when many are asked for. With fewer than
// 3 corners the loop would never end.
Outline random_convex(std::mt19937* rng, int corners, double radius_max, double centre_spread) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (;;) {
        double cx = 300 + (unit(*rng) - 0.5) * centre_spread, cy = 225 + (unit(*rng) - 0.5) * centre_spread;
        double rx = 1 + unit(*rng) * radius_max, ry = 1 + unit(*rng) * radius_max;
        Outline raw;
        for (int i = 0; i < corners; i++) {
            double a = unit(*rng) * 6.283185307179586;
            raw.push_back(ScreenPoint{(int32_t)(cx + rx * cos(a)), (int32_t)(cy + ry * sin(a))});
        }
        Outline hull = convex_hull(raw);
        if (hull.size() >= 3 && hull.size() <= 14)
            return hull;
    }
}

Outline rotated(const Outline& pts, size_t first, bool reverse) {
    Outline out;
    for (size_t i = 0; i < pts.size(); i++) {
        // Adding the size before subtracting i keeps the unsigned index from wrapping. With 4
        // points and first = 1, the forward order is 1, 2, 3, 0 and the reverse is 1, 0, 3, 2.
        size_t j = reverse ? (first + pts.size() - i) % pts.size() : (first + i) % pts.size();
        out.push_back(pts[j]);
    }
    return out;
}

// Rows grow downwards, so the top is the smallest y. Two points there, even equal ones, make this
// false, and the pixels may then depend on the listing. The outline must not be empty.
bool unique_top(const Outline& pts) {
    int32_t top = pts[0].y;
    for (const ScreenPoint& p : pts)
        top = std::min(top, p.y);
    return std::count_if(pts.begin(), pts.end(), [&](const ScreenPoint& p) { return p.y == top; }) == 1;
}

// Compares stored pixels with the oracle's; returns the oracle's row text
// when asked for it.
std::string expect_fast_matches_oracle(const Outline& pts, bool want_rows = false) {
    PlotLog log;
    oracle_fill_polygon_clipped((int32_t)pts.size(), pts.data(), &log);
    gfx_clear();
    gfx_fill_polygon((int32_t)pts.size(), pts.data(), INK);
    // This does not stop the caller when it fails, so the loops that use it check HasFailure
    // themselves.
    EXPECT_EQ(plot_log_diff_stored(log), "");
    return want_rows ? plot_log_rows(log) : std::string();
}

std::string outline_text(const Outline& pts) {
    return plot_log_text(pts);
}

TEST(PolygonFast, MatchesOracleOnConvexOutlinesInEveryListing) {
    std::mt19937 rng(2024);
    int with_pixels = 0;
    for (int i = 0; i < 60; i++) {
        int corners = 3 + i % 30;
        Outline pts = random_convex(&rng, corners, i % 3 ? 60 : 400, 800);
        SCOPED_TRACE(outline_text(pts));
        std::string first;
        for (int reverse = 0; reverse < 2; reverse++)
            for (size_t start = 0; start < pts.size(); start++) {
                // The row text is asked for only where it is used: for the first listing, which
                // sets the reference, and for every listing of an outline with a single top point.
                std::string rows = expect_fast_matches_oracle(rotated(pts, start, reverse),
                                                              unique_top(pts) || start + reverse == 0);
                if (HasFailure())
                    return;
                // With one top vertex the listing does not change the pixels.
                if (reverse == 0 && start == 0) {
                    first = rows;
                } else if (unique_top(pts)) {
                    ASSERT_EQ(rows, first) << "start " << start << " reverse " << reverse;
                }
            }
        with_pixels += !first.empty();
    }
    // Centres are spread widely enough for some outlines to miss the frame, where both fills store
    // nothing and agree trivially. This makes sure that more than half of the 60 really drew
    // something.
    EXPECT_GT(with_pixels, 30);
}

TEST(PolygonFast, MatchesOracleOnArbitraryOutlines) {
    // Non-convex, self-crossing, repeated and collinear points, flat edges.
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> count(3, 14), tiny(-3, 3);
    std::uniform_int_distribution<int32_t> span(-40, 640);
    for (int i = 0; i < 1200; i++) {
        Outline pts;
        int n = count(rng);
        for (int k = 0; k < n; k++) {
            // Every fourth outline is a chain of steps of at most 3 pixels each way. More than
            // half of them keep the row, which yields many flat edges and some repeated points.
            // The others scatter over columns -40 to 640 and rows -30 to 480, a little beyond the
            // frame.
            if (k > 0 && i % 4 == 0)
                pts.push_back(ScreenPoint{pts.back().x + tiny(rng), pts.back().y + (tiny(rng) > 0 ? tiny(rng) : 0)});
            else
                pts.push_back(ScreenPoint{span(rng), span(rng) * 3 / 4});
        }
        SCOPED_TRACE(outline_text(pts));
        expect_fast_matches_oracle(pts);
        if (HasFailure())
            return;
    }
}

TEST(PolygonFast, MatchesOracleFarAboveAndBelowTheFrame) {
    // Rows skipped above the clip and not walked below it; tall thin shapes
    // and wide flat ones cross the frame with most of their rows outside.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 120; i++) {
        int corners = 3 + i % 12;
        Outline pts = random_convex(&rng, corners, 50, 700);
        // Odd rounds stretch the outline up to about 3000 times in height, even rounds up to about
        // 60 times in width. Scaling is about (300, 225), and the results stay well inside
        // int32_t.
        double sx = i % 2 ? 1 + unit(rng) * 3 : 1 + unit(rng) * 60;
        double sy = i % 2 ? 1 + unit(rng) * 3000 : 1 + unit(rng) * 5;
        for (ScreenPoint& p : pts) {
            p.x = (int32_t)(300 + (p.x - 300) * sx);
            p.y = (int32_t)(225 + (p.y - 225) * sy);
        }
        SCOPED_TRACE(outline_text(pts));
        expect_fast_matches_oracle(pts);
        expect_fast_matches_oracle(rotated(pts, i % pts.size(), true));
        if (HasFailure())
            return;
    }
}

TEST(PolygonFast, HugeTriangleCoversTheFrame) {
    // The height is 2^32 - 1, more than an int32_t difference can hold, so the edge arithmetic has
    // to be wider than the coordinates.
    Outline pts = {{0, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    EXPECT_EQ(fast_fill(pts).size(), (size_t)FRAME_WIDTH * FRAME_HEIGHT);
    // The right side lies on column -1, just next to the frame, so a fill one column too wide
    // would show.
    Outline beside = {{INT32_MIN, INT32_MIN}, {-1, INT32_MIN}, {-1, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    EXPECT_TRUE(fast_fill(beside).empty());
}

// The left edge of a triangle whose other corners lie far off the frame:
// on every row the fill runs from the column the edge gives to the right
// border. Columns from the closed forms, exact in 64 bits since j < 2^32.
int64_t left_column(int64_t tx, int64_t ty, int64_t bx, int64_t by, int64_t row) {
    // The row must not lie above ty, or j would wrap, and by must be greater than ty, as dy is a
    // divisor.
    uint64_t j = (uint64_t)(row - ty), dx = (uint64_t)(bx > tx ? bx - tx : tx - bx), dy = (uint64_t)(by - ty);
    int64_t step = bx < tx ? -1 : 1;
    // Rounds to the nearest column, halves away from the start. From (0, 0) to (-1, 4), row 1
    // gives (1 + 2) / 4 = 0 and row 2 gives (2 + 2) / 4 = 1, so column -1, as in the thin polygon
    // case.
    if (dx <= dy)  // y-major: the arrival column
        return tx + step * (int64_t)((j * dx + dy / 2) / dy);
    // x-major: arrival column, or the run leaving the row when it goes left
    auto arrival = [&](uint64_t k) { return tx + step * (int64_t)((k * dx - dx / 2 + dy - 1) / dy); };
    // Going left, the row's run ends one column before the arrival on the next row. From (5, 0) to
    // (-5, 2), arrival(1) is 5 - (10 - 5 + 1) / 2 = 2, so row 0 starts at 3, as in the wide flat
    // bottom case.
    return step > 0 ? arrival(j) : arrival(j + 1) + 1;
}

TEST(PolygonFast, FullRangeEdgeMatchesClosedForm) {
    std::mt19937 rng(31);
    std::uniform_int_distribution<int64_t> any(INT32_MIN, INT32_MAX), visible_row(0, 449);
    int rows_checked = 0;
    for (int i = 0; i < 100; i++) {
        int64_t ty = INT32_MIN + (any(rng) & 0x7FFFFFFF) / (1 + i % 5),
                by = INT32_MAX - (any(rng) & 0x7FFFFFFF) / (1 + i % 7);
        // Keeps both ends at least 2^20 rows from row 0, so each visible row lies strictly between
        // them and the divisor 225 - ty below cannot be zero.
        ty = std::min<int64_t>(ty, -(1 << 20));
        by = std::max<int64_t>(by, 1 << 20);
        // The shift varies the size of tx from the full range down to 0 or -1.
        int64_t tx = any(rng) >> (i % 32);
        // Aim the edge near the middle of the frame.
        double aim = 300 + (double)(std::uniform_int_distribution<int>(-500, 500)(rng));
        // Extends the line from the top point through (aim, 225) down to row by. Where the clamp
        // below changes the result, the edge misses its aim and may pass beside the frame.
        double bxd = tx + (aim - tx) * (double)(by - ty) / (double)(225 - ty);
        int64_t bx = (int64_t)std::max(-2147483648.0, std::min(2147483647.0, bxd));
        ScreenPoint t = {(int32_t)tx, (int32_t)ty}, b = {(int32_t)bx, (int32_t)by};
        // The third corner is so far right that both edges meeting there stay beyond the right
        // border on all visible rows. Only the edge from t to b shapes the picture.
        ScreenPoint r = {INT32_MAX, (int32_t)visible_row(rng)};
        Outline pts = i % 2 ? Outline{t, r, b} : Outline{t, b, r};
        SCOPED_TRACE(outline_text(pts));
        gfx_clear();
        gfx_fill_polygon(3, pts.data(), INK);
        PlotLog want;
        for (int64_t row = 0; row < FRAME_HEIGHT; row++)
            for (int64_t x = std::max<int64_t>(0, left_column(tx, ty, bx, by, row)); x < FRAME_WIDTH; x++)
                want.push_back(ScreenPoint{(int32_t)x, (int32_t)row});
        ASSERT_EQ(plot_log_diff_stored(want), "");
        // Adds one for each triangle that has visible pixels, not one for each row.
        rows_checked += !want.empty();
    }
    EXPECT_GT(rows_checked, 50);
}

}  // namespace
