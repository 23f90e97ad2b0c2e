// Thumbnails of small frames: the crop is the drawn pixels' box, whatever
// their colour, black included; scaling never enlarges, keeps the aspect,
// and averages areas with whole-number weights, alpha by the drawn share.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster/raster.h"
#include "tools/thumbnail.h"

namespace {

const uint32_t U = THUMBNAIL_UNDRAWN;

struct Frame {
    int32_t width, height;
    std::vector<uint32_t> pixels;
    Frame(int32_t w, int32_t h) : width(w), height(h), pixels((size_t)w * (size_t)h, U) {}
    uint32_t& at(int32_t x, int32_t y) { return pixels[(size_t)y * (size_t)width + (size_t)x]; }
};

std::vector<uint32_t> make(const Frame& f, int32_t size, int32_t* w, int32_t* h) {
    Thumbnail t;
    EXPECT_EQ(thumbnail_make(f.pixels.data(), f.width, f.height, size, &t), 1);
    *w = t.width;
    *h = t.height;
    std::vector<uint32_t> out(t.pixels, t.pixels + (size_t)t.width * (size_t)t.height);
    free(t.pixels);
    return out;
}

TEST(Thumbnail, CropsToTheDrawnBoxWithoutScalingWhenItFits) {
    // An L of three pixels, one of them black: drawn is drawn, whatever its colour.
    Frame f(10, 8);
    f.at(4, 5) = 0x00102030;
    f.at(4, 6) = 0x00000000;
    f.at(6, 6) = 0x00FFFFFF;
    int32_t w, h;
    std::vector<uint32_t> t = make(f, 16, &w, &h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    std::vector<uint32_t> want = {0xFF102030, 0, 0, 0xFF000000, 0, 0xFFFFFFFF};
    EXPECT_EQ(t, want);
}

TEST(Thumbnail, NothingDrawnIsOneTransparentPixel) {
    Frame f(7, 5);
    int32_t w, h;
    std::vector<uint32_t> t = make(f, 16, &w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(t, std::vector<uint32_t>{0});
}

TEST(Thumbnail, HalvingAveragesEachSquareOfFour) {
    // 4 x 2 drawn box -> 2 x 1. Left square: two drawn pixels of 10 and 30
    // and two undrawn, so alpha 255 * 2 / 4 rounds to 128 and the colour is the
    // drawn pixels' mean. Right square: all drawn.
    Frame f(4, 2);
    f.at(0, 0) = 0x000A0A0A;
    f.at(1, 1) = 0x001E1E1E;
    f.at(2, 0) = 0x00FF0000;
    f.at(3, 0) = 0x000000FF;
    f.at(2, 1) = 0x0000FF00;
    f.at(3, 1) = 0x00FFFFFF;
    int32_t w, h;
    std::vector<uint32_t> t = make(f, 2, &w, &h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 1);
    EXPECT_EQ(t[0], 0x80141414u);
    // (255 + 0 + 0 + 255) / 4 = 127.5 -> 128 in each channel.
    EXPECT_EQ(t[1], 0xFF808080u);
}

TEST(Thumbnail, ThreeToTwoWeighsTwoThirdsAndOneThird) {
    // Thumbnail pixel 0 covers frame pixel 0 and half of pixel 1: weights 2:1.
    Frame f(3, 1);
    f.at(0, 0) = 0x00000000;
    f.at(1, 0) = 0x005A5A5A;  // 90
    f.at(2, 0) = 0x00B4B4B4;  // 180
    int32_t w, h;
    std::vector<uint32_t> t = make(f, 2, &w, &h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 1);
    EXPECT_EQ(t[0], 0xFF1E1E1Eu);  // (0 * 2 + 90) / 3 = 30
    EXPECT_EQ(t[1], 0xFF969696u);  // (90 + 180 * 2) / 3 = 150
}

TEST(Thumbnail, KeepsTheAspectAndTheLargerSideIsSize) {
    struct Case {
        int32_t bw, bh, size, w, h;
    } cases[] = {
        {600, 100, 256, 256, 43},                        // 42.67 rounds up
        {100, 450, 256, 57, 256},                        // 56.89
        {450, 450, 16, 16, 16},    {600, 1, 16, 16, 1},  // never below one pixel
        {200, 150, 256, 200, 150},                       // never enlarged
    };
    for (const Case& c : cases) {
        Frame f(600, 450);
        for (int32_t y = 0; y < c.bh; y++)
            for (int32_t x = 0; x < c.bw; x++)
                f.at(x, y) = 0x00646464;
        int32_t w, h;
        std::vector<uint32_t> t = make(f, c.size, &w, &h);
        EXPECT_EQ(w, c.w) << c.bw << " x " << c.bh << " at " << c.size;
        EXPECT_EQ(h, c.h) << c.bw << " x " << c.bh << " at " << c.size;
        // A fully drawn grey box stays fully drawn and grey everywhere.
        for (uint32_t p : t)
            ASSERT_EQ(p, 0xFF646464u);
    }
}

TEST(Thumbnail, AreaAveragingKeepsTheDrawnShare) {
    // Alternate columns drawn, scaled 600 -> 256 wide: about half the weight in
    // every thumbnail pixel is drawn, so the mean alpha is about 128.
    Frame f(600, 10);
    for (int32_t y = 0; y < 10; y++)
        for (int32_t x = 0; x < 600; x += 2)
            f.at(x, y) = 0x00C8C8C8;
    int32_t w, h;
    std::vector<uint32_t> t = make(f, 256, &w, &h);
    ASSERT_EQ(w, 256);
    double alpha = 0;
    for (uint32_t p : t) {
        EXPECT_EQ(p & 0xFFFFFFu, 0xC8C8C8u);
        alpha += p >> 24;
    }
    EXPECT_NEAR(alpha / (double)t.size(), 127.5, 1.0);
}

// The literal area average: every frame pixel of the box against every
// thumbnail pixel, overlaps of [s m, (s + 1) m) and [t n, (t + 1) n).
std::vector<uint32_t> oracle(const Frame& f, int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t w, int32_t h) {
    auto overlap = [](int64_t s, int64_t t, int64_t n, int64_t m) {
        int64_t lo = std::max(s * m, t * n), hi = std::min((s + 1) * m, (t + 1) * n);
        return hi > lo ? hi - lo : 0;
    };
    std::vector<uint32_t> out((size_t)w * (size_t)h);
    for (int32_t ty = 0; ty < h; ty++) {
        for (int32_t tx = 0; tx < w; tx++) {
            uint64_t drawn = 0, c[3] = {0, 0, 0};
            for (int32_t sy = 0; sy < bh; sy++) {
                for (int32_t sx = 0; sx < bw; sx++) {
                    uint32_t p = f.pixels[(size_t)(by + sy) * (size_t)f.width + (size_t)(bx + sx)];
                    uint64_t wgt = (uint64_t)(overlap(sx, tx, bw, w) * overlap(sy, ty, bh, h));
                    if (wgt == 0 || (p >> 24) != 0)
                        continue;
                    drawn += wgt;
                    c[0] += wgt * (p >> 16 & 0xFF);
                    c[1] += wgt * (p >> 8 & 0xFF);
                    c[2] += wgt * (p & 0xFF);
                }
            }
            uint64_t total = (uint64_t)bw * (uint64_t)bh;
            auto round = [](uint64_t a, uint64_t b) { return (uint32_t)((2 * a + b) / (2 * b)); };
            out[(size_t)ty * (size_t)w + (size_t)tx] = drawn ? round(255 * drawn, total) << 24 |
                                                                   round(c[0], drawn) << 16 | round(c[1], drawn) << 8 |
                                                                   round(c[2], drawn)
                                                             : 0;
        }
    }
    return out;
}

TEST(Thumbnail, MatchesTheLiteralAreaAverageOnRandomFrames) {
    std::mt19937 rng(13);
    for (int iteration = 0; iteration < 300; iteration++) {
        int32_t fw = 1 + (int32_t)(rng() % 60), fh = 1 + (int32_t)(rng() % 60);
        Frame f(fw, fh);
        int32_t density = (int32_t)(rng() % 100);
        for (uint32_t& p : f.pixels)
            if ((int32_t)(rng() % 100) < density)
                p = rng() & 0xFFFFFF;
        int32_t size = 1 + (int32_t)(rng() % 40);
        // The drawn box, found here the plain way.
        int32_t x0 = fw, y0 = fh, x1 = -1, y1 = -1;
        for (int32_t y = 0; y < fh; y++)
            for (int32_t x = 0; x < fw; x++)
                if ((f.at(x, y) >> 24) == 0) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        int32_t w, h;
        std::vector<uint32_t> got = make(f, size, &w, &h);
        if (x1 < 0) {
            EXPECT_EQ(got, std::vector<uint32_t>{0});
            continue;
        }
        int32_t bw = x1 - x0 + 1, bh = y1 - y0 + 1;
        ASSERT_EQ(std::max(w, h), std::min(size, std::max(bw, bh))) << "frame " << fw << " x " << fh;
        ASSERT_EQ(got, oracle(f, x0, y0, bw, bh, w, h))
            << "frame " << fw << " x " << fh << ", box " << bw << " x " << bh << " to " << w << " x " << h;
    }
}

TEST(Thumbnail, MarkingTheFrameLeavesEveryPixelUndrawn) {
    gfx_clear();
    thumbnail_mark_frame();
    const Color* p = gfx_pixels();
    for (int32_t i = 0; i < FRAME_WIDTH * FRAME_HEIGHT; i++)
        ASSERT_EQ(p[i], THUMBNAIL_UNDRAWN) << i;
    EXPECT_EQ(thumbnail_any_drawn(p, FRAME_WIDTH * FRAME_HEIGHT), 0);
    gfx_plot(599, 449, 0x00000000);  // the last pixel, drawn black
    EXPECT_EQ(thumbnail_any_drawn(p, FRAME_WIDTH * FRAME_HEIGHT), 1);
}

}  // namespace
