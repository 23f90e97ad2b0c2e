// The SDL window on SDL's headless driver: what a present draws at each scale,
// the keys and mouse that reach the latches, the scales' placement and the
// ways out.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "blit_pattern.h"
#include "display/display.h"
#include "display/key_latch.h"
#include "display/mouse_latch.h"
#include "display/sdl/display_sdl.h"
#include "raster/raster.h"

// Each test starts on the dummy driver with no key pending and ends with the display closed,
// because the window and the latches are state shared by the whole process.
class SdlDisplayTest : public ::testing::Test {
protected:
    // The threadsafe style runs the test binary afresh for each death test, so the child does not
    // inherit SDL state or threads from the parent.
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        while (key_pressed())
            key_read();
    }
    // Also runs after tests that closed the display themselves, so a second close has to be
    // harmless.
    void TearDown() override { display_close(); }
};

static void open_display() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    display_open("Demo", FRAME_WIDTH, FRAME_HEIGHT);
}

// Queues a key press for the open window; nothing handles it until the next pump or present. The
// display must be open first, since the event carries that window's ID.
static void push_key(SDL_Keycode key, uint16_t modifiers, int repeat) {
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(display_sdl.window);
    e.key.state = SDL_PRESSED;
    e.key.repeat = (Uint8)repeat;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = modifiers;
    SDL_PushEvent(&e);
}

static void push_window_event(Uint8 event) {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(display_sdl.window);
    e.window.event = event;
    SDL_PushEvent(&e);
}

// The window's picture, read back from the renderer as 0x00RRGGBB.
static std::vector<uint32_t> read_window(int* width, int* height) {
    SDL_GetRendererOutputSize(display_sdl.renderer, width, height);
    std::vector<uint32_t> pixels((size_t)*width * *height);
    // The pitch is in bytes, four for each RGB888 pixel.
    SDL_RenderReadPixels(display_sdl.renderer, NULL, SDL_PIXELFORMAT_RGB888, pixels.data(), *width * 4);
    return pixels;
}

// Counts the window pixels that differ from the pattern stretched by scale.
static long stretch_mismatches(int scale) {
    int width = 0, height = 0;
    std::vector<uint32_t> shown = read_window(&width, &height);
    if (width != FRAME_WIDTH * scale || height != FRAME_HEIGHT * scale)
        return -1;
    long wrong = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            wrong += (shown[(size_t)y * width + x] & 0xFFFFFF) != blit_pattern_pixel(x / scale, y / scale);
    return wrong;
}

TEST_F(SdlDisplayTest, PresentShowsTheFrameStretchedWithoutBlending) {
    open_display();
    blit_pattern_draw();
    gfx_present();
    EXPECT_EQ(stretch_mismatches(1), 0);
    // Going back to 1 at the end checks shrinking as well as growing.
    for (int scale : {2, 4, 1}) {
        display_sdl_set_scale(scale);
        display_pump();  // the resize arrives as an event, and the repaint follows it
        EXPECT_EQ(stretch_mismatches(scale), 0) << "scale " << scale;
    }
}

TEST_F(SdlDisplayTest, RepaintShowsTheLastPresentNotTheFramebufferNow) {
    open_display();
    blit_pattern_draw();
    gfx_present();
    // With the framebuffer blank, a repaint that read it again would lose the pattern; the exposed
    // window has to be drawn from what the last present kept.
    gfx_clear();
    push_window_event(SDL_WINDOWEVENT_EXPOSED);
    display_pump();
    EXPECT_EQ(stretch_mismatches(1), 0);
}

