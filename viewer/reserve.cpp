// The frame loop's memory for one model, had at load: once it is, no frame
// allocates, so nothing after the window opens can fail for want of memory.
#include "viewer/viewer.h"

int viewer_reserve(int32_t count) {
    return viewer_sort_reserve(count);
}
