// The still test: after a frame that viewer_is_still calls still, the next
// frame of the unbroken loop shows the same picture and leaves the same model
// and facing maximum, so the window may wait for input instead of making it.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "display/null/display_null.h"
#include "model/model.h"
#include "raster/raster.h"
#include "support/pixel_capture.h"
#include "tools/stl_gen.h"
#include "viewer/viewer.h"

namespace {

// The letter at screen size, in the generator's order (not depth order), with
// many equal keys (its faces are flat), a NaN facet and a copy of a facet far
// from it in the array: the sort's ties and its fixed NaN records.
std::vector<Facet> letter_with_ties_and_nan() {
    Model letter = {nullptr, 0};
    EXPECT_EQ(stlgen_model(STL_LETTER, 500, &letter), 1);
    std::vector<Facet> facets(letter.facets, letter.facets + letter.count);
    free(letter.facets);
    for (Facet& f : facets)
        for (auto& v : f.vertex)
            for (float& c : v)
                c *= 80.0f;
    Facet nan_facet = facets[7];
    nan_facet.vertex[1][2] = NAN;
    facets.insert(facets.begin() + facets.size() / 2, nan_facet);
    facets.push_back(facets[3]);
    return facets;
}

// Frame numbers as runs: "2-3 10-24".
std::string runs(const std::vector<int>& frames) {
    std::string out;
    for (size_t i = 0; i < frames.size();) {
        size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1)
            j++;
        out += (out.empty() ? "" : " ") + std::to_string(frames[i]);
        if (j > i)
            out += "-" + std::to_string(frames[j]);
        i = j + 1;
    }
    return out;
}

struct StillCase {
    const char* name;
    NullKey keys[4];
    int32_t key_count;
    NullMouse mouse[2];
    int32_t mouse_count;
    const char* still_after;  // frames of the first 24 after which the loop may wait
};

// Keys: 88 X, 13 Enter, 107 keypad +, 109 keypad -, 37 Left, 32 Space.
const StillCase still_cases[] = {
    {"no keys: still from the frame after the first sorted one", {}, 0, {}, 0, "2-24"},
    {"a spin, then stopped", {{4, 88}, {9, 88}}, 2, {}, 0, "2-3 10-24"},
    {"zoom and culling keys each draw one frame more",
     {{3, 107}, {6, 13}, {9, 109}, {12, 32}},
     4,
     {},
     0,
     "2 4-5 7-8 10-11 13-24"},
    {"a drift stopped by Space", {{3, 37}, {8, 32}}, 2, {}, 0, "2 9-24"},
    // The turn is sorted in its own frame, so only that frame is not still.
    {"a drag's turn and a pan", {}, 0, {{5, NULL_DRAG, 10, -5}, {9, NULL_PAN, -4, 6}}, 2, "2-4 6-8 10-24"},
    {"wheel notches, and a drag below a step that changes nothing",
     {},
     0,
     {{4, NULL_WHEEL, 2, 0}, {7, NULL_DRAG, 3, 4}},
     2,
     "2-3 5-24"},
};

int mouse_in_frame(const StillCase& c, int frame) {
    for (int32_t i = 0; i < c.mouse_count; i++)
        if (c.mouse[i].present == frame)
            return 1;
    return 0;
}

class ViewerStill : public ::testing::TestWithParam<StillCase> {};

TEST_P(ViewerStill, TheFrameAfterAStillOneRepeatsIt) {
    const StillCase& c = GetParam();
    std::vector<Facet> facets = letter_with_ties_and_nan();
    Model model = {facets.data(), (int32_t)facets.size()};
    ASSERT_EQ(viewer_reserve(model.count), 1);
    display_null_script(c.keys, c.key_count);
    display_null_mouse_script(c.mouse, c.mouse_count);
    ViewerState state;
    viewer_start_threads(&model, &state, 3);
    std::vector<int> still_after;
    PixelCapture last;
    std::vector<Facet> last_facets;
    float last_max = 0;
    int was_still = 0;
    for (int frame = 1; frame <= 25; frame++) {
        viewer_frame(&model, &state);
        PixelCapture picture = capture_presented();
        if (was_still) {
            EXPECT_EQ(capture_diff(picture, last), "") << "frame " << frame;
            // A drag latched in this frame's present moves the model after it.
            if (!mouse_in_frame(c, frame)) {
                EXPECT_EQ(memcmp(facets.data(), last_facets.data(), facets.size() * sizeof(Facet)), 0)
                    << "frame " << frame;
                EXPECT_EQ(memcmp(&state.max_facing, &last_max, sizeof last_max), 0) << "frame " << frame;
            }
        }
        was_still = viewer_is_still(&state);
        if (was_still && frame <= 24)
            still_after.push_back(frame);
        last = picture;
        last_facets = facets;
        last_max = state.max_facing;
    }
    EXPECT_EQ(runs(still_after), c.still_after) << c.name;
    display_null_mouse_script(nullptr, 0);
    viewer_workers_stop();
}

INSTANTIATE_TEST_SUITE_P(Scripts, ViewerStill, ::testing::ValuesIn(still_cases),
                         [](const ::testing::TestParamInfo<StillCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// A key latched after a still frame (as the window's wait latches it) makes
// the loop run again; without a window nothing waits.
TEST(ViewerStillKey, ALatchedKeyEndsTheStillAndTheNullDisplayNeverWaits) {
    Facet facet = {{0, 0, 0}, {{-50, -50, 0}, {50, -50, 0}, {-50, 50, 0}}};
    Model model = {&facet, 1};
    display_null_script(nullptr, 0);
    ViewerState state;
    viewer_start(&model, &state);
    viewer_frame(&model, &state);
    EXPECT_EQ(viewer_is_still(&state), 0);
    viewer_frame(&model, &state);
    EXPECT_EQ(viewer_is_still(&state), 1);
    EXPECT_EQ(display_wait(), 0);
    const NullKey keys[] = {{0, 107}};
    display_null_script(keys, 1);
    display_pump();
    EXPECT_EQ(viewer_is_still(&state), 0);
    viewer_frame(&model, &state);
    EXPECT_EQ(state.zoom, 2);
    EXPECT_EQ(viewer_is_still(&state), 0);
    viewer_frame(&model, &state);
    EXPECT_EQ(viewer_is_still(&state), 1);
    // A whole drag step latched during the wait ends it too.
    const NullMouse drag[] = {{0, NULL_DRAG, 5, 0}};
    display_null_mouse_script(drag, 1);
    display_pump();
    EXPECT_EQ(viewer_is_still(&state), 0);
    display_null_mouse_script(nullptr, 0);
}

}  // namespace