TEST_F(SdlDisplayTest, ScalesAreCentredAndNeverCompound) {
    open_display();
    SDL_Rect screen;
    SDL_GetDisplayBounds(0, &screen);
    int x, y, w, h;
    SDL_GetWindowPosition(display_sdl.window, &x, &y);
    EXPECT_EQ(x, screen.x + (screen.w - 600) / 2);
    EXPECT_EQ(y, screen.y + (screen.h - 450) / 2);
    // The sizes are multiples of the 600 x 450 frame, not of the current window. Asking for 4
    // twice shows this: a compounding scale would reach 16 on the second call.
    for (int scale : {2, 4, 4, 1, 2}) {
        display_sdl_set_scale(scale);
        SDL_GetWindowSize(display_sdl.window, &w, &h);
        EXPECT_EQ(w, 600 * scale);
        EXPECT_EQ(h, 450 * scale);
        SDL_GetWindowPosition(display_sdl.window, &x, &y);
        // Even differences here, so plain halving is the centre, negative or not.
        EXPECT_EQ(x, screen.x + (screen.w - w) / 2) << "scale " << scale;
        EXPECT_EQ(y, screen.y + (screen.h - h) / 2) << "scale " << scale;
    }
    // Resizing must not leave anything in the key latch.
    EXPECT_EQ(key_pressed(), 0);
}

// A window one pixel wider than the screen sits at -1, as an arithmetic shift puts it.
TEST_F(SdlDisplayTest, OddOverhangRoundsDown) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The screen's bounds are needed to choose the window's size, so video has to be up before the
    // display opens.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Rect screen;
    SDL_GetDisplayBounds(0, &screen);
    display_open("Demo", screen.w + 1, screen.h + 3);
    display_sdl_set_scale(1);
    int x, y;
    SDL_GetWindowPosition(display_sdl.window, &x, &y);
    // The overhang is -1 across and -3 down. Rounding down gives -1 and -2, where division towards
    // zero would give 0 and -1.
    EXPECT_EQ(x, screen.x - 1);
    EXPECT_EQ(y, screen.y - 2);
}

struct PushedKey {
    SDL_Keycode key;
    uint16_t modifiers;
    int repeat;
};

// One case: the keys queued before a single present, then what key_pressed and key_read must
// return after it. The name labels a failure.
struct LatchCase {
    const char* name;
    std::vector<PushedKey> keys;
    int pressed;
    int code;
};

TEST_F(SdlDisplayTest, KeyDownsReachTheLatchAsVirtualKeys) {
    const LatchCase cases[] = {
        {"a letter", {{SDLK_a, KMOD_NONE, 0}}, 1, 65},
        {"keypad plus", {{SDLK_KP_PLUS, KMOD_NUM, 0}}, 1, 107},
        {"keypad minus", {{SDLK_KP_MINUS, KMOD_NONE, 0}}, 1, 109},
        {"keypad Enter", {{SDLK_KP_ENTER, KMOD_NONE, 0}}, 1, 13},
        {"the last of two wins", {{SDLK_LEFT, KMOD_NONE, 0}, {SDLK_UP, KMOD_NONE, 0}}, 1, 38},
        {"an auto-repeat latches again", {{SDLK_x, KMOD_NONE, 1}}, 1, 88},
        {"shift is a key of its own", {{SDLK_LSHIFT, KMOD_LSHIFT, 0}}, 1, 16},
        {"Alt+X is a system key", {{SDLK_x, KMOD_LALT, 0}}, 0, 0},
        {"Alt alone", {{SDLK_LALT, KMOD_NONE, 0}}, 0, 0},
        {"F10 is a system key", {{SDLK_F10, KMOD_NONE, 0}}, 0, 0},
        {"Alt+Escape does not end the program", {{SDLK_ESCAPE, KMOD_LALT, 0}}, 0, 0},
        {"a key without a code", {{SDLK_MUTE, KMOD_NONE, 0}}, 0, 0},
        {"Alt+2 scales and leaves the latch alone", {{SDLK_2, KMOD_LALT, 0}}, 0, 0},
    };
    open_display();
    for (const LatchCase& c : cases) {
        // Latching 0 and reading it clears the previous case's key, so a case that expects no key
        // reads 0 and not an old code.
        key_latch(0);
        key_read();
        for (const PushedKey& k : c.keys)
            push_key(k.key, k.modifiers, k.repeat);
        // The present also drains the event queue, which is how the pushed keys get to the latch.
        gfx_present();
        EXPECT_EQ(key_pressed(), c.pressed) << c.name;
        EXPECT_EQ(key_read(), c.code) << c.name;
    }
    // The last case, Alt+2, has doubled the 600 x 450 window. A case added after it that changes
    // the scale would break this check.
    int w, h;
    SDL_GetWindowSize(display_sdl.window, &w, &h);
    EXPECT_EQ(w, 1200);
    EXPECT_EQ(h, 900);
}

