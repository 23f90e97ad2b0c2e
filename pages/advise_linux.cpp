// Transparent huge pages by madvise, which works whether the system gives
// them always or only to the blocks that ask ("madvise" mode, Debian's
// default); "never" leaves the advice without effect.
#include <stdint.h>
#include <sys/mman.h>

#include "pages/pages.h"

enum { HUGE_PAGE = 2 << 20 };  // x86-64's and most arm64 systems' transparent huge page

void pages_advise(void* block, size_t bytes) {
    if (!block || bytes < (size_t)2 * HUGE_PAGE)
        return;
    uintptr_t begin = ((uintptr_t)block + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    uintptr_t end = ((uintptr_t)block + bytes) / HUGE_PAGE * HUGE_PAGE;
    // A kernel without them refuses, and the pages stay small: only slower.
    if (end > begin)
        madvise((void*)begin, end - begin, MADV_HUGEPAGE);
}
