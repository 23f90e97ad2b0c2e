// The turntable's frames: each drawn into the marked framebuffer from a copy
// of the turned model in file order, its drawn box kept; then all set in the
// union of the boxes, scaled when asked, and handed to the GIF encoder.
#include "tools/turntable.h"

#include <stdlib.h>
#include <string.h>

#include "pool/pool.h"
#include "raster/raster.h"
#include "tools/gif.h"
#include "tools/image_write.h"
#include "tools/thumbnail.h"
#include "viewer/viewer.h"

// A frame's drawn box and its pixels there, undrawn ones marked.
struct FrameCrop {
    ThumbnailBox box;
    uint32_t* pixels;
};

static int keep_crop(const uint32_t* frame, FrameCrop* crop) {
    if (!thumbnail_drawn_box(frame, FRAME_WIDTH, FRAME_HEIGHT, &crop->box)) {
        crop->box = ThumbnailBox{0, 0, 0, 0};
        crop->pixels = nullptr;
        return 1;
    }
    size_t width = (size_t)crop->box.width;
    crop->pixels = (uint32_t*)malloc(width * (size_t)crop->box.height * sizeof(uint32_t));
    if (!crop->pixels)
        return 0;
    for (int32_t y = 0; y < crop->box.height; y++)
        memcpy(crop->pixels + (size_t)y * width, frame + (size_t)(crop->box.y + y) * FRAME_WIDTH + (size_t)crop->box.x,
               width * sizeof(uint32_t));
    return 1;
}

// The settled frame of the copy, fitted as a snapshot fits it.
static void draw_settled(Model* copy) {
    viewer_fit(copy);
    ViewerState state;
    viewer_state_init(&state);
    viewer_sort_and_update_facing(copy, &state.max_facing);
    thumbnail_mark_frame();
    viewer_draw_facets(copy, state.cull_enabled, state.zoom, state.max_facing);
}

// Every frame's crop; the model ends turned by the view and all but the last
// frame's steps.
static int draw_frames(Model* model, const TurntableRequest* request, FrameCrop* crops) {
    size_t bytes = (size_t)model->count * sizeof(Facet);
    Model copy = {(Facet*)malloc(bytes ? bytes : 1), model->count};
    if (!copy.facets)
        return 0;
    snap_turn(model, request->turns, request->turn_count);
    const SnapTurn step = {1, TURNTABLE_STEPS / request->frames};
    int ok = 1;
    for (int32_t k = 0; ok && k < request->frames; k++) {
        if (k > 0)
            snap_turn(model, &step, 1);
        if (bytes)  // an empty model may hold no block
            memcpy(copy.facets, model->facets, bytes);
        draw_settled(&copy);
        ok = keep_crop(gfx_pixels(), &crops[k]);
    }
    free(copy.facets);
    return ok;
}

// The union of the drawn boxes; a 1 x 1 box when nothing was drawn.
static ThumbnailBox union_box(const FrameCrop* crops, int32_t count) {
    int32_t x0 = FRAME_WIDTH, y0 = FRAME_HEIGHT, x1 = 0, y1 = 0;
    for (int32_t k = 0; k < count; k++) {
        const ThumbnailBox* b = &crops[k].box;
        if (b->width == 0)
            continue;
        x0 = b->x < x0 ? b->x : x0;
        y0 = b->y < y0 ? b->y : y0;
        x1 = b->x + b->width > x1 ? b->x + b->width : x1;
        y1 = b->y + b->height > y1 ? b->y + b->height : y1;
    }
    if (x1 == 0)
        return ThumbnailBox{0, 0, 1, 1};
    return ThumbnailBox{x0, y0, x1 - x0, y1 - y0};
}

// The crop set in the union box, marked where it drew nothing.
static void place_crop(const FrameCrop* crop, ThumbnailBox all, uint32_t* out) {
    size_t count = (size_t)all.width * (size_t)all.height;
    for (size_t i = 0; i < count; i++)
        out[i] = THUMBNAIL_UNDRAWN;
    for (int32_t y = 0; y < crop->box.height; y++)
        memcpy(out + (size_t)(crop->box.y - all.y + y) * (size_t)all.width + (size_t)(crop->box.x - all.x),
               crop->pixels + (size_t)y * (size_t)crop->box.width, (size_t)crop->box.width * sizeof(uint32_t));
}

