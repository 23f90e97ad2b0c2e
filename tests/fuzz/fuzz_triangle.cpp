// Arbitrary 32-bit triangles into the fill under the sanitizers: no crash, no
// undefined behaviour, and time bounded by what the frame can hold (the
// fuzzer's -timeout catches a fill that walks a huge triangle row by row).
// Where the literal oracle can afford the triangle, the stored pixels and the
// final point order must match it too.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "raster/raster.h"

// The fuzz targets link only the product libraries, so the test helpers are
// compiled in here.
#include "../support/pixel_capture.cpp"    // NOLINT(bugprone-suspicious-include): see above
#include "../support/triangle_oracle.cpp"  // NOLINT(bugprone-suspicious-include): see above

namespace {

int32_t read_i32(const uint8_t* data, size_t size, size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; k++)
        v |= (uint32_t)(at + k < size ? data[at + k] : 0) << (8 * k);
    return (int32_t)v;
}

// The first byte picks how the six words become coordinates, so that small
// triangles, which the oracle can check, come up as often as wild ones.
void decode(const uint8_t* data, size_t size, ScreenPoint* p) {
    uint8_t mode = size > 0 ? data[0] : 0;
    for (int i = 0; i < 3; i++) {
        int32_t x = read_i32(data, size, 1 + 8 * i), y = read_i32(data, size, 5 + 8 * i);
        switch (mode % 4) {
        case 0: break;  // any 32-bit point
        case 1:
            x = (int16_t)x;
            y = (int16_t)y;
            break;  // within 32768 of the origin
        case 2:     // around the frame
            x = (int32_t)((uint32_t)x % 1400) - 400;
            y = (int32_t)((uint32_t)y % 1250) - 400;
            break;
        default:  // one wild point, two near the frame
            if (i > 0) {
                x = (int32_t)((uint32_t)x % 2000) - 700;
                y = (int32_t)((uint32_t)y % 1850) - 700;
            }
            break;
        }
        p[i] = {x, y};
    }
}

int64_t spread(int32_t a, int32_t b, int32_t c) {
    int64_t lo = a < b ? a : b, hi = a < b ? b : a;
    lo = c < lo ? c : lo;
    hi = c > hi ? c : hi;
    return hi - lo;
}

// Steps the 64-bit oracle would take: rows down to the frame's bottom and
// every run column; spans cost at most the frame.
int64_t oracle64_cost(const ScreenPoint* p) {
    int64_t top = p[0].y, bottom = p[0].y;
    for (int i = 1; i < 3; i++) {
        top = p[i].y < top ? p[i].y : top;
        bottom = p[i].y > bottom ? p[i].y : bottom;
    }
    int64_t rows = (bottom < FRAME_HEIGHT ? bottom : FRAME_HEIGHT) - top;
    return (rows > 0 ? rows : 0) + 2 * spread(p[0].x, p[1].x, p[2].x);
}

void check(bool ok) {
    if (!ok)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static OracleResult want;
    static PixelCapture got;
    ScreenPoint pts[3], fast[3], slow[3];
    decode(data, size, pts);
    memcpy(fast, pts, sizeof pts);
    gfx_clear();
    gfx_fill_triangle(fast, 0x80FF00FFu);

    int64_t w = spread(pts[0].x, pts[1].x, pts[2].x), h = spread(pts[0].y, pts[1].y, pts[2].y);
    bool small = w < (1 << 29) && h < (1 << 29) && (w + 1) * (h + 1) <= 300000;
    if (!small && oracle64_cost(pts) > 300000)
        return 0;
    memcpy(slow, pts, sizeof pts);
    if (small)
        triangle_oracle32(slow, 0x80FF00FFu, false, &want);
    else
        triangle_oracle64(slow, 0x80FF00FFu, &want);
    capture_framebuffer_into(&got);
    check(memcmp(got.pixels.data(), want.stored.pixels.data(), got.pixels.size() * sizeof(Color)) == 0);
    check(memcmp(fast, slow, sizeof fast) == 0);
    return 0;
}
