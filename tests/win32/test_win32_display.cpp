// The Win32 display window on a real window system (Wine in an X screen):
// geometry at open and after every zoom command, the system menu, the paint
// before the first frame, the key latch fed through the window procedure and
// the message queue, the screen saver switch, the blit of an asymmetric
// picture, and Escape or close ending a child process with exit code 0.
//
// The program re-runs itself with "--child-<mode>" for the cases that end
// the process; "--child-picture" serves tests/e2e/test_win32_window.sh.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "display/key_latch.h"
#include "display/mouse_latch.h"
#include "display/win32/display_win32.h"
#include "raster/raster.h"

namespace {

const char* const kTitle = "Demo";

struct Box {
    long x, y, width, height;
};

Box outer_box(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Box client_box(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    return {r.left, r.top, r.right, r.bottom};
}

// The slow, literal centring: floor of half the difference, in double.
long centred(long screen, long outer) {
    return (long)floor((double)(screen - outer) / 2.0);
}

int screen_saver_active() {
    BOOL active = 7;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    return active;
}

void clear_latch() {
    key_read();
    ASSERT_EQ(key_pressed(), 0);
}

// Opens the display for one test and closes it afterwards.
class OpenDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        display_open(kTitle, 600, 450);
        window = display_state.window;
        ASSERT_TRUE(IsWindow(window));
    }
    void TearDown() override {
        if (IsWindow(window))
            display_close();
    }
    HWND window = NULL;
};

// ---------------------------------------------------------------------------
// Centring helper

TEST(Win32Centring, FloorOfHalfTheDifference) {
    struct Case {
        int32_t screen, outer, expected;
    } cases[] = {
        {2560, 608, 976}, {2048, 477, 785}, {2048, 2385, -169},  // -337 -> -169, not -168
        {0, 197, -99},    {0, 196, -98},    {0, 1, -1},         {1, 0, 0}, {0, 0, 0}, {600, 2432, -916},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display_centred(c.screen, c.outer), c.expected) << c.screen << " - " << c.outer;
    for (int32_t d = -5000; d <= 5000; d++)
        ASSERT_EQ(display_centred(d, 0), centred(d, 0)) << d;
}

// ---------------------------------------------------------------------------
// Geometry

TEST_F(OpenDisplay, OpensWithFrameSizedClientCentredOnTheScreen) {
    Box client = client_box(window);
    EXPECT_EQ(client.width, 600);
    EXPECT_EQ(client.height, 450);

    RECT expected = {0, 0, 600, 450};
    AdjustWindowRect(&expected, WS_OVERLAPPEDWINDOW, FALSE);
    Box outer = outer_box(window);
    EXPECT_EQ(outer.width, expected.right - expected.left);
    EXPECT_EQ(outer.height, expected.bottom - expected.top);
    EXPECT_EQ(outer.x, centred(GetSystemMetrics(SM_CXSCREEN), outer.width));
    EXPECT_EQ(outer.y, centred(GetSystemMetrics(SM_CYSCREEN), outer.height));
    EXPECT_EQ(display_state.window_x, outer.x);
    EXPECT_EQ(display_state.window_y, outer.y);

    EXPECT_TRUE(IsWindowVisible(window));
    char text[16] = "";
    GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ(text, kTitle);
    GetClassNameA(window, text, sizeof text);
    EXPECT_STREQ(text, kTitle);
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & WS_OVERLAPPEDWINDOW, (LONG)WS_OVERLAPPEDWINDOW);
}

