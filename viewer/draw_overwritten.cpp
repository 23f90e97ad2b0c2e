// A block's single-pixel triangles that a later one overwrites. A triangle
// whose three points lie on one row stores its first point alone (the fill
// exchanges no points of equal rows), so when a later triangle of the same
// block stores that same pixel alone, the earlier store cannot show: the
// later one is painted over it in every band, whatever lies between. A
// model far smaller than the frame is mostly such triangles, millions on a
// few pixels, whose rows only one or two bands can fill; dropping them in
// the projection, which all the workers share, leaves those bands a
// fraction of the work and the picture the same.
#include <string.h>

#include "viewer/draw_block.h"

enum {
    SEEN_SLOTS = 2 * DRAW_BLOCK_SIZE,  // a table at most half full
    NO_PIXEL = 0,
};

// The pixel a triangle stores alone, numbered from 1; NO_PIXEL when it
// stores more than one, or one beside the frame (which then stores nothing).
static uint32_t lone_pixel(const DrawTriangle* t) {
    ScreenPoint p = t->points[0];
    if (t->points[1].y != p.y || t->points[2].y != p.y)
        return NO_PIXEL;
    if ((uint32_t)p.x >= FRAME_WIDTH || (uint32_t)p.y >= FRAME_HEIGHT)
        return NO_PIXEL;
    return (uint32_t)p.y * FRAME_WIDTH + (uint32_t)p.x + 1;
}

// Adds the pixel to the set; returns 1 when it was there already.
static int seen_before(uint32_t* seen, uint32_t pixel) {
    uint32_t slot = (pixel * 2654435761u) >> 23;  // the top 9 bits: SEEN_SLOTS slots
    while (seen[slot] != NO_PIXEL) {
        if (seen[slot] == pixel)
            return 1;
        slot = (slot + 1) % SEEN_SLOTS;
    }
    seen[slot] = pixel;
    return 0;
}

int32_t draw_drop_overwritten(DrawTriangle* triangles, int32_t count) {
    static_assert(SEEN_SLOTS == 512, "the slot is the hash's top 9 bits");
    uint32_t pixel[DRAW_BLOCK_SIZE];
    int32_t lone = 0;
    for (int32_t j = 0; j < count; j++) {
        pixel[j] = lone_pixel(&triangles[j]);
        lone += pixel[j] != NO_PIXEL;
    }
    if (lone < 2)
        return count;
    uint32_t seen[SEEN_SLOTS];
    memset(seen, 0, sizeof seen);
    // From the last one back: a lone pixel seen already is stored again later.
    uint8_t dropped[DRAW_BLOCK_SIZE];
    for (int32_t j = count - 1; j >= 0; j--)
        dropped[j] = pixel[j] != NO_PIXEL && seen_before(seen, pixel[j]);
    int32_t kept = 0;
    while (kept < count && !dropped[kept])
        kept++;
    for (int32_t j = kept; j < count; j++)
        if (!dropped[j])
            triangles[kept++] = triangles[j];
    return kept;
}
