// The scale chooser: a small window with the three zoom buttons, modal while
// open, as a system menu is. It draws its own text, so it needs no fonts and no
// helper program: it shows wherever the main window can.
#include "display/sdl/display_sdl.h"

// The layout, in chooser pixels: three buttons stacked, each with a margin.
enum {
    BUTTON_COUNT = 3,
    BUTTON_LEFT = 8,
    BUTTON_TOP = 8,
    BUTTON_WIDTH = 160,
    BUTTON_HEIGHT = 32,
    BUTTON_STEP = 40,  // from one button's top to the next
    CHOOSER_WIDTH = BUTTON_LEFT * 2 + BUTTON_WIDTH,
    CHOOSER_HEIGHT = BUTTON_TOP + BUTTON_COUNT * BUTTON_STEP,
    GLYPH_WIDTH = 5,
    GLYPH_HEIGHT = 7,
    GLYPH_SCALE = 2,
};

static const int button_scales[BUTTON_COUNT] = {1, 2, 4};
static const char* const button_texts[BUTTON_COUNT] = {"Zoom 1 x 1", "Zoom 2 x 2", "Zoom 4 x 4"};

// Just the letters the buttons use; each row is five bits, the leftmost highest.
struct Glyph {
    char c;
    uint8_t rows[GLYPH_HEIGHT];
};

// clang-format off
static const Glyph glyphs[] = {
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x15, 0x15}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
};
// clang-format on

struct Chooser {
    SDL_Window* window;
    SDL_Renderer* renderer;
    Uint32 window_id;
    int selected;  // the highlighted button, or -1
    int scale;     // the answer: 1, 2, 4, or 0 when dismissed
    int done;
};

static void draw_glyph(SDL_Renderer* r, int x, int y, char c) {
    for (const Glyph& g : glyphs) {
        if (g.c != c)
            continue;
        for (int row = 0; row < GLYPH_HEIGHT; row++)
            for (int col = 0; col < GLYPH_WIDTH; col++)
                if (g.rows[row] & (0x10 >> col)) {
                    SDL_Rect dot = {x + col * GLYPH_SCALE, y + row * GLYPH_SCALE, GLYPH_SCALE, GLYPH_SCALE};
                    SDL_RenderFillRect(r, &dot);
                }
    }
}

static void draw_button(SDL_Renderer* r, int index, int selected) {
    SDL_Rect box = {BUTTON_LEFT, BUTTON_TOP + index * BUTTON_STEP, BUTTON_WIDTH, BUTTON_HEIGHT};
    if (selected)
        SDL_SetRenderDrawColor(r, 0x30, 0x60, 0xB0, 0xFF);
    else
        SDL_SetRenderDrawColor(r, 0xC8, 0xC8, 0xC8, 0xFF);
    SDL_RenderFillRect(r, &box);
    const char* text = button_texts[index];
    int length = (int)SDL_strlen(text);
    int advance = (GLYPH_WIDTH + 1) * GLYPH_SCALE;
    int x = box.x + (BUTTON_WIDTH - (length * advance - GLYPH_SCALE)) / 2;
    int y = box.y + (BUTTON_HEIGHT - GLYPH_HEIGHT * GLYPH_SCALE) / 2;
    Uint8 ink = selected ? 0xFF : 0x00;
    SDL_SetRenderDrawColor(r, ink, ink, ink, 0xFF);
    for (int i = 0; i < length; i++)
        draw_glyph(r, x + i * advance, y, text[i]);
}

static void draw_chooser(const Chooser* c) {
    SDL_SetRenderDrawColor(c->renderer, 0xE8, 0xE8, 0xE8, 0xFF);
    SDL_RenderClear(c->renderer);
    for (int i = 0; i < BUTTON_COUNT; i++)
        draw_button(c->renderer, i, i == c->selected);
    SDL_RenderPresent(c->renderer);
}