TEST_F(OpenDisplay, ClassAndBitmapDescription) {
    // The class of the window itself.
    EXPECT_EQ(GetClassLongA(window, GCL_STYLE), (DWORD)(CS_OWNDC | CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ((WNDPROC)GetClassLongPtrA(window, GCLP_WNDPROC), display_window_proc);
    EXPECT_EQ(GetClassLongPtrA(window, GCLP_HICON), 0);
    EXPECT_EQ(GetClassLongPtrA(window, GCLP_HICONSM), 0);
    EXPECT_EQ(GetClassLongPtrA(window, GCLP_HBRBACKGROUND), 0);
    EXPECT_EQ((HCURSOR)GetClassLongPtrA(window, GCLP_HCURSOR), LoadCursorA(NULL, IDC_ARROW));
    // A private DC: the one held is the one the window hands out.
    EXPECT_EQ(GetDC(window), display_state.dc);

    const DisplayBitmapInfo& info = display_state.bitmap_info;
    EXPECT_EQ(sizeof info, 40u + 16u);
    EXPECT_EQ(info.header.biSize, 40u);
    EXPECT_EQ(info.header.biWidth, 600);
    EXPECT_EQ(info.header.biHeight, -450);
    EXPECT_EQ(info.header.biPlanes, 1);
    EXPECT_EQ(info.header.biBitCount, 32);
    EXPECT_EQ(info.header.biCompression, (DWORD)BI_BITFIELDS);
    EXPECT_EQ(info.header.biSizeImage, 0u);
    EXPECT_EQ(info.header.biClrUsed, 0u);
    EXPECT_EQ(info.masks[0], 0x00FF0000u);
    EXPECT_EQ(info.masks[1], 0x0000FF00u);
    EXPECT_EQ(info.masks[2], 0x000000FFu);
    EXPECT_EQ(info.masks[3], 0u);
}

// The size the window system grants for a requested outer size: a sizable
// top-level window is held between the minimum and maximum tracking sizes.
long granted(long requested, int min_metric, int max_metric) {
    long lo = GetSystemMetrics(min_metric);
    long hi = GetSystemMetrics(max_metric);
    return requested < lo ? lo : requested > hi ? hi : requested;
}

enum Route { VIA_PROC, VIA_SEND };

void check_zoom(HWND window, const Box& base, WPARAM id, Route route) {
    SCOPED_TRACE("zoom id " + std::to_string(id) + (route == VIA_PROC ? " via proc" : " via send"));
    LRESULT result = route == VIA_PROC ? display_window_proc(window, WM_SYSCOMMAND, id, 0)
                                       : SendMessageA(window, WM_SYSCOMMAND, id, 0);
    EXPECT_EQ(result, 0);
    long scale = (long)(id & 7);
    long want_w = base.width * scale, want_h = base.height * scale;
    Box outer = outer_box(window);
    EXPECT_EQ(outer.x, centred(GetSystemMetrics(SM_CXSCREEN), want_w));
    EXPECT_EQ(outer.y, centred(GetSystemMetrics(SM_CYSCREEN), want_h));
    EXPECT_EQ(outer.width, granted(want_w, SM_CXMINTRACK, SM_CXMAXTRACK));
    EXPECT_EQ(outer.height, granted(want_h, SM_CYMINTRACK, SM_CYMAXTRACK));
    EXPECT_EQ(key_pressed(), 0);
    // The base of every zoom stays the opening size.
    EXPECT_EQ(display_state.outer_width, base.width);
    EXPECT_EQ(display_state.outer_height, base.height);
}

TEST_F(OpenDisplay, ZoomCommandsScaleTheOpeningSizeAndNeverCompound) {
    clear_latch();
    Box base = outer_box(window);
    // Menu ids, ids of the range that are not on the menu (scale = low three
    // bits, 0 asks for 0 x 0 at the centre), and sizes past the screen.
    const WPARAM ids[] = {1026, 1028, 1025, 1027, 1024, 1032, 1029, 1031, 1039, 1028, 1025};
    for (Route route : {VIA_PROC, VIA_SEND})
        for (WPARAM id : ids)
            check_zoom(window, base, id, route);
}

TEST_F(OpenDisplay, ZoomClientAreaGrowsByTheScaledFrame) {
    Box base = outer_box(window);
    long border_w = base.width - 600, border_h = base.height - 450;
    const long scales[] = {2, 4, 1};
    for (long scale : scales) {
        SendMessageA(window, WM_SYSCOMMAND, 1024 + scale, 0);
        Box client = client_box(window);
        EXPECT_EQ(client.width, base.width * scale - border_w) << scale;
        EXPECT_EQ(client.height, base.height * scale - border_h) << scale;
    }
    EXPECT_EQ(client_box(window).width, 600);
    EXPECT_EQ(client_box(window).height, 450);
}

TEST_F(OpenDisplay, ZoomOneRestoresAndRecentresAfterAMoveOrResize) {
    Box base = outer_box(window);
    SetWindowPos(window, NULL, 10, 20, 300, 200, SWP_NOZORDER);
    ASSERT_EQ(outer_box(window).width, 300);
    SendMessageA(window, WM_SYSCOMMAND, 1025, 0);
    Box outer = outer_box(window);
    EXPECT_EQ(outer.x, base.x);
    EXPECT_EQ(outer.y, base.y);
    EXPECT_EQ(outer.width, base.width);
    EXPECT_EQ(outer.height, base.height);
}

TEST_F(OpenDisplay, OtherSystemCommandsGetTheDefaultHandling) {
    Box base = outer_box(window);
    // Just outside the zoom range: default handling, no size change.
    for (WPARAM id : {(WPARAM)0x3FF, (WPARAM)0x410, (WPARAM)0x1402}) {
        EXPECT_EQ(display_window_proc(window, WM_SYSCOMMAND, id, 0), 0) << id;
        Box outer = outer_box(window);
        EXPECT_EQ(outer.width, base.width) << id;
        EXPECT_EQ(outer.x, base.x) << id;
    }
    SendMessageA(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(window));
    SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(window));
    SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(window));
    SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(outer_box(window).width, base.width);
}

