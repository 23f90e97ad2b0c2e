// Small triangles from a table. Inside the clip the fill depends only on the
// points' offsets from their bounding box, so each shape of at most 8 x 8
// pixels is filled once, into a scratch strip, and kept as one span per row.
// A model's triangles are mostly of a few pixels, and a table entry stores
// them with no walker set-up and no per-row decisions.
#include "raster/triangle_inside.h"

enum {
    SMALL_SIDE = 8,   // columns and rows a tabled triangle may span
    OFFSET_BITS = 3,  // bits of one offset in the index
    SPAN_BITS = 6,    // bits of one row's span in an entry: first, last column
    SHAPES = 1 << (5 * OFFSET_BITS),
};

// One entry per shape: row r's span in bits 6r .. 6r + 5 (first column, then
// last), and the top bit set when the shape is tabled. A shape whose rows are
// not single spans is left out, so the walkers fill it.
static const uint64_t TABLED = 1ull << 63;
static uint64_t shape_spans[SHAPES];
static bool table_ready;

// Index of a shape: the three columns less the least, then p1's and p2's rows
// below p0's.
static inline uint32_t shape_index(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2) {
    return x0 | x1 << 3 | x2 << 6 | y1 << 9 | y2 << 12;
}

// The spans of the pixels set in the strip's first rows + 1 rows, clearing
// them; 0 when a row is empty or not one span.
static uint64_t read_spans(Color* strip, int32_t rows) {
    uint64_t spans = TABLED;
    for (int32_t r = 0; r < rows; r++) {
        Color* row = strip + (intptr_t)r * FRAME_WIDTH;
        int32_t first = -1, last = -1, set = 0;
        for (int32_t x = 0; x < SMALL_SIDE; x++) {
            if (!row[x])
                continue;
            first = first < 0 ? x : first;
            last = x;
            set++;
            row[x] = 0;
        }
        if (set == 0 || set != last - first + 1)
            spans = 0;
        else if (spans)
            spans |= (uint64_t)(first | last << OFFSET_BITS) << (SPAN_BITS * r);
    }
    return spans;
}

// Fills every shape with the walkers. Only shapes whose least column is 0 and
// whose rows are in order can be looked up. Once per run, so out of line.
__attribute__((noinline, cold)) static void build_table() {
    static Color strip[SMALL_SIDE * FRAME_WIDTH];
    for (int32_t y2 = 0; y2 < SMALL_SIDE; y2++)
        for (int32_t y1 = 0; y1 <= y2; y1++)
            for (int32_t x0 = 0; x0 < SMALL_SIDE; x0++)
                for (int32_t x1 = 0; x1 < SMALL_SIDE; x1++)
                    for (int32_t x2 = 0; x2 < SMALL_SIDE; x2++) {
                        if (x0 && x1 && x2)
                            continue;
                        ScreenPoint p[3] = {{x0, 0}, {x1, y1}, {x2, y2}};
                        triangle_fill_inside(strip, p, 1);
                        shape_spans[shape_index(x0, x1, x2, y1, y2)] = read_spans(strip, y2 + 1);
                    }
    table_ready = true;
}

void triangle_fill_small_prepare() {
    if (!table_ready)
        build_table();
}

bool triangle_fill_small(Color* frame, const ScreenPoint* points, Color color) {
    int32_t left = points[0].x < points[1].x ? points[0].x : points[1].x;
    left = points[2].x < left ? points[2].x : left;
    uint32_t x0 = points[0].x - left, x1 = points[1].x - left, x2 = points[2].x - left;
    uint32_t y1 = points[1].y - points[0].y, y2 = points[2].y - points[0].y;
    if ((x0 | x1 | x2 | y2) >= SMALL_SIDE)
        return false;
    if (!table_ready)
        build_table();
    uint64_t spans = shape_spans[shape_index(x0, x1, x2, y1, y2)];
    if (!(spans & TABLED))
        return false;
    Color* row = frame + (intptr_t)points[0].y * FRAME_WIDTH + left;
    for (uint32_t r = 0; r <= y2; r++, row += FRAME_WIDTH, spans >>= SPAN_BITS)
        triangle_store_span(row, (int32_t)(spans & 7), (int32_t)(spans >> OFFSET_BITS & 7), color);
    return true;
}
