// The polygon fill from arbitrary bytes: counts from -2 to 20 and any 32-bit
// points, so non-convex, degenerate and huge outlines. Must not crash, trip
// the sanitizers or hang.
#include <stdint.h>
#include <string.h>

#include "raster/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t count = (int32_t)(size ? data[0] % 23 : 0) - 2;
    if (size) {
        data++;
        size--;
    }
    ScreenPoint points[20];
    memset(points, 0, sizeof points);
    // Small inputs spread few bytes over the points so that repeated and
    // nearby points are common: one byte per coordinate, signed, around the
    // frame; longer inputs give full 32-bit coordinates.
    if (size <= 40) {
        for (size_t i = 0; i < size; i++) {
            int32_t v = (int8_t)data[i] * 5 + 225;
            if (i % 2)
                points[i / 2].y = v;
            else
                points[i / 2].x = v + 75;
        }
    } else {
        memcpy(points, data, size < sizeof points ? size : sizeof points);
    }
    gfx_fill_polygon(count, points, 0x00FFFFFF);
    return 0;
}