// ---------------------------------------------------------------------------
// System menu

int system_menu_items(HWND window) {
    return GetMenuItemCount(GetSystemMenu(window, FALSE));
}

TEST_F(OpenDisplay, SystemMenuEndsWithTheThreeZoomItems) {
    HMENU menu = GetSystemMenu(window, FALSE);
    int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 3);
    const struct {
        const char* text;
        UINT id;
    } items[] = {{"Zoom 1 x 1", 1025}, {"Zoom 2 x 2", 1026}, {"Zoom 4 x 4", 1028}};
    for (int i = 0; i < 3; i++) {
        int position = count - 3 + i;
        char text[64] = "";
        GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, items[i].text) << position;
        EXPECT_EQ(GetMenuItemID(menu, position), items[i].id) << position;
        EXPECT_EQ(GetMenuState(menu, position, MF_BYPOSITION) & (MF_SEPARATOR | MF_GRAYED | MF_CHECKED), 0u);
    }

    // Three items and nothing else (no separator) beyond a plain window's menu.
    HWND plain = CreateWindowExA(0, "STATIC", "plain", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(IsWindow(plain));
    EXPECT_EQ(count, system_menu_items(plain) + 3);
    DestroyWindow(plain);
}

// ---------------------------------------------------------------------------
// Paint

COLORREF client_pixel(int x, int y) {
    return GetPixel(display_state.dc, x, y);
}

