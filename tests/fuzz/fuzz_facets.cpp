// Any facet bytes through one frame's facet work: the draw (all float values,
// cull and zoom from the input) must stay defined, and the depth sort, on as
// many workers as the input says, must leave the records exactly as the
// literal exchange procedure does.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "pool/pool.h"
#include "raster/raster.h"
#include "support/sort_oracle.h"
#include "viewer/viewer.h"

enum { MAX_FACETS = 256 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9)
        return 0;
    int cull = data[0] & 1;
    int threads = 1 + (data[0] >> 1 & 7);
    int32_t zoom;
    float max_facing;
    memcpy(&zoom, data + 1, 4);
    memcpy(&max_facing, data + 5, 4);
    data += 9;
    size -= 9;
    int32_t count = (int32_t)(size / sizeof(Facet));
    if (count > MAX_FACETS)
        count = MAX_FACETS;
    static Facet facets[MAX_FACETS];
    static Facet literal[MAX_FACETS];
    memcpy(facets, data, (size_t)count * sizeof(Facet));
    Model model{facets, count};

    gfx_clear();
    viewer_draw_facets(&model, cull, zoom, max_facing);
    viewer_update_facing(&model, &max_facing);
    viewer_draw_facets(&model, cull, zoom, max_facing);

    memcpy(literal, facets, (size_t)count * sizeof(Facet));
    oracle_sort_facets(literal, count);
    if (pool_workers() != threads)
        pool_start(threads);
    viewer_sort_facets(&model);
    if (memcmp(literal, facets, (size_t)count * sizeof(Facet)) != 0)
        abort();
    return 0;
}
