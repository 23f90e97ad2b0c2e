// The frame loop's buffers, had at load: once a model is accepted, no frame
// depends on memory that may not be there.
#include "viewer/facet_sort_scratch.h"
#include "viewer/viewer.h"

int viewer_reserve(int32_t count) {
    return sort_scratch_reserve(count);
}