TEST_F(OpenDisplay, PaintBeforeTheFirstPresentDrawsNothingAndReturnsZero) {
    ASSERT_EQ(display_state.frame_pixels, nullptr);
    RECT all = {0, 0, 600, 450};
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(display_state.dc, &all, green);
    DeleteObject(green);
    ASSERT_EQ(client_pixel(300, 200), RGB(0, 200, 0));

    InvalidateRect(window, NULL, FALSE);
    EXPECT_EQ(display_window_proc(window, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(client_pixel(0, 0), RGB(0, 200, 0));
    EXPECT_EQ(client_pixel(300, 200), RGB(0, 200, 0));
    EXPECT_EQ(client_pixel(599, 449), RGB(0, 200, 0));
    EXPECT_EQ(SendMessageA(window, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(client_pixel(300, 200), RGB(0, 200, 0));
    // Chosen here: the frameless paint validates, so a drain before the first
    // present ends (see the --child-pump case).
    RECT update;
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
}

TEST_F(OpenDisplay, PresentLeavesNoPaintPendingAndKeepsTheFrameInPlace) {
    static uint32_t frame[600 * 450];
    display_present(frame);
    EXPECT_EQ(display_state.frame_pixels, frame);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    EXPECT_NE(display_close(), 0);
    EXPECT_EQ(display_state.frame_pixels, nullptr);
    EXPECT_FALSE(IsWindow(window));
}

// A paced frame's work is timed from the end of one present to the start of
// the next, at the monitor's refresh; unpaced, no frame is timed.
TEST(Win32Pace, WorkIsTimedBetweenPresentsWhenPaced) {
    static uint32_t frame[600 * 450];
    static char settings[][20] = {"STLVIEW_VSYNC=1", "STLVIEW_VSYNC=0"};
    for (int paced = 1; paced >= 0; paced--) {
        putenv(settings[1 - paced]);
        display_open(kTitle, 600, 450);
        int64_t refresh = -1;
        display_present(frame);
        EXPECT_EQ(display_work_ns(&refresh), 0) << "nothing timed before the first present ends";
        EXPECT_EQ(refresh, 0);
        Sleep(30);
        display_present(frame);
        int64_t work = display_work_ns(&refresh);
        if (paced) {
            EXPECT_GE(work, 29000000);  // Sleep may end up to a millisecond early by the counter
            EXPECT_GT(refresh, 0);
        } else {
            EXPECT_EQ(work, 0);
            EXPECT_EQ(refresh, 0);
        }
        display_close();
    }
    putenv(settings[0]);
}

// ---------------------------------------------------------------------------
// Key latch through the window procedure and the message queue

LRESULT key_down(HWND window, WPARAM key, LPARAM data = 0) {
    return display_window_proc(window, WM_KEYDOWN, key, data);
}

TEST_F(OpenDisplay, TwoKeysLatchTheSecondAndReadingDoesNotClearTheCode) {
    clear_latch();
    EXPECT_EQ(key_down(window, 'A'), 0);
    EXPECT_EQ(key_down(window, VK_LEFT), 0);
    EXPECT_EQ(key_pressed(), 1);
    EXPECT_EQ(key_read(), VK_LEFT);
    EXPECT_EQ(key_pressed(), 0);
    EXPECT_EQ(key_read(), VK_LEFT);
    EXPECT_EQ(key_pressed(), 0);
}

TEST_F(OpenDisplay, EveryAutoRepeatLatchesAgain) {
    clear_latch();
    // Repeat count 1, previous state down (bit 30): each repeat latches anew.
    const LPARAM repeat = 0x40000001;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(key_down(window, VK_UP, i == 0 ? 1 : repeat), 0);
        EXPECT_EQ(key_pressed(), 1) << i;
        EXPECT_EQ(key_read(), VK_UP) << i;
        EXPECT_EQ(key_pressed(), 0) << i;
    }
}

TEST_F(OpenDisplay, KeyCodeIsTheLowByteOfWParam) {
    struct Case {
        WPARAM wparam;
        int code;
    } cases[] = {{0x141, 0x41}, {0xFF, 0xFF}, {0x10D, 0x0D}, {0, 0}, {107, 107}, {109, 109}};
    for (const Case& c : cases) {
        clear_latch();
        EXPECT_EQ(key_down(window, c.wparam), 0);
        EXPECT_EQ(key_pressed(), 1);
        EXPECT_EQ(key_read(), c.code) << c.wparam;
    }
}

TEST_F(OpenDisplay, KeysPostedBetweenPresentsLeaveOnlyTheLastAndNoOtherMessageLatches) {
    static uint32_t frame[600 * 450];
    display_present(frame);
    clear_latch();

    PostMessageA(window, WM_KEYDOWN, 'X', 0);
    PostMessageA(window, WM_KEYDOWN, 'Y', 0);
    PostMessageA(window, WM_KEYDOWN, 'Y', 0x40000001);
    PostMessageA(window, WM_KEYDOWN, VK_RETURN, 0);
    display_present(frame);
    EXPECT_EQ(key_pressed(), 1);
    EXPECT_EQ(key_read(), VK_RETURN);

    // Key-ups, characters and system keys go to the default handling.
    PostMessageA(window, WM_KEYUP, 'Z', 0xC0000001);
    PostMessageA(window, WM_CHAR, 'z', 0);
    PostMessageA(window, WM_SYSKEYDOWN, 'X', 0);
    PostMessageA(window, WM_SYSKEYUP, 'X', 0xC0000001);
    display_present(frame);
    EXPECT_EQ(key_pressed(), 0);
    EXPECT_EQ(key_read(), VK_RETURN);

    // The drain takes only this window's messages: a thread message stays queued.
    PostThreadMessageA(GetCurrentThreadId(), WM_APP, 1, 2);
    display_pump();
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, (HWND)-1, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
}

// ---------------------------------------------------------------------------
// Screen saver

std::string mouse_text() {
    MouseSteps m;
    mouse_read(&m);
    return std::to_string(m.turn_right) + " " + std::to_string(m.turn_down) + " " + std::to_string(m.drift_right) +
           " " + std::to_string(m.drift_down) + " " + std::to_string(m.wheel_up);
}

LPARAM at(int x, int y) {
    return MAKELPARAM((WORD)(short)x, (WORD)(short)y);
}

// Buttons and motion into the mouse latch in frame pixels, at the scale the
// zoom command gave: left turns, right and middle drift; positions past the
// client area (a captured drag outside it) count as well.
TEST_F(OpenDisplay, MouseMessagesReachTheLatchInFramePixels) {
    mouse_text();
    struct Case {
        int zoom;
        UINT down, up;
        int dx, dy;
        const char* want;
    };
    const Case cases[] = {
        {1, WM_LBUTTONDOWN, WM_LBUTTONUP, 40, -10, "8 -2 0 0 0"},
        {2, WM_LBUTTONDOWN, WM_LBUTTONUP, 40, -10, "4 -1 0 0 0"},
        {4, WM_LBUTTONDOWN, WM_LBUTTONUP, 39, -20, "1 -1 0 0 0"},
        {1, WM_RBUTTONDOWN, WM_RBUTTONUP, -6, 4, "0 0 -3 2 0"},
        {1, WM_MBUTTONDOWN, WM_MBUTTONUP, 5, -5, "0 0 2 -2 0"},
        {4, WM_RBUTTONDOWN, WM_RBUTTONUP, 15, 16, "0 0 1 2 0"},
        {1, WM_LBUTTONDOWN, WM_LBUTTONUP, 700, -400, "140 -80 0 0 0"},
    };
    for (const Case& c : cases) {
        SendMessageA(window, WM_SYSCOMMAND, 1024 + c.zoom, 0);
        SendMessageA(window, WM_MOUSEMOVE, 0, at(10, 10));  // no button held
        SendMessageA(window, c.down, 0, at(300, 225));
        SendMessageA(window, WM_MOUSEMOVE, 0, at(300 + c.dx / 2, 225 + c.dy / 2));
        SendMessageA(window, WM_MOUSEMOVE, 0, at(300 + c.dx, 225 + c.dy));
        SendMessageA(window, c.up, 0, at(300 + c.dx, 225 + c.dy));
        SendMessageA(window, WM_MOUSEMOVE, 0, at(0, 0));
        EXPECT_EQ(mouse_text(), c.want) << "zoom " << c.zoom << ", message " << c.down;
        EXPECT_EQ(mouse_held(), 0);
    }
    SendMessageA(window, WM_SYSCOMMAND, 1025, 0);
    EXPECT_EQ(key_pressed(), 0);
}

// Wheel deltas in whole notches of 120, finer ones gathered; losing the
// capture ends a drag, dropping what is below a step.
TEST_F(OpenDisplay, WheelNotchesAndALostCapture) {
    mouse_text();
    const int deltas[] = {120, 240, -360, 60, 60, -30};
    for (int d : deltas)
        SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)d), 0);
    EXPECT_EQ(mouse_text(), "0 0 0 0 1");
    SendMessageA(window, WM_LBUTTONDOWN, 0, at(100, 100));
    SendMessageA(window, WM_MOUSEMOVE, 0, at(108, 100));
    EXPECT_EQ(mouse_held(), 1);
    SendMessageA(window, WM_CAPTURECHANGED, 0, 0);
    EXPECT_EQ(mouse_held(), 0);
    SendMessageA(window, WM_MOUSEMOVE, 0, at(200, 100));
    SendMessageA(window, WM_LBUTTONUP, 0, at(200, 100));
    EXPECT_EQ(mouse_text(), "1 0 0 0 0");
}

