// Windows gives large pages only to an account that holds the "lock pages in
// memory" privilege, which a user's account lacks, and only as blocks of
// their own (VirtualAlloc with MEM_LARGE_PAGES) that free() cannot take.
#include "pages/pages.h"

void pages_advise(void* block, size_t bytes) {
    (void)block;
    (void)bytes;
}
