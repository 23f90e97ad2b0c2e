// Large heap blocks on the system's large pages where it has them: a
// block of hundreds of MB read in random order costs a TLB miss on
// nearly every read with 4 KB pages, and a page fault every 4 KB when it
// is first written. The blocks stay plain heap blocks: free() and
// realloc() take them as ever.
#pragma once
#include <stddef.h>

// malloc(bytes), with the advice below.
void* pages_alloc(size_t bytes);

// Asks that the pages of [block, block + bytes) not yet mapped be large
// ones: Linux's transparent huge pages, over the whole 2 MB pages inside
// the block. Does nothing for a null or small block, nor on systems where
// large pages need a privilege (Windows).
void pages_advise(void* block, size_t bytes);