// One channel of an opaque pixel: colour over background by alpha, rounded.
static uint32_t over(uint32_t colour, uint32_t background, uint32_t alpha, int shift) {
    uint32_t c = colour >> shift & 0xFF, b = background >> shift & 0xFF;
    return (c * alpha + b * (255 - alpha) + 127) / 255 << shift;
}

static uint32_t on_background(uint32_t argb, uint32_t background) {
    uint32_t a = argb >> 24;
    return over(argb, background, a, 16) | over(argb, background, a, 8) | over(argb, background, a, 0);
}

// The turntable's pictures, frame after frame in one block of 0x00RRGGBB:
// the frames' own pixels, black where nothing was drawn; or, scaled, each
// pixel over the background by its drawn share.
struct Pictures {
    int32_t width, height;
    uint32_t* pixels;
};

// The frames' pictures, made on the workers a frame at a time.
struct PictureWork {
    const FrameCrop* crops;
    const TurntableRequest* request;
    ThumbnailBox all;  // the union of the drawn boxes
    Pictures* out;
    int* done;  // per frame: 1 when its picture is made
};

// Frame k's picture into its place in out; 0 without memory.
static int make_picture(const PictureWork* work, int32_t k) {
    ThumbnailBox all = work->all;
    uint32_t* placed = (uint32_t*)malloc((size_t)all.width * (size_t)all.height * sizeof(uint32_t));
    if (!placed)
        return 0;
    place_crop(&work->crops[k], all, placed);
    Thumbnail scaled = {all.width, all.height, placed};
    int32_t size = work->request->size;
    if (size && !thumbnail_make_box(placed, all.width, ThumbnailBox{0, 0, all.width, all.height}, size, &scaled)) {
        free(placed);
        return 0;
    }
    size_t n = (size_t)scaled.width * (size_t)scaled.height;
    uint32_t* picture = work->out->pixels + n * (size_t)k;
    for (size_t i = 0; i < n; i++) {
        uint32_t p = scaled.pixels[i];
        picture[i] = size ? on_background(p, work->request->background) : (p >> 24 ? 0 : p);
    }
    if (size)
        free(scaled.pixels);
    free(placed);
    return 1;
}

static void picture_part(void* context, int part, int parts) {
    (void)parts;
    PictureWork* work = (PictureWork*)context;
    work->done[part] = make_picture(work, part);
}

static int make_pictures(const FrameCrop* crops, const TurntableRequest* request, Pictures* out) {
    PictureWork work = {crops, request, union_box(crops, request->frames), out, nullptr};
    out->width = work.all.width;
    out->height = work.all.height;
    if (request->size)
        thumbnail_scaled_size(work.all, request->size, &out->width, &out->height);
    size_t n = (size_t)out->width * (size_t)out->height;
    out->pixels = (uint32_t*)malloc(n * (size_t)request->frames * sizeof(uint32_t));
    work.done = (int*)calloc((size_t)request->frames, sizeof(int));
    int ok = out->pixels && work.done;
    if (ok)
        pool_run_parts(picture_part, &work, request->frames);
    for (int32_t k = 0; ok && k < request->frames; k++)
        ok = work.done[k];
    free(work.done);
    return ok;
}

static int encode(FILE* file, const void* animation) {
    return gif_encode(file, (const GifAnimation*)animation);
}

static int write_gif(const Pictures* pictures, int32_t frames, const char* path) {
    GifAnimation animation;
    GifIndexed owned = {nullptr, nullptr, nullptr};
    int ok = gif_index(pictures->pixels, pictures->width, pictures->height, frames, &animation, &owned);
    animation.delay = TURNTABLE_DELAY;
    ok = ok && image_write_encoded(path, encode, &animation);
    gif_free(&owned);
    return ok;
}

int turntable_write(Model* model, const TurntableRequest* request, const char* path) {
    FrameCrop* crops = (FrameCrop*)calloc((size_t)request->frames, sizeof(FrameCrop));
    if (!crops)
        return 0;
    Pictures pictures = {0, 0, nullptr};
    int ok = draw_frames(model, request, crops) && make_pictures(crops, request, &pictures) &&
             write_gif(&pictures, request->frames, path);
    for (int32_t k = 0; k < request->frames; k++)
        free(crops[k].pixels);
    free(crops);
    free(pictures.pixels);
    return ok;
}