TEST(Win32ScreenSaver, OffWhileOpenAndOnAfterCloseWhateverItWasBefore) {
    for (BOOL before : {FALSE, TRUE}) {
        SCOPED_TRACE(before ? "on before open" : "off before open");
        SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, before, NULL, 0);
        ASSERT_EQ(screen_saver_active(), before);
        display_open(kTitle, 600, 450);
        EXPECT_EQ(screen_saver_active(), 0);
        EXPECT_NE(display_close(), 0);
        EXPECT_EQ(screen_saver_active(), 1);
    }
}

// ---------------------------------------------------------------------------
// Blit

// An "F" of red on blue over a 6 x 5 grid of cells, with single-pixel
// markers in two corners: no symmetry, and red and blue swapped shows. The
// top byte is set to show that it is ignored.
const char* const kPicture[5] = {".####.", ".#....", ".###..", ".#....", ".#...."};
const Color kRed = 0xABFF0000, kBlue = 0xAB0000FF, kGreen = 0x0000FF00, kWhite = 0x00FFFFFF;

void draw_picture() {
    for (int32_t y = 0; y < FRAME_HEIGHT; y++)
        for (int32_t x = 0; x < FRAME_WIDTH; x++)
            gfx_plot(x, y, kPicture[y / 90][x / 100] == '#' ? kRed : kBlue);
    gfx_plot(0, 0, kGreen);
    gfx_plot(FRAME_WIDTH - 1, FRAME_HEIGHT - 1, kWhite);
}