static void push_button(Uint32 type, Uint8 button) {
    SDL_Event e = {};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(display_sdl.window);
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

// Gives relative motion only, in window pixels; the latch's steps are expected in frame pixels, so
// the same motion counts for less at a larger scale.
static void push_motion(int dx, int dy) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(display_sdl.window);
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
}

static void push_wheel(int y, Uint32 direction) {
    SDL_Event e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(display_sdl.window);
    e.wheel.y = y;
    e.wheel.direction = direction;
    SDL_PushEvent(&e);
}

// Reads the latch as five numbers: turn right, turn down, drift right, drift down, wheel up.
// Reading also takes the steps out, so tests call it once at the start to discard leftovers.
static std::string mouse_text() {
    MouseSteps m;
    mouse_read(&m);
    return std::to_string(m.turn_right) + " " + std::to_string(m.turn_down) + " " + std::to_string(m.drift_right) +
           " " + std::to_string(m.drift_down) + " " + std::to_string(m.wheel_up);
}

// Buttons, motion and the wheel into the mouse latch, measured in frame
// pixels at each scale: left turns, right and middle drift, motion without a
// button counts nothing.
TEST_F(SdlDisplayTest, MouseEventsReachTheLatchInFramePixels) {
    open_display();
    mouse_text();
    struct Case {
        int scale;
        Uint8 button;
        int dx, dy;
        const char* want;
    };
    // A turn step is 5 frame pixels and a drift step 2, with fractions cut towards zero. At scale
    // 4 a left drag of 39 window pixels is 9.75 frame pixels, so 1 step; a right drag of 15 is
    // 3.75, also 1. The X1 button is neither a turn nor a drift.
    const Case cases[] = {
        {1, SDL_BUTTON_LEFT, 40, -10, "8 -2 0 0 0"}, {2, SDL_BUTTON_LEFT, 40, -10, "4 -1 0 0 0"},
        {4, SDL_BUTTON_LEFT, 39, -20, "1 -1 0 0 0"}, {1, SDL_BUTTON_RIGHT, -6, 4, "0 0 -3 2 0"},
        {1, SDL_BUTTON_MIDDLE, 5, -5, "0 0 2 -2 0"}, {4, SDL_BUTTON_RIGHT, 15, 16, "0 0 1 2 0"},
        {1, SDL_BUTTON_X1, 50, 50, "0 0 0 0 0"},
    };
    for (const Case& c : cases) {
        display_sdl_set_scale(c.scale);
        display_pump();
        // Were this counted as a turn, it would add 20 steps each way at scale 1.
        push_motion(100, 100);  // no button held
        push_button(SDL_MOUSEBUTTONDOWN, c.button);
        push_motion(c.dx, c.dy);
        push_button(SDL_MOUSEBUTTONUP, c.button);
        display_pump();
        // The steps are read after the release, so letting go must not discard what the drag had
        // already earned.
        EXPECT_EQ(mouse_text(), c.want) << "scale " << c.scale << ", button " << (int)c.button;
        EXPECT_EQ(mouse_held(), 0);
    }
    display_sdl_set_scale(1);
    push_wheel(2, SDL_MOUSEWHEEL_NORMAL);
    push_wheel(-3, SDL_MOUSEWHEEL_NORMAL);
    // A flipped wheel reports the opposite sign, so this 1 counts as -1 and the sum is 2 - 3 - 1 =
    // -2.
    push_wheel(1, SDL_MOUSEWHEEL_FLIPPED);
    display_pump();
    EXPECT_EQ(mouse_text(), "0 0 0 0 -2");
    EXPECT_EQ(key_pressed(), 0);
}

