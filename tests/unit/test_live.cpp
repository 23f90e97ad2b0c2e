// The model following its file: the whole-model test of a version, the
// settling rule over a series of versions, the view kept across a reload,
// and the snapshot's reload taking the window's very path.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/null/display_null.h"
#include "model/model.h"
#include "support/pixel_capture.h"
#include "tools/stl_gen.h"
#include "viewer/viewer.h"
#include "watch/watch.h"

namespace {

std::string temp_path(const char* name) {
    return ::testing::TempDir() + "stlview_live_" + std::to_string((long)getpid()) + "_" + name;
}

void write_bytes(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string read_bytes(const std::string& path) {
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, got);
    fclose(f);
    return bytes;
}

// The shape's STL file, binary or text, as bytes.
std::string stl_of(StlShape shape, int32_t wanted, int (*write)(const char*, const Facet*, int32_t)) {
    Model m;
    EXPECT_TRUE(stlgen_model(shape, wanted, &m));
    std::string path = temp_path("gen.stl");
    EXPECT_TRUE(write(path.c_str(), m.facets, m.count));
    free(m.facets);
    std::string bytes = read_bytes(path);
    remove(path.c_str());
    return bytes;
}

std::string binary_of(StlShape shape, int32_t wanted) {
    return stl_of(shape, wanted, stlgen_write_stl);
}

std::string text_of(StlShape shape, int32_t wanted) {
    return stl_of(shape, wanted, stlgen_write_stl_text);
}

// What a call prints on standard output.
template <typename Call>
std::string printed_by(Call call) {
    std::string path = temp_path("stdout.txt");
    fflush(stdout);
    int saved = dup(1);
    FILE* out = fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    dup2(fileno(out), 1);
    call();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    fclose(out);
    std::string bytes = read_bytes(path);
    remove(path.c_str());
    return bytes;
}

const char* const problem_names[] = {"whole", "empty", "short binary", "unended text", "no finite facet"};

// What model_load_whole makes of the bytes: "whole N" with the facet count,
// else the problem's name.
std::string verdict_of(const std::string& bytes) {
    std::string path = temp_path("version.stl");
    write_bytes(path, bytes);
    Model m;
    ModelCheck check;
    ModelLoadResult result = model_load_whole(path.c_str(), &m, &check);
    remove(path.c_str());
    if (result == MODEL_LOADED) {
        free(m.facets);
        return "whole " + std::to_string(m.count);
    }
    if (result != MODEL_NOT_WHOLE)
        return "result " + std::to_string((int)result);
    EXPECT_EQ(m.facets, nullptr);
    return problem_names[check.problem];
}

TEST(WholeModel, AVersionIsWholeOnlyWhenItsSizeOrItsEndSaysSo) {
    const std::string cube = binary_of(STL_CUBE, 12);  // 12 facets: 84 + 600 bytes
    const std::string text = text_of(STL_CUBE, 12);
    std::string count_ahead = cube.substr(0, 84 + 50 * 7);  // the count written first, 7 records so far
    std::string header_only = cube.substr(0, 84);
    std::string zero_count = cube.substr(0, 80) + std::string(4, '\0');
    std::string nan_cube = cube;
    for (int i = 0; i < 12; i++)
        memcpy(&nan_cube[84 + 50 * i + 12], "\xff\xff\xff\x7f", 4);  // vertex 0's x: NaN
    size_t end = text.rfind("endsolid");
    std::string two_solids = text.substr(0, end) + "endsolid a\nsolid b\n" + text.substr(text.find("facet"), 200);
    struct Case {
        const char* what;
        std::string bytes;
        const char* want;
    };
    const Case cases[] = {
        {"a binary whole", cube, "whole 12"},
        {"a binary with a record more than its count", cube + std::string(50, 'x'), "short binary"},
        {"a binary growing: its count ahead of its records", count_ahead, "short binary"},
        {"a binary cut inside a record", cube.substr(0, cube.size() - 13), "short binary"},
        {"the header alone", header_only, "short binary"},
        {"a binary of no facets", zero_count, "no finite facet"},
        {"a binary of no finite facet", nan_cube, "no finite facet"},
        {"shorter than a header", cube.substr(0, 40), "short binary"},
        {"empty", "", "empty"},
        {"garbage", std::string(1001, '\x5a'), "short binary"},
        {"a text whole", text, "whole 12"},
        {"a text whose endsolid has a name and blanks after it", text.substr(0, end) + "endsolid cube \r\n\n  ",
         "whole 12"},
        {"a text whose endsolid name holds a facet's words", text.substr(0, end) + "endsolid Outer Loop Vertex\n",
         "whole 12"},
        {"a text without endsolid", text.substr(0, end), "unended text"},
        {"a text cut inside its last facet", text.substr(0, end - 40), "unended text"},
        {"a text whose second solid is cut", two_solids, "unended text"},
        {"a text's endsolid cut", text.substr(0, end + 5), "unended text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict_of(c.bytes), c.want) << c.what;
}

// One look of the watcher: the file's stamp at a time, after a change it
// was told of or not.
struct Look {
    const char* what;
    int64_t ms;   // time of the look
    int changed;  // the system told of a change before it
    int exists;   // the stamp seen
    int64_t size;
    int64_t mtime;
    uint64_t id;
    int ready;  // the rule hands the version over
};

TEST(Settle, AVersionIsHandedOverOnceItHeldStill) {
    // The shown version: 684 bytes, time 10, file 1.
    const Look looks[] = {
        {"a change told of, the file growing", 1000, 1, 1, 300, 20, 1, 0},
        {"still growing a look later", 1250, 0, 1, 500, 21, 1, 0},
        {"the same stamp, but not yet for the settling time", 1400, 1, 1, 500, 21, 1, 0},
        {"held still since its last change for 0.2 s", 1500, 0, 1, 500, 21, 1, 1},
        {"nothing told: no look counts", 2000, 0, 1, 900, 30, 1, 0},
        {"a change of another file: the version already handed over", 2100, 1, 1, 500, 21, 1, 0},
        {"... and a look later", 2400, 0, 1, 500, 21, 1, 0},
        {"deleted", 3000, 1, 0, 0, 0, 0, 0},
        {"still gone: the watch rests", 3300, 0, 0, 0, 0, 0, 0},
        {"written again", 4000, 1, 1, 684, 40, 2, 0},
        {"written again, settled", 4250, 0, 1, 684, 40, 2, 1},
        {"renamed over: same size and time, a file of its own", 5000, 1, 1, 684, 40, 3, 0},
        {"renamed over, settled", 5250, 0, 1, 684, 40, 3, 1},
        {"the same bytes rewritten: a new time", 6000, 1, 1, 684, 41, 3, 0},
        {"the same bytes rewritten, settled", 6300, 0, 1, 684, 41, 3, 1},
        {"size unchanged, contents new: a new time", 7000, 1, 1, 684, 42, 3, 0},
        {"a write during the settling", 7150, 1, 1, 684, 43, 3, 0},
        {"the settling starts again from it", 7300, 0, 1, 684, 43, 3, 0},
        {"settled after the last write", 7400, 0, 1, 684, 43, 3, 1},
    };
    WatchSettle settle;
    const WatchStamp shown = {1, 684, 10, 1};
    watch_settle_start(&settle, &shown, 0, 0);  // told of any change in the folder, not only the file
    for (const Look& l : looks) {
        if (l.changed)
            watch_settle_changed(&settle, l.ms * 1000000);
        WatchStamp stamp = {l.exists, l.size, l.mtime, l.id};
        EXPECT_EQ(watch_settle_look(&settle, &stamp, l.ms * 1000000), l.ready) << l.what;
    }
}

// The watcher's timing: asleep until told of a change, then a look a look's
// time later and one a look's time after each look that saw it change,
// never sooner. Told of each change of the file itself (inotify), the last
// change is known: the first look after it finds the version still.
TEST(Settle, TheWatcherLooksALookAfterAChangeAndNeverSooner) {
    const int64_t ms = 1000000;
    const WatchStamp shown = {1, 684, 10, 1}, next = {1, 900, 20, 1};
    for (int exact = 0; exact <= 1; exact++) {
        WatchSettle settle;
        watch_settle_start(&settle, &shown, 0, exact);
        EXPECT_EQ(watch_wait_ms(&settle, 0), -1) << exact;
        EXPECT_EQ(watch_look_due(&settle, 100 * ms), 0) << exact;
        watch_settle_changed(&settle, 1000 * ms);
        watch_settle_changed(&settle, 1100 * ms);  // the write goes on
        // Exact: a look's time after the last change; else after the first.
        int64_t first = exact ? 1350 : 1250;
        EXPECT_EQ(watch_wait_ms(&settle, 1200 * ms), (int)(first - 1200)) << exact;
        EXPECT_EQ(watch_look_due(&settle, (first - 1) * ms), 0) << exact;
        EXPECT_EQ(watch_look_due(&settle, first * ms), 1) << exact;
        // Exact, the version is known still since 1100; else this look first sees it.
        EXPECT_EQ(watch_settle_look(&settle, &next, first * ms), exact) << exact;
        if (!exact) {
            EXPECT_EQ(watch_wait_ms(&settle, first * ms), 250) << "seen changing: another look";
            EXPECT_EQ(watch_settle_look(&settle, &next, (first + 250) * ms), 1);
        }
        EXPECT_EQ(watch_wait_ms(&settle, 2000 * ms), -1) << "handed over: asleep again, " << exact;
    }
}

// The versions a writer leaves, each handed over by the rule as the
// watcher would and then read as the window reads it: taken, or kept with
// one line.
TEST(Settle, AHandedVersionIsTakenWhenWholeAndKeptWithOneLineWhenNot) {
    const std::string cube = binary_of(STL_CUBE, 12);
    const std::string sphere = binary_of(STL_SPHERE, 40);
    const std::string text = text_of(STL_CUBE, 12);
    struct Version {
        const char* what;
        std::string bytes;
        int taken;         // the model is replaced
        const char* line;  // the start of the line printed, or ""
    };
    const Version versions[] = {
        {"a growing binary, its count ahead", sphere.substr(0, 84 + 50 * 5), 0, "\nKept the shown model: "},
        {"the binary whole", sphere, 1, ""},
        {"empty", "", 0, "\nKept the shown model: "},
        {"garbage", std::string(777, '#'), 0, "\nKept the shown model: "},
        {"a text without endsolid", text.substr(0, text.rfind("endsolid")), 0, "\nKept the shown model: "},
        {"the text whole", text, 1, ""},
        {"the same bytes again", text, 1, ""},
    };
    std::string path = temp_path("watched.stl");
    write_bytes(path, cube);
    Model model;
    ViewerPlacement placement;
    ASSERT_TRUE(viewer_open_first(path.c_str(), &model, &placement));
    ViewerState state;
    display_null_script(nullptr, 0);
    viewer_start(&model, &state);
    viewer_state_file(&state, path.c_str(), 0, &placement);
    for (const Version& v : versions) {
        write_bytes(path, v.bytes);
        Facet* before = model.facets;
        int32_t count_before = model.count;
        std::string printed = printed_by([&] {
            state.reload = 1;  // as the watcher's ready version or F5 asks
            viewer_frame(&model, &state);
        });
        if (v.taken) {
            EXPECT_EQ(printed, "") << v.what;
            EXPECT_GT(model.count, 0) << v.what;
        } else {
            EXPECT_EQ(printed.rfind(v.line, 0), 0u) << v.what << ": " << printed;
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << v.what;
            EXPECT_EQ(model.facets, before) << v.what;
            EXPECT_EQ(model.count, count_before) << v.what;
        }
    }
    viewer_state_release(&state);
    free(model.facets);
    remove(path.c_str());
}

// A run of the viewer's frames on the model of path, with a script, and
// maybe a new version in frame reload_frame (0: none): reload_path latched
// during its present, as the snapshot's reload: does, or (RELOAD_ASKED) the
// bytes of reload_path written over path before it and the state's reload
// set, as the window's watcher does between frames. The last picture.
enum ReloadWay { RELOAD_LATCHED, RELOAD_ASKED };
PixelCapture run_frames(const std::string& path, const std::vector<NullKey>& keys, const std::vector<NullMouse>& mouse,
                        int32_t frames, int32_t reload_frame, const std::string& reload_path, ReloadWay way) {
    const std::string shown_bytes = read_bytes(path);
    Model model;
    ViewerPlacement placement;
    EXPECT_TRUE(viewer_open_first(path.c_str(), &model, &placement));
    NullFile file = {reload_frame, NULL_RELOAD, reload_path.c_str()};
    display_null_script(keys.data(), (int32_t)keys.size());
    display_null_mouse_script(mouse.data(), (int32_t)mouse.size());
    if (reload_frame && way == RELOAD_LATCHED)
        display_null_file_script(&file, 1);
    ViewerState state;
    viewer_start_threads(&model, &state, 3);
    viewer_state_file(&state, path.c_str(), 0, &placement);
    for (int32_t frame = 1; frame < frames; frame++) {
        if (frame == reload_frame && way == RELOAD_ASKED) {
            write_bytes(path, read_bytes(reload_path));
            state.reload = 1;
        }
        viewer_frame(&model, &state);
    }
    viewer_frame_picture(&model, &state);
    PixelCapture picture = capture_presented();
    display_null_mouse_script(nullptr, 0);
    display_null_script(nullptr, 0);
    viewer_state_release(&state);
    free(model.facets);
    write_bytes(path, shown_bytes);
    return picture;
}

// Whether two greys are within one level: the rounding that a new
// version's floats may differ by can move a facet's shade by a level.
int close_grey(Color a, Color b) {
    for (int shift = 0; shift < 24; shift += 8) {
        int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
        if (d < -1 || d > 1)
            return 0;
    }
    return 1;
}

// Pixels of a with no pixel of about the same grey within one pixel in b.
int32_t beyond_a_pixel(const PixelCapture& a, const PixelCapture& b) {
    int32_t far = 0;
    for (int32_t y = 0; y < FRAME_HEIGHT; y++)
        for (int32_t x = 0; x < FRAME_WIDTH; x++) {
            Color c = capture_at(a, x, y);
            int near = 0;
            for (int32_t dy = -1; dy <= 1 && !near; dy++)
                for (int32_t dx = -1; dx <= 1 && !near; dx++) {
                    int32_t nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < FRAME_WIDTH && ny < FRAME_HEIGHT &&
                           close_grey(capture_at(b, nx, ny), c);
                }
            far += !near;
        }
    return far;
}

int32_t differing(const PixelCapture& a, const PixelCapture& b) {
    int32_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        n += a.pixels[i] != b.pixels[i];
    return n;
}

struct ViewScript {
    const char* what;
    std::vector<NullKey> keys;
    std::vector<NullMouse> mouse;
};

// NOLINTNEXTLINE(cert-err58-cpp): a test's table; no memory for it ends the test anyway
const ViewScript view_scripts[] = {
    {"the first view", {}, {}},
    {"spins about all three axes, long past a turn",
     {{2, KEY_X}, {3, KEY_Y}, {4, KEY_Z}, {260, KEY_X}, {261, KEY_Y}, {262, KEY_Z}},
     {}},
    {"drags far past a turn", {}, {{2, NULL_DRAG, 900, -350}, {5, NULL_DRAG, -77, 1234}, {9, NULL_DRAG, 5, 5}}},
    {"drifts beside a spin, then stopped",
     {{2, KEY_LEFT}, {3, KEY_UP}, {4, KEY_Y}, {40, KEY_SPACE}, {41, KEY_Y}},
     {{20, NULL_PAN, 31, -17}}},
    {"the wheel both ways and the keypad zoom",
     {{2, KEY_PAD_PLUS}, {3, KEY_X}, {30, KEY_X}},
     {{5, NULL_WHEEL, 3, 0}, {9, NULL_WHEEL, -7, 0}, {12, NULL_WHEEL, 2, 0}}},
    {"a drift far off the centre, turned about it",
     {{2, KEY_RIGHT}, {60, KEY_SPACE}, {61, KEY_Z}, {62, KEY_X}, {150, KEY_Z}, {151, KEY_X}},
     {{70, NULL_WHEEL, -2, 0}}},
};

// After any of the inputs a reload of the very same bytes shows the
// picture again within a pixel: the new version is placed where the old
// one had been moved, the running motion going on across it.
TEST(KeptView, TheSameBytesReloadedShowWithinAPixel) {
    const std::string path = temp_path("kept.stl");
    const std::string copy = temp_path("kept_copy.stl");
    write_bytes(path, binary_of(STL_TORUS, 3000));
    write_bytes(copy, read_bytes(path));
    for (const ViewScript& s : view_scripts) {
        const int32_t frames = 300;
        PixelCapture kept = run_frames(path, s.keys, s.mouse, frames, 0, "", RELOAD_LATCHED);
        PixelCapture reloaded = run_frames(path, s.keys, s.mouse, frames, frames - 2, copy, RELOAD_LATCHED);
        EXPECT_GT(capture_count(kept), 0) << s.what;
        EXPECT_LE(differing(kept, reloaded), 400) << s.what;
        EXPECT_EQ(beyond_a_pixel(kept, reloaded), 0) << s.what;
        EXPECT_EQ(beyond_a_pixel(reloaded, kept), 0) << s.what;
    }
    remove(path.c_str());
    remove(copy.c_str());
}

// The snapshot's reload: is the window's (the state's reload between frames)
// through the same code, for a whole version and for one that is kept.
TEST(KeptView, TheSnapshotsReloadIsTheWindows) {
    const std::string path = temp_path("shown.stl");
    const std::string other = temp_path("other.stl");
    const std::string cut = temp_path("cut.stl");
    write_bytes(path, binary_of(STL_LETTER, 600));
    write_bytes(other, binary_of(STL_SPHERE, 500));
    write_bytes(cut, read_bytes(other).substr(0, 2000));
    const ViewScript& s = view_scripts[4];
    for (const std::string* version : {&other, &cut}) {
        PixelCapture latched = run_frames(path, s.keys, s.mouse, 40, 20, *version, RELOAD_LATCHED);
        PixelCapture asked = run_frames(path, s.keys, s.mouse, 40, 20, *version, RELOAD_ASKED);
        PixelCapture none = run_frames(path, s.keys, s.mouse, 40, 0, "", RELOAD_LATCHED);
        EXPECT_EQ(differing(latched, asked), 0) << *version;
        EXPECT_EQ(differing(latched, none) != 0, version == &other) << *version;
    }
    remove(path.c_str());
    remove(other.c_str());
    remove(cut.c_str());
}

std::atomic<int> wakes{0};
void count_wake() {
    wakes++;
}

// Waits, up to 10 s, for the watch to make a version ready.
int ready_within_10_s() {
    for (int i = 0; i < 1000; i++) {
        if (watch_take())
            return 1;
        usleep(10000);
    }
    return 0;
}

// The system's watch on its thread: a version written beside the file and
// renamed over it, and one written in place, are each made ready, with a
// wake of the window for each.
TEST(Watch, VersionsWrittenInPlaceOrRenamedOverAreMadeReady) {
    const std::string path = temp_path("watched_file.stl");
    const std::string beside = temp_path("watched_file.stl.new");
    write_bytes(path, binary_of(STL_CUBE, 12));
    wakes = 0;
    ASSERT_TRUE(watch_start(path.c_str(), count_wake));
    write_bytes(beside, binary_of(STL_SPHERE, 40));
    std::error_code error;
    std::filesystem::rename(beside, path, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(ready_within_10_s()) << "renamed over";
    int after_rename = wakes.load();
    EXPECT_GE(after_rename, 1);
    write_bytes(path, binary_of(STL_TORUS, 100));
    EXPECT_TRUE(ready_within_10_s()) << "written in place";
    EXPECT_GT(wakes.load(), after_rename);
    watch_stop();
    EXPECT_EQ(watch_take(), 0);
    remove(path.c_str());
}

}  // namespace