// The client area as 0x00RRGGBB pixels, top row first.
std::vector<uint32_t> read_client(int* width, int* height) {
    Box client = client_box(display_state.window);
    *width = (int)client.width;
    *height = (int)client.height;
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = *width;
    info.bmiHeader.biHeight = -*height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    HDC memory = CreateCompatibleDC(display_state.dc);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, *width, *height, display_state.dc, 0, 0, SRCCOPY);
    GdiFlush();
    const uint32_t* p = (const uint32_t*)bits;
    std::vector<uint32_t> pixels(p, p + (size_t)*width * *height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    for (uint32_t& v : pixels)
        v &= 0xFFFFFF;
    return pixels;
}

// Every client pixel must show a frame pixel next to where a stretch of the
// whole frame over the whole client area puts it; the corners must match.
void check_stretched(const std::vector<uint32_t>& shown, int width, int height) {
    const Color* frame = gfx_pixels();
    int bad = 0;
    for (int y = 0; y < height && bad < 10; y++) {
        for (int x = 0; x < width && bad < 10; x++) {
            long sx = (long)x * FRAME_WIDTH / width, sy = (long)y * FRAME_HEIGHT / height;
            bool found = false;
            for (long dy = -1; dy <= 1 && !found; dy++)
                for (long dx = -1; dx <= 1 && !found; dx++) {
                    long fx = sx + dx, fy = sy + dy;
                    if (fx >= 0 && fy >= 0 && fx < FRAME_WIDTH && fy < FRAME_HEIGHT)
                        found = (frame[fy * FRAME_WIDTH + fx] & 0xFFFFFF) == shown[(size_t)y * width + x];
                }
            if (!found) {
                bad++;
                ADD_FAILURE() << "client pixel (" << x << ", " << y << ") = " << std::hex
                              << shown[(size_t)y * width + x];
            }
        }
    }
    EXPECT_EQ(shown[0], kGreen);
    EXPECT_EQ(shown[(size_t)height * width - 1], kWhite);
}

