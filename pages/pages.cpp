// The allocation, the same on every system; the advice is the system's.
#include <stdlib.h>

#include "pages/pages.h"

void* pages_alloc(size_t bytes) {
    void* block = malloc(bytes);
    pages_advise(block, bytes);
    return block;
}
