// Crop and area-averaging scale. Along each axis the n frame pixels of the
// crop become m thumbnail pixels; frame pixel s spans [s m, (s + 1) m) and
// thumbnail pixel t spans [t n, (t + 1) n) on a line of n m units, so every
// weight is a whole number and every thumbnail pixel weighs n on that axis.
#include "tools/thumbnail.h"

#include <stdlib.h>
#include <string.h>

#include "raster/raster.h"

void thumbnail_mark_frame() {
    for (int32_t y = 0; y < FRAME_HEIGHT; y++)
        gfx_hspan(y, 0, FRAME_WIDTH - 1, THUMBNAIL_UNDRAWN);
}

static int is_drawn(uint32_t pixel) {
    return (pixel >> 24) == 0;
}

int thumbnail_any_drawn(const uint32_t* frame, int32_t count) {
    uint32_t all = 0xFFFFFFFFu;
    for (int32_t i = 0; i < count; i++)
        all &= frame[i];
    return (all >> 24) != 0xFF;
}

int thumbnail_drawn_box(const uint32_t* frame, int32_t width, int32_t height, ThumbnailBox* box) {
    int32_t x0 = width, x1 = -1, y0 = height, y1 = -1;
    for (int32_t y = 0; y < height; y++) {
        const uint32_t* row = frame + (size_t)y * (size_t)width;
        for (int32_t x = 0; x < width; x++) {
            if (!is_drawn(row[x]))
                continue;
            x0 = x < x0 ? x : x0;
            x1 = x > x1 ? x : x1;
            y0 = y < y0 ? y : y0;
            y1 = y;
        }
    }
    *box = ThumbnailBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return x1 >= 0;
}

// The overlap of frame pixel s with thumbnail pixel t, n frame pixels to m.
static int64_t weight(int64_t s, int64_t t, int64_t n, int64_t m) {
    int64_t low = s * m > t * n ? s * m : t * n;
    int64_t high = (s + 1) * m < (t + 1) * n ? (s + 1) * m : (t + 1) * n;
    return high > low ? high - low : 0;
}

// The first frame pixel that thumbnail pixel t covers.
static int32_t first_source(int32_t t, int32_t n, int32_t m) {
    return (int32_t)((int64_t)t * n / m);
}

// Sums of one thumbnail pixel: drawn weight, then red, green and blue times weight.
struct Sums {
    uint64_t drawn, red, green, blue;
};

static void add_pixel(Sums* sums, uint32_t pixel, uint64_t w) {
    if (!is_drawn(pixel))
        return;
    sums->drawn += w;
    sums->red += w * (pixel >> 16 & 0xFF);
    sums->green += w * (pixel >> 8 & 0xFF);
    sums->blue += w * (pixel & 0xFF);
}

static void add_sums(Sums* sums, const Sums* part, uint64_t w) {
    sums->drawn += w * part->drawn;
    sums->red += w * part->red;
    sums->green += w * part->green;
    sums->blue += w * part->blue;
}

// a / b rounded to nearest, b > 0.
static uint32_t rounded(uint64_t a, uint64_t b) {
    return (uint32_t)((2 * a + b) / (2 * b));
}

static uint32_t pack(const Sums* sums, uint64_t total) {
    if (sums->drawn == 0)
        return 0;
    uint32_t alpha = rounded(255 * sums->drawn, total);
    return alpha << 24 | rounded(sums->red, sums->drawn) << 16 | rounded(sums->green, sums->drawn) << 8 |
           rounded(sums->blue, sums->drawn);
}

// One frame row of the box as out->width column sums.
static void sum_row(const uint32_t* row, int32_t n, int32_t m, Sums* sums) {
    for (int32_t t = 0; t < m; t++) {
        sums[t] = Sums{0, 0, 0, 0};
        for (int32_t s = first_source(t, n, m); s < n && (int64_t)s * m < (int64_t)(t + 1) * n; s++)
            add_pixel(&sums[t], row[s], (uint64_t)weight(s, t, n, m));
    }
}

// Each thumbnail row from the frame rows it covers, each of those summed by
// columns first (a frame row shared by two thumbnail rows is summed twice).
static int scale_box(const uint32_t* frame, int32_t stride, ThumbnailBox box, Thumbnail* out) {
    int32_t n = box.width, m = out->width, rows = box.height, out_rows = out->height;
    Sums* row_sums = (Sums*)malloc((size_t)m * sizeof(Sums));
    Sums* sums = (Sums*)malloc((size_t)m * sizeof(Sums));
    if (!row_sums || !sums) {
        free(row_sums);
        free(sums);
        return 0;
    }
    uint64_t total = (uint64_t)n * (uint64_t)rows;
    for (int32_t t = 0; t < out_rows; t++) {
        for (int32_t x = 0; x < m; x++)
            sums[x] = Sums{0, 0, 0, 0};
        for (int32_t s = first_source(t, rows, out_rows); s < rows && (int64_t)s * out_rows < (int64_t)(t + 1) * rows;
             s++) {
            sum_row(frame + (size_t)(box.y + s) * (size_t)stride + box.x, n, m, row_sums);
            uint64_t w = (uint64_t)weight(s, t, rows, out_rows);
            for (int32_t x = 0; x < m; x++)
                add_sums(&sums[x], &row_sums[x], w);
        }
        for (int32_t x = 0; x < m; x++)
            out->pixels[(size_t)t * (size_t)m + (size_t)x] = pack(&sums[x], total);
    }
    free(row_sums);
    free(sums);
    return 1;
}

void thumbnail_scaled_size(ThumbnailBox box, int32_t size, int32_t* width, int32_t* height) {
    *width = box.width;
    *height = box.height;
    if (box.width <= size && box.height <= size)
        return;
    if (box.width >= box.height) {
        *width = size;
        *height = (int32_t)(((int64_t)box.height * size * 2 + box.width) / (2 * (int64_t)box.width));
    } else {
        *height = size;
        *width = (int32_t)(((int64_t)box.width * size * 2 + box.height) / (2 * (int64_t)box.height));
    }
    *width = *width < 1 ? 1 : *width;
    *height = *height < 1 ? 1 : *height;
}

int thumbnail_make_box(const uint32_t* frame, int32_t stride, ThumbnailBox box, int32_t size, Thumbnail* out) {
    thumbnail_scaled_size(box, size, &out->width, &out->height);
    out->pixels = (uint32_t*)calloc((size_t)out->width * (size_t)out->height, sizeof(uint32_t));
    if (!out->pixels)
        return 0;
    if (scale_box(frame, stride, box, out))
        return 1;
    free(out->pixels);
    out->pixels = nullptr;
    return 0;
}

int thumbnail_make(const uint32_t* frame, int32_t frame_width, int32_t frame_height, int32_t size, Thumbnail* out) {
    ThumbnailBox box;
    if (thumbnail_drawn_box(frame, frame_width, frame_height, &box))
        return thumbnail_make_box(frame, frame_width, box, size, out);
    out->width = 1;
    out->height = 1;
    out->pixels = (uint32_t*)calloc(1, sizeof(uint32_t));
    return out->pixels != nullptr;
}