TEST(Win32Blit, FramebufferShownUprightUnswappedAndStretchedWhenZoomed) {
    gfx_clear();
    draw_picture();
    gfx_open();
    gfx_present();
    EXPECT_EQ(display_state.frame_pixels, gfx_pixels());  // read in place, not copied

    int width = 0, height = 0;
    std::vector<uint32_t> shown = read_client(&width, &height);
    ASSERT_EQ(width, FRAME_WIDTH);
    ASSERT_EQ(height, FRAME_HEIGHT);
    int bad = 0;
    for (int i = 0; i < FRAME_WIDTH * FRAME_HEIGHT && bad < 10; i++)
        if (shown[i] != (gfx_pixels()[i] & 0xFFFFFF)) {
            bad++;
            ADD_FAILURE() << "pixel (" << i % FRAME_WIDTH << ", " << i / FRAME_WIDTH << ") = " << std::hex << shown[i];
        }
    EXPECT_EQ(shown[0], kGreen);
    EXPECT_EQ(shown[1], 0x0000FFu);              // blue, top-left cell
    EXPECT_EQ(shown[100 + 1 * 600], 0xFF0000u);  // red, the F's top bar

    // Zoom 2 x 2: the system asks for a repaint, which shows the last frame
    // stretched; no further present is needed.
    SendMessageA(display_state.window, WM_SYSCOMMAND, 1026, 0);
    display_pump();
    shown = read_client(&width, &height);
    SCOPED_TRACE("zoom 2 x 2");
    ASSERT_GT(width, 2 * FRAME_WIDTH);
    ASSERT_GT(height, 2 * FRAME_HEIGHT);
    check_stretched(shown, width, height);

    // A window resized by other means gets the whole frame over it too, the
    // aspect ratio not kept. (Only enlarged: no stretch mode is set, so a
    // shrinking blit may merge pixels.)
    SCOPED_TRACE("resized to 1501 x 700");
    SetWindowPos(display_state.window, NULL, 0, 0, 1501, 700, SWP_NOZORDER | SWP_NOMOVE);
    gfx_present();
    shown = read_client(&width, &height);
    check_stretched(shown, width, height);
    gfx_close();
}

// ---------------------------------------------------------------------------
// Child processes: cases that end the process

// Runs this program with "--child-<mode>" and returns its exit code, or -1 if
// it had not ended after the timeout. act, if given, runs once the child's
// window is up, with that window.
struct Child {
    PROCESS_INFORMATION process;
    HWND window;
};

BOOL CALLBACK find_child_window(HWND window, LPARAM param) {
    Child* child = (Child*)param;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    if (pid == child->process.dwProcessId && strcmp(name, kTitle) == 0 && IsWindowVisible(window)) {
        child->window = window;
        return FALSE;
    }
    return TRUE;
}

bool start_child(const char* mode, Child* child) {
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, sizeof path);
    std::string command = std::string("\"") + path + "\" --child-" + mode;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    memset(child, 0, sizeof *child);
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    return CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &child->process) != 0;
}

bool wait_for_child_window(Child* child) {
    for (int i = 0; i < 200 && !child->window; i++) {
        EnumWindows(find_child_window, (LPARAM)child);
        if (!child->window)
            Sleep(50);
    }
    return child->window != NULL;
}

long finish_child(Child* child, DWORD timeout_ms) {
    long code = -1;
    if (WaitForSingleObject(child->process.hProcess, timeout_ms) == WAIT_OBJECT_0) {
        DWORD exit_code = 0;
        GetExitCodeProcess(child->process.hProcess, &exit_code);
        code = (long)exit_code;
    } else {
        TerminateProcess(child->process.hProcess, 99);
        WaitForSingleObject(child->process.hProcess, 5000);
    }
    CloseHandle(child->process.hThread);
    CloseHandle(child->process.hProcess);
    return code;
}

// What a child started in --child-present does when left alone.
const long kChildFellThrough = 7;

// The screen saver switch as a process started now reads it. (A process
// keeps its own reading once made, so the test program cannot see another
// process change it.)
long saver_seen_by_new_process() {
    Child reader;
    if (!start_child("saver", &reader))
        return -1;
    return finish_child(&reader, 20000);
}

TEST(Win32Child, LatchIsEmptyBeforeAnyKey) {
    Child child;
    ASSERT_TRUE(start_child("fresh-latch", &child));
    // Exit code: pressed * 1000 + code, before and after a read, and with a window open.
    EXPECT_EQ(finish_child(&child, 20000), 0);
}