// The button under a point of the chooser, or -1.
static int button_at(int x, int y) {
    if (x < BUTTON_LEFT || x >= BUTTON_LEFT + BUTTON_WIDTH || y < BUTTON_TOP)
        return -1;
    int index = (y - BUTTON_TOP) / BUTTON_STEP;
    if (index >= BUTTON_COUNT || (y - BUTTON_TOP) % BUTTON_STEP >= BUTTON_HEIGHT)
        return -1;
    return index;
}

static void finish(Chooser* c, int index) {
    c->scale = index >= 0 ? button_scales[index] : 0;
    c->done = 1;
}

// The keyboard belongs to the chooser while it is open, whichever window has focus.
static void chooser_key(Chooser* c, SDL_Keycode key) {
    switch (key) {
    case SDLK_1:
    case SDLK_KP_1: finish(c, 0); break;
    case SDLK_2:
    case SDLK_KP_2: finish(c, 1); break;
    case SDLK_4:
    case SDLK_KP_4: finish(c, 2); break;
    case SDLK_UP: c->selected = c->selected <= 0 ? BUTTON_COUNT - 1 : c->selected - 1; break;
    case SDLK_DOWN: c->selected = (c->selected + 1) % BUTTON_COUNT; break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (c->selected >= 0)
            finish(c, c->selected);
        break;
    case SDLK_ESCAPE: finish(c, -1); break;
    default: break;
    }
    if (!c->done)
        draw_chooser(c);
}

static void chooser_event(Chooser* c, const SDL_Event* e) {
    if (e->type == SDL_KEYDOWN) {
        chooser_key(c, e->key.keysym.sym);
    } else if (e->type == SDL_MOUSEMOTION && e->motion.windowID == c->window_id) {
        int index = button_at(e->motion.x, e->motion.y);
        if (index != c->selected) {
            c->selected = index;
            draw_chooser(c);
        }
    } else if (e->type == SDL_MOUSEBUTTONUP && e->button.windowID == c->window_id) {
        if (e->button.button == SDL_BUTTON_LEFT && button_at(e->button.x, e->button.y) >= 0)
            finish(c, button_at(e->button.x, e->button.y));
    } else if (e->type == SDL_WINDOWEVENT && e->window.windowID == c->window_id) {
        if (e->window.event == SDL_WINDOWEVENT_CLOSE)
            finish(c, -1);
        else if (e->window.event == SDL_WINDOWEVENT_EXPOSED)
            draw_chooser(c);
    } else if (e->type != SDL_MOUSEBUTTONDOWN && e->type != SDL_MOUSEBUTTONUP && e->type != SDL_MOUSEMOTION) {
        // Repaints, close requests and the end of the program, as outside the chooser.
        display_sdl_handle_event(e);
    }
}

int display_sdl_choose_scale() {
    SdlDisplay* d = &display_sdl;
    if (!d->window)
        return 0;
    int x, y, w, h;
    SDL_GetWindowPosition(d->window, &x, &y);
    SDL_GetWindowSize(d->window, &w, &h);
    int had_focus = (SDL_GetWindowFlags(d->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    Chooser c = {};
    c.selected = -1;
    c.window = SDL_CreateWindow(SDL_GetWindowTitle(d->window), x + (w - CHOOSER_WIDTH) / 2,
                                y + (h - CHOOSER_HEIGHT) / 2, CHOOSER_WIDTH, CHOOSER_HEIGHT,
                                SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
    if (!c.window)
        return 0;
    c.window_id = SDL_GetWindowID(c.window);
    c.renderer = SDL_CreateRenderer(c.window, -1, SDL_RENDERER_SOFTWARE);
    SDL_SetWindowModalFor(c.window, d->window);
    if (c.renderer)
        draw_chooser(&c);
    SDL_Event event;
    while (!c.done && c.renderer && SDL_WaitEvent(&event))
        chooser_event(&c, &event);
    if (c.renderer)
        SDL_DestroyRenderer(c.renderer);
    SDL_DestroyWindow(c.window);
    // Without a window manager nobody else hands the keyboard back.
    if (had_focus)
        SDL_SetWindowInputFocus(d->window);
    return c.scale;
}
