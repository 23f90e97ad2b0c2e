// The renderer for the window: the accelerated one, unless its OpenGL is a
// software rasterizer, whose present costs far more CPU than SDL's own
// software renderer copying the frame to the window surface, which a
// shared-memory blit shows. Both show the same pixels.
#include <ctype.h>
#include <string.h>

#include "display/sdl/display_sdl.h"

enum { GL_RENDERER_NAME = 0x1F01 };  // glGetString's GL_RENDERER

typedef const unsigned char* (*GetString)(unsigned int name);

static int names_software(const char* name) {
    char lower[128];
    size_t n = 0;
    for (; name[n] && n + 1 < sizeof lower; n++)
        lower[n] = (char)tolower((unsigned char)name[n]);
    lower[n] = '\0';
    return strstr(lower, "llvmpipe") || strstr(lower, "softpipe") || strstr(lower, "swrast") ||
           strstr(lower, "software");
}

// Asks OpenGL for its renderer's name in a hidden window of its own.
static int gl_is_software() {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe)
        return 0;
    int software = 0;
    SDL_GLContext context = SDL_GL_CreateContext(probe);
    if (context) {
        GetString get_string = (GetString)SDL_GL_GetProcAddress("glGetString");
        const unsigned char* name = get_string ? get_string(GL_RENDERER_NAME) : NULL;
        software = name && names_software((const char*)name);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return software;
}

void display_sdl_choose_renderer() {
    // A renderer asked for by name is the one used; the shared-memory blit is X11's.
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const char* driver = SDL_GetCurrentVideoDriver();
    if ((asked && asked[0]) || !driver || strcmp(driver, "x11") != 0 || !gl_is_software())
        return;
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    // The window's own surface, shown by a shared-memory blit, not through OpenGL again.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
}