TEST(Win32Child, DrainBeforeTheFirstPresentEnds) {
    Child child;
    ASSERT_TRUE(start_child("pump", &child));
    EXPECT_EQ(finish_child(&child, 20000), 5);
}

TEST(Win32Child, EscapeThroughTheWindowProcedureExitsWithZero) {
    Child child;
    ASSERT_TRUE(start_child("escape-proc", &child));
    EXPECT_EQ(finish_child(&child, 20000), 0);
    EXPECT_EQ(saver_seen_by_new_process(), 1);  // its display was closed
}

// Posts one message to a presenting child's window; the child must end with
// exit code 0, having closed its display (the screen saver is on again).
void check_child_ends(UINT message, WPARAM wparam, const char* what) {
    SCOPED_TRACE(what);
    Child child;
    ASSERT_TRUE(start_child("present", &child));
    ASSERT_TRUE(wait_for_child_window(&child));
    EXPECT_EQ(saver_seen_by_new_process(), 0);  // the child's display is open
    // A key that is not Escape leaves it running.
    PostMessageA(child.window, WM_KEYDOWN, 'A', 0);
    Sleep(300);
    EXPECT_EQ(WaitForSingleObject(child.process.hProcess, 0), (DWORD)WAIT_TIMEOUT);
    PostMessageA(child.window, message, wparam, 0);
    EXPECT_EQ(finish_child(&child, 20000), 0);
    EXPECT_EQ(saver_seen_by_new_process(), 1);
}

TEST(Win32Child, EscapeKeyEndsTheProcessWithZero) {
    check_child_ends(WM_KEYDOWN, VK_ESCAPE, "Escape");
    check_child_ends(WM_KEYDOWN, 0x100 | VK_ESCAPE, "Escape with high bits in wParam");
}

TEST(Win32Child, CloseEndsTheProcessWithZero) {
    check_child_ends(WM_CLOSE, 0, "WM_CLOSE");
    check_child_ends(WM_SYSCOMMAND, SC_CLOSE, "system menu Close");
}

// ---------------------------------------------------------------------------
// Child modes

int child_fresh_latch() {
    int before = key_pressed() * 1000 + key_read();
    display_open(kTitle, 600, 450);
    int open = key_pressed() * 1000 + key_read();
    display_close();
    return before + open;
}

int child_pump() {
    display_open(kTitle, 600, 450);
    InvalidateRect(display_state.window, NULL, TRUE);
    display_pump();
    display_pump();
    display_close();
    return 5;
}

int child_escape_proc() {
    static uint32_t frame[600 * 450];
    display_open(kTitle, 600, 450);
    display_present(frame);
    display_window_proc(display_state.window, WM_KEYDOWN, VK_ESCAPE, 0);
    return (int)kChildFellThrough;
}

int child_present() {
    static uint32_t frame[600 * 450];
    display_open(kTitle, 600, 450);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 15000)
        display_present(frame);
    return (int)kChildFellThrough;
}

// For the X-level script: shows the blit picture and prints every key read.
int child_picture() {
    gfx_clear();
    draw_picture();
    gfx_open();
    printf("open\n");
    fflush(stdout);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 120000) {
        gfx_present();
        if (key_pressed()) {
            printf("key %d\n", key_read());
            fflush(stdout);
        }
    }
    return (int)kChildFellThrough;
}

int run_child(const char* mode) {
    if (strcmp(mode, "fresh-latch") == 0)
        return child_fresh_latch();
    if (strcmp(mode, "pump") == 0)
        return child_pump();
    if (strcmp(mode, "escape-proc") == 0)
        return child_escape_proc();
    if (strcmp(mode, "present") == 0)
        return child_present();
    if (strcmp(mode, "picture") == 0)
        return child_picture();
    if (strcmp(mode, "saver") == 0)
        return screen_saver_active();
    return 100;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strncmp(argv[1], "--child-", 8) == 0)
        return run_child(argv[1] + 8);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
