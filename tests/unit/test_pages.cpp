// Blocks on large pages stay plain heap blocks: the advice moves no byte,
// whether given before the block is written or after (as the text reader
// gives it to a block that realloc grew), over a start that is no page's;
// realloc and free take them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "pages/pages.h"

static unsigned char byte_at(size_t i, size_t salt) {
    return (unsigned char)((i * 131 + salt) % 251);
}

static size_t first_wrong(const unsigned char* block, size_t begin, size_t end, size_t salt) {
    for (size_t i = begin; i < end; i++)
        if (block[i] != byte_at(i, salt))
            return i;
    return end;
}

TEST(Pages, AdvisedBlocksKeepTheirBytes) {
    const size_t sizes[] = {1, 4095, (2u << 20) - 1, 4u << 20, (4u << 20) + 12345, (33u << 20) + 7};
    for (size_t size : sizes) {
        unsigned char* block = (unsigned char*)pages_alloc(size);
        ASSERT_NE(block, nullptr) << size;
        for (size_t i = 0; i < size; i++)
            block[i] = byte_at(i, size);
        pages_advise(block, size);
        pages_advise(block + 1, size - 1);
        size_t advised = first_wrong(block, 0, size, size);
        size_t grown = 2 * size + 1;
        unsigned char* moved = (unsigned char*)realloc(block, grown);
        if (!moved) {
            free(block);
            FAIL() << "no memory for " << grown;
        }
        pages_advise(moved, grown);
        size_t kept = first_wrong(moved, 0, size, size);
        for (size_t i = size; i < grown; i++)
            moved[i] = byte_at(i, size);
        size_t written = first_wrong(moved, 0, grown, size);
        free(moved);
        EXPECT_EQ(advised, size) << size;
        EXPECT_EQ(kept, size) << size << " grown";
        EXPECT_EQ(written, grown) << size << " grown and written";
    }
}