// A drag held over several drains carries what is below a step; losing the
// focus ends it as a release would.
TEST_F(SdlDisplayTest, HeldDragCarriesItsRemainderUntilTheFocusGoes) {
    open_display();
    mouse_text();
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    // Three pixels are short of the 5 a turn step takes, so this drain yields nothing yet.
    push_motion(3, 0);
    display_pump();
    EXPECT_EQ(mouse_text(), "0 0 0 0 0");
    EXPECT_EQ(mouse_held(), 1);
    // 3 + 3 makes 6: one step, with 1 pixel carried on.
    push_motion(3, 0);
    display_pump();
    EXPECT_EQ(mouse_text(), "1 0 0 0 0");
    // The carried pixel and these 3 make 4, still below a step. The 30 pixels after the focus is
    // lost would add whole steps if the drag were still counted.
    push_motion(3, 0);
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    push_motion(30, 0);
    display_pump();
    EXPECT_EQ(mouse_held(), 0);
    EXPECT_EQ(mouse_text(), "0 0 0 0 0");
    // The late release arrives when the drag has already ended.
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    display_pump();
}

TEST_F(SdlDisplayTest, ScreenSaverOffWhileOpenOnAfterClose) {
    // The screen saver switch acts on the current video driver, so video has to be started before
    // it can be turned off here.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_DisableScreenSaver();  // off before opening: closing must still switch it on
    open_display();
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    EXPECT_EQ(display_close(), 1);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    // The pointers must be cleared, not just released, so that later calls can tell the display is
    // closed.
    EXPECT_EQ(display_sdl.window, nullptr);
    EXPECT_EQ(display_sdl.frame_pixels, nullptr);
}

// Presenting and pumping without a window report 1 and must not open a new one.
TEST_F(SdlDisplayTest, PresentAfterCloseDoesNothing) {
    open_display();
    display_close();
    EXPECT_EQ(gfx_present(), 1);
    EXPECT_EQ(display_pump(), 1);
    EXPECT_EQ(display_sdl.window, nullptr);
}

// The ways out: each closes the display and ends the process with exit code 0.
static void present_after(void (*push)()) {
    open_display();
    push();
    gfx_present();
    fprintf(stderr, "still running\n");
    exit(3);
}

TEST_F(SdlDisplayTest, EscapeEndsTheProcessWithZero) {
    EXPECT_EXIT(present_after([] { push_key(SDLK_ESCAPE, KMOD_NONE, 0); }), ::testing::ExitedWithCode(0), "");
}

// Shift leaves Escape an ordinary key, unlike Alt, with which Escape must not end the program.
TEST_F(SdlDisplayTest, ShiftEscapeEndsTheProcessToo) {
    EXPECT_EXIT(present_after([] { push_key(SDLK_ESCAPE, KMOD_LSHIFT, 0); }), ::testing::ExitedWithCode(0), "");
}

TEST_F(SdlDisplayTest, CloseRequestEndsTheProcessWithZero) {
    EXPECT_EXIT(present_after([] { push_window_event(SDL_WINDOWEVENT_CLOSE); }), ::testing::ExitedWithCode(0), "");
}

TEST_F(SdlDisplayTest, QuitEndsTheProcessWithZero) {
    EXPECT_EXIT(present_after([] {
                    SDL_Event e = {};
                    e.type = SDL_QUIT;
                    SDL_PushEvent(&e);
                }),
                ::testing::ExitedWithCode(0), "");
}

// Only the key press is queued, with no close request behind it, so the display code itself has to
// turn Alt+F4 into an exit.
TEST_F(SdlDisplayTest, AltF4EndsTheProcessWithZero) {
    EXPECT_EXIT(present_after([] { push_key(SDLK_F4, KMOD_LALT, 0); }), ::testing::ExitedWithCode(0), "");
}

