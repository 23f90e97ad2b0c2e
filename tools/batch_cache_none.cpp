// No file managers' cache on this system: the option is refused.
#include "tools/batch_cache.h"

const int batch_has_cache = 0;

int batch_cache_is_current(const BatchOptions*, const BatchJob*) {
    return 0;
}

void batch_cache_write(const BatchOptions*, const BatchJob*, Model*, BatchResult* result) {
    result->outcome = BATCH_FAILED;
}

void batch_cache_fail(const BatchOptions*, const BatchJob*) {}
