// Lines and polylines from arbitrary bytes: any 32-bit end points, polyline
// counts from -2 to 20. Must not crash, trip the sanitizers or hang, and
// the results must follow the rules.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "raster/raster.h"

static int32_t take_int32(const uint8_t** data, size_t* size) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        v = v << 8 | (*size ? **data : 0);
        if (*size) {
            (*data)++;
            (*size)--;
        }
    }
    return (int32_t)v;
}

static int64_t expected_length(const ScreenPoint& a, const ScreenPoint& b) {
    int64_t dx = (int64_t)b.x - a.x, dy = (int64_t)b.y - a.y;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    int64_t len = dx > dy ? dx : dy;
    return len > INT32_MAX ? INT32_MAX : len;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t count = (int32_t)(size ? data[0] % 23 : 0) - 2;
    Color color = (Color)take_int32(&data, &size);
    ScreenPoint points[20];
    for (int i = 0; i < 20; i++) {
        points[i].x = take_int32(&data, &size);
        points[i].y = take_int32(&data, &size);
    }
    if (gfx_line(points[0].x, points[0].y, points[1].x, points[1].y, color) != expected_length(points[0], points[1]))
        abort();
    if (gfx_polyline(count, points, color) != count - 1)
        abort();
    return 0;
}