// With no display SDL would fall back to a driver that shows nothing.
// runtime_dir is XDG_RUNTIME_DIR, or null to leave it unset.
static void open_without_display(const char* driver, const char* runtime_dir = "/tmp") {
    // These changes to the environment stay in the death test's child. All three variables have to
    // go, since each can name a display to connect to.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("WAYLAND_SOCKET");
    if (runtime_dir)
        setenv("XDG_RUNTIME_DIR", runtime_dir, 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    if (driver)
        setenv("SDL_VIDEODRIVER", driver, 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    display_open("Demo", FRAME_WIDTH, FRAME_HEIGHT);
    // Reached only if a window opened; code 3 tells that apart from the refusal's code 1.
    fprintf(stderr, "opened on %s\n", SDL_GetCurrentVideoDriver());
    exit(3);
}

TEST_F(SdlDisplayTest, NoDisplayIsOneLineAndExitCodeOne) {
    // Only our line: without a runtime folder libwayland would print one of
    // its own if SDL let it try to connect.
    const char* want = "^stlview: cannot open a window: no X11 or Wayland display to connect to\n$";
    // The runtime folder is unset, then a relative path, then an existing folder; the message must
    // be the same for all three.
    EXPECT_EXIT(open_without_display(nullptr, nullptr), ::testing::ExitedWithCode(1), want);
    EXPECT_EXIT(open_without_display(nullptr, "relative"), ::testing::ExitedWithCode(1), want);
    EXPECT_EXIT(open_without_display(nullptr, "/tmp"), ::testing::ExitedWithCode(1), want);
}

// Naming a headless driver is a deliberate choice and must not be refused. In the list, x11 cannot
// connect without a display, so offscreen is the one left to open.
TEST_F(SdlDisplayTest, HeadlessDriversOpenWhenAskedFor) {
    for (const char* driver : {"offscreen", "dummy", "x11,offscreen"})
        EXPECT_EXIT(open_without_display(driver), ::testing::ExitedWithCode(3), "opened on") << driver;
}

// Exits 0 when the window opened with vsync set to want.
static void open_and_check_vsync(const char* env, const char* want) {
    if (env)
        setenv("SDL_RENDER_VSYNC", env, 1);
    else
        unsetenv("SDL_RENDER_VSYNC");
    open_display();
    const char* vsync = SDL_GetHint(SDL_HINT_RENDER_VSYNC);
    fprintf(stderr, "vsync %s\n", vsync ? vsync : "unset");
    // A wrong or unset hint gives 4, distinct from the 1 of a display that failed to open.
    exit(vsync && strcmp(vsync, want) == 0 ? 0 : 4);
}

TEST_F(SdlDisplayTest, VsyncByDefaultUnlessTheEnvironmentSaysOtherwise) {
    EXPECT_EXIT(open_and_check_vsync(nullptr, "1"), ::testing::ExitedWithCode(0), "vsync 1");
    EXPECT_EXIT(open_and_check_vsync("0", "0"), ::testing::ExitedWithCode(0), "vsync 0");
}

// A paced frame's work is timed from the end of one present to the start of
// the next (60 Hz here: the headless driver reports no rate); unpaced, no
// frame is timed.
TEST_F(SdlDisplayTest, WorkIsTimedBetweenPresentsWhenPaced) {
    // Static because 600 x 450 pixels of four bytes are 1,080,000 bytes, a lot for a stack.
    static uint32_t pixels[FRAME_WIDTH * FRAME_HEIGHT];
    for (const char* vsync : {"1", "0"}) {
        setenv("STLVIEW_VSYNC", vsync, 1);
        open_display();
        // Starts at -1 so that a rate left unwritten cannot pass for the expected 0.
        int64_t refresh = -1;
        display_present(pixels);
        EXPECT_EQ(display_work_ns(&refresh), 0) << "nothing timed before the first present ends";
        EXPECT_EQ(refresh, 0);
        SDL_Delay(30);
        display_present(pixels);
        int64_t work = display_work_ns(&refresh);
        if (strcmp(vsync, "1") == 0) {
            // SDL_Delay waits at least the 30 ms asked for, so there is a lower bound but no upper
            // one: a busy machine may take longer.
            EXPECT_GE(work, 30000000);
            // 1,000,000,000 ns / 60, cut to a whole number.
            EXPECT_EQ(refresh, 16666666);
        } else {
            EXPECT_EQ(work, 0);
            EXPECT_EQ(refresh, 0);
        }
        // Each pass has to open the display anew under its own setting.
        display_close();
    }
    // Later tests in this process would otherwise inherit the last value, 0.
    unsetenv("STLVIEW_VSYNC");
}
