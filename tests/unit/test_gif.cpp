// The GIF's palettes and blocks. Palettes against a literal reading of their
// rule on frames made to fall on each side of it: colours that fit one
// palette, frames that each fit their own, a frame with too many. Blocks: a
// stream without the loop and delays gains them, one with them keeps its
// bytes but for the delay, and a cut stream is refused.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

#include "tools/gif.h"
#include "tools/gif_blocks.h"

namespace {

struct PaletteCase {
    const char* name;
    int32_t width, height, frames;
    uint32_t (*colour)(int32_t frame, int32_t i);  // pixel i of a frame
    int shared;                                    // one palette for all frames expected
};

uint32_t few(int32_t frame, int32_t i) {
    return (uint32_t)((frame * 7 + i) % 5) * 0x030201u;
}
uint32_t each_fits(int32_t frame, int32_t i) {  // 200 colours a frame, 400 in all
    return 0x100000u * (uint32_t)frame + (uint32_t)(i % 200);
}
uint32_t too_many(int32_t frame, int32_t i) {  // 300 colours, the low ones more frequent
    (void)frame;
    int32_t c = i < 300 ? i : (i - 300) % 40;
    return (uint32_t)(c * 3) << 8 | (uint32_t)(c % 7) << 16;
}

// The rule, literally: the most frequent GIF_COLOURS colours (ties: smaller
// first), ascending, each colour shown as the nearest kept one (ties: smaller).
std::vector<uint32_t> literal_palette(const std::vector<uint32_t>& pixels) {
    std::map<uint32_t, uint64_t> counts;
    for (uint32_t p : pixels)
        counts[p]++;
    std::vector<std::pair<uint32_t, uint64_t>> all(counts.begin(), counts.end());
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<uint32_t> kept;
    for (size_t i = 0; i < all.size() && i < GIF_COLOURS; i++)
        kept.push_back(all[i].first);
    std::sort(kept.begin(), kept.end());
    return kept;
}

uint32_t literal_nearest(const std::vector<uint32_t>& kept, uint32_t c) {
    auto d = [](uint32_t a, uint32_t b) {
        int dr = (int)(a >> 16 & 255) - (int)(b >> 16 & 255), dg = (int)(a >> 8 & 255) - (int)(b >> 8 & 255),
            db = (int)(a & 255) - (int)(b & 255);
        return dr * dr + dg * dg + db * db;
    };
    uint32_t best = kept[0];
    for (uint32_t k : kept)
        if (d(k, c) < d(best, c))
            best = k;
    return best;
}

class GifPalettes : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(GifPalettes, FollowTheRule) {
    const PaletteCase& c = GetParam();
    size_t n = (size_t)c.width * (size_t)c.height;
    std::vector<uint32_t> pixels(n * (size_t)c.frames);
    for (int32_t k = 0; k < c.frames; k++)
        for (size_t i = 0; i < n; i++)
            pixels[(size_t)k * n + i] = c.colour(k, (int32_t)i) | 0xAB000000u;  // the top byte is no colour
    GifAnimation animation;
    GifIndexed owned = {nullptr, nullptr, nullptr};
    ASSERT_EQ(gif_index(pixels.data(), c.width, c.height, c.frames, &animation, &owned), 1);
    EXPECT_EQ(animation.width, c.width);
    EXPECT_EQ(animation.frame_count, c.frames);
    EXPECT_EQ(animation.palette != nullptr, c.shared != 0);
    for (int32_t k = 0; k < c.frames; k++) {
        std::vector<uint32_t> frame(n);
        for (size_t i = 0; i < n; i++)
            frame[i] = pixels[(size_t)k * n + i] & 0xFFFFFFu;
        std::vector<uint32_t> all = frame;  // the colours that the frame's palette is made of
        if (c.shared) {
            all.clear();
            for (uint32_t p : pixels)
                all.push_back(p & 0xFFFFFFu);
        }
        std::vector<uint32_t> kept = literal_palette(all);
        const GifPalette* palette = animation.frames[k].palette ? animation.frames[k].palette : animation.palette;
        ASSERT_NE(palette, nullptr);
        ASSERT_EQ(std::vector<uint32_t>(palette->colours, palette->colours + palette->count), kept) << "frame " << k;
        for (size_t i = 0; i < n; i++)
            ASSERT_EQ(palette->colours[animation.frames[k].indices[i]], literal_nearest(kept, frame[i]))
                << "frame " << k << " pixel " << i;
    }
    gif_free(&owned);
}

INSTANTIATE_TEST_SUITE_P(Cases, GifPalettes,
                         ::testing::Values(PaletteCase{"FiveGreysInThreeFrames", 7, 3, 3, few, 1},
                                           PaletteCase{"TwoFramesOfTheirOwnColours", 40, 10, 2, each_fits, 0},
                                           PaletteCase{"AFrameOfTooManyColours", 50, 20, 1, too_many, 0}),
                         [](const ::testing::TestParamInfo<PaletteCase>& info) { return info.param.name; });

// A 2 x 1 GIF of two frames: the screen with a colour table of two, then
// each image with an optional control block of delay 0.
std::vector<uint8_t> stream(int with_blocks) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    const uint8_t control[] = {0x21, 0xF9, 4, 0, 0, 0, 0, 0};
    const uint8_t image[] = {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
    const uint8_t comment[] = {0x21, 0xFE, 3, 'a', 'b', 'c', 0};
    if (with_blocks)
        g.insert(g.end(), loop, loop + sizeof loop);
    g.insert(g.end(), comment, comment + sizeof comment);
    for (int i = 0; i < 2; i++) {
        if (with_blocks)
            g.insert(g.end(), control, control + sizeof control);
        g.insert(g.end(), image, image + sizeof image);
    }
    g.push_back(0x3B);
    return g;
}

std::vector<uint8_t> complete(const std::vector<uint8_t>& gif, int32_t delay, int* ok) {
    size_t size = 0;
    uint8_t* out = gif_blocks_complete(gif.data(), gif.size(), delay, &size);
    *ok = out != nullptr;
    std::vector<uint8_t> bytes(out, out + (out ? size : 0));
    free(out);
    return bytes;
}

TEST(GifBlocks, AddsTheLoopAndADelayBeforeEachImage) {
    int ok = 0;
    std::vector<uint8_t> want = stream(1);
    for (size_t i = 0; i + 8 <= want.size(); i++)  // each control block: the frame left in place, delay 2
        if (want[i] == 0x21 && want[i + 1] == 0xF9) {
            want[i + 3] = 1 << 2;
            want[i + 4] = 2;
        }
    EXPECT_EQ(complete(stream(0), 2, &ok), want);
    EXPECT_EQ(ok, 1);
}

TEST(GifBlocks, KeepsTheBlocksThereAndSetsTheirDelay) {
    int ok = 0;
    std::vector<uint8_t> want = stream(1);
    for (size_t i = 0; i + 8 <= want.size(); i++)
        if (want[i] == 0x21 && want[i + 1] == 0xF9)
            want[i + 4] = 0x34, want[i + 5] = 0x12;
    EXPECT_EQ(complete(stream(1), 0x1234, &ok), want);
    EXPECT_EQ(complete(want, 0x1234, &ok), want);
}

TEST(GifBlocks, RefusesAStreamCutShortOrNoGif) {
    std::vector<uint8_t> whole = stream(0);
    int ok = 1;
    for (size_t cut : {(size_t)5, (size_t)15, whole.size() - 3, whole.size() - 1}) {
        complete(std::vector<uint8_t>(whole.begin(), whole.begin() + (long)cut), 2, &ok);
        EXPECT_EQ(ok, 0) << "cut at " << cut;
    }
    std::vector<uint8_t> other = whole;
    other[0] = 'P';
    complete(other, 2, &ok);
    EXPECT_EQ(ok, 0);
}

}  // namespace
