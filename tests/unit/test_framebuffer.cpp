// The framebuffer's layout, the unsigned clip test of gfx_plot, gfx_clear, and
// gfx_hspan against a plot-by-plot span.
#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "raster/raster.h"

namespace {

const int32_t PIXELS = FRAME_WIDTH * FRAME_HEIGHT;

std::vector<Color> snapshot() {
    return std::vector<Color>(gfx_pixels(), gfx_pixels() + PIXELS);
}

// Clears, plots one pixel, and returns the indexes that changed.
std::vector<int32_t> changed_by_plot(int32_t x, int32_t y, Color color) {
    gfx_clear();
    gfx_plot(x, y, color);
    std::vector<int32_t> changed;
    for (int32_t i = 0; i < PIXELS; i++)
        if (gfx_pixels()[i] != 0)
            changed.push_back(i);
    return changed;
}

struct PlotCase {
    int32_t x, y;
    int32_t element;  // -1: nothing may change
};

TEST(Framebuffer, PlotStoresOnlyInsideTheClipAtRowMajorIndex) {
    // clang-format off
    const PlotCase cases[] = {
        {0, 0, 0},
        {599, 449, PIXELS - 1},
        {599, 0, 599},    // last of the top row
        {0, 1, 600},      // first of the second row
        {1, 0, 1},
        {300, 225, 225 * 600 + 300},
        {0, 449, 449 * 600},
        {599, 1, 1199},
        {600, 0, -1},     // would be element 600 if the column spilled over
        {600, 448, -1},   // would be the first pixel of the last row
        {0, 450, -1},     // would be just past the end
        {-1, 0, -1},
        {0, -1, -1},
        {-1, 1, -1},      // would be element 599
        {-1, -1, -1},
        {INT32_MIN, 0, -1},
        {0, INT32_MIN, -1},
        {INT32_MIN, INT32_MIN, -1},
        {INT32_MAX, 0, -1},
        {0, INT32_MAX, -1},
        {-600, 1, -1},    // y * 600 + x would be 0
        {600 * 2, -2, -1},
    };
    // clang-format on
    for (const PlotCase& c : cases) {
        std::vector<int32_t> changed = changed_by_plot(c.x, c.y, 0x00123456);
        if (c.element < 0) {
            EXPECT_TRUE(changed.empty()) << "plot(" << c.x << ", " << c.y << ") stored at " << changed[0];
        } else {
            ASSERT_EQ(changed.size(), 1u) << "plot(" << c.x << ", " << c.y << ")";
            EXPECT_EQ(changed[0], c.element) << "plot(" << c.x << ", " << c.y << ")";
            EXPECT_EQ(gfx_pixels()[c.element], 0x00123456u);
        }
    }
}

TEST(Framebuffer, ClipRectIsTheWholeFrame) {
    const ClipRect* clip = gfx_clip();
    EXPECT_EQ(clip->xmin, 0u);
    EXPECT_EQ(clip->xmax, 599u);
    EXPECT_EQ(clip->ymin, 0u);
    EXPECT_EQ(clip->ymax, 449u);
}

TEST(Framebuffer, LastStoreWinsAndColoursAreStoredWhole) {
    gfx_clear();
    gfx_plot(10, 20, 0x00FF0000);
    gfx_plot(10, 20, 0x000000FF);
    EXPECT_EQ(gfx_pixels()[20 * 600 + 10], 0x000000FFu);
    gfx_plot(11, 20, 0xFF000000);  // top byte only: not black in memory
    EXPECT_EQ(gfx_pixels()[20 * 600 + 11], 0xFF000000u);
    gfx_plot(12, 20, 0xDEADBEEF);
    EXPECT_EQ(gfx_pixels()[20 * 600 + 12], 0xDEADBEEFu);
    gfx_plot(12, 20, 0);  // storing black replaces too
    EXPECT_EQ(gfx_pixels()[20 * 600 + 12], 0u);
}

TEST(Framebuffer, ClearBlackensEveryPixel) {
    for (int32_t y = 0; y < FRAME_HEIGHT; y++)
        for (int32_t x = 0; x < FRAME_WIDTH; x++)
            gfx_plot(x, y, 0xFFFFFFFF - (Color)(y * 600 + x));
    ASSERT_EQ(gfx_pixels()[0], 0xFFFFFFFFu);
    ASSERT_EQ(gfx_pixels()[PIXELS - 1], 0xFFFFFFFFu - (Color)(PIXELS - 1));
    gfx_clear();
    for (int32_t i = 0; i < PIXELS; i++)
        ASSERT_EQ(gfx_pixels()[i], 0u) << "element " << i;
}

// The literal span: one gfx_plot per column from xa to xb, either order.
void hspan_by_plots(int32_t y, int64_t xa, int64_t xb, Color color) {
    int64_t lo = xa < xb ? xa : xb;
    int64_t hi = xa < xb ? xb : xa;
    // Columns outside int32 can never pass the clip; skip them quickly.
    if (lo < INT32_MIN)
        lo = INT32_MIN;
    if (hi > INT32_MAX)
        hi = INT32_MAX;
    if (lo < -2)
        lo = -2;
    if (hi > FRAME_WIDTH + 2)
        hi = FRAME_WIDTH + 2;
    for (int64_t x = lo; x <= hi; x++)
        gfx_plot((int32_t)x, y, color);
}

struct SpanCase {
    int32_t y;
    int64_t xa, xb;
};

TEST(Framebuffer, HspanStoresExactlyWhatPlotsWould) {
    const SpanCase cases[] = {
        {0, 0, 599},
        {449, 0, 599},
        {10, 5, 5},
        {10, 7, 3},
        {10, -5, 3},
        {10, 596, 605},
        {10, 599, 600},
        {10, 600, 700},
        {10, -1, -1},
        {10, -10, -1},
        {10, 600, 600},
        {10, -1, 0},
        {10, INT64_MIN, INT64_MAX},
        {10, INT64_MAX, INT64_MIN},
        {10, INT32_MIN, INT32_MAX},
        {10, (int64_t)INT32_MIN - 5, 2},
        {10, 598, (int64_t)INT32_MAX + 9},
        {10, (int64_t)1 << 40, ((int64_t)1 << 40) + 3},
        {-1, 0, 599},
        {450, 0, 599},
        {INT32_MIN, 0, 599},
        {INT32_MAX, 0, 599},
        {-1, INT64_MIN, INT64_MAX},
    };
    for (const SpanCase& c : cases) {
        gfx_clear();
        hspan_by_plots(c.y, c.xa, c.xb, 0x00ABCDEF);
        std::vector<Color> expected = snapshot();
        gfx_clear();
        gfx_hspan(c.y, c.xa, c.xb, 0x00ABCDEF);
        EXPECT_TRUE(snapshot() == expected) << "hspan(y " << c.y << ", " << c.xa << " .. " << c.xb << ")";
    }
}

TEST(Framebuffer, HspanMatchesPlotsOnRandomSpansOverDrawnPixels) {
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    gfx_clear();
    for (int round = 0; round < 100; round++) {
        int32_t y = (int32_t)(next() % 470) - 10;
        int64_t xa = (int64_t)(next() % 700) - 50;
        int64_t xb = (int64_t)(next() % 700) - 50;
        Color color = next() | 0xFF000000u * (round & 1);
        std::vector<Color> before = snapshot();
        hspan_by_plots(y, xa, xb, color);
        std::vector<Color> expected = snapshot();
        // Restore the frame through plots, then draw the span under test.
        for (int32_t i = 0; i < PIXELS; i++)
            gfx_plot(i % FRAME_WIDTH, i / FRAME_WIDTH, before[i]);
        gfx_hspan(y, xa, xb, color);
        ASSERT_TRUE(snapshot() == expected) << "hspan(y " << y << ", " << xa << " .. " << xb << ")";
    }
}

}  // namespace
