// One walk over the stream's blocks, copying each and adding or mending the
// loop and delay blocks on the way.
#include "tools/gif_blocks.h"

#include <stdlib.h>
#include <string.h>

enum {
    BLOCK_EXTENSION = 0x21,
    BLOCK_IMAGE = 0x2C,
    BLOCK_END = 0x3B,
    LABEL_CONTROL = 0xF9,
    LABEL_APPLICATION = 0xFF,
    SCREEN_BYTES = 13,  // signature, version, the logical screen
    IMAGE_BYTES = 10,   // the image descriptor
};

static const uint8_t loop_block[19] = {
    BLOCK_EXTENSION, LABEL_APPLICATION, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};

struct Walk {
    const uint8_t* in;
    size_t size;
    size_t at;
    uint8_t* out;
    size_t written;
};

static void put(Walk* walk, const uint8_t* bytes, size_t count) {
    memcpy(walk->out + walk->written, bytes, count);
    walk->written += count;
}

// Copies count bytes at the cursor; 0 when the stream ends first.
static int copy(Walk* walk, size_t count) {
    if (count > walk->size - walk->at)
        return 0;
    put(walk, walk->in + walk->at, count);
    walk->at += count;
    return 1;
}

// Copies sub-blocks up to and with their terminator.
static int copy_sub_blocks(Walk* walk) {
    for (;;) {
        if (walk->at >= walk->size)
            return 0;
        size_t length = walk->in[walk->at];
        if (!copy(walk, length + 1))
            return 0;
        if (length == 0)
            return 1;
    }
}

// The colour table's bytes that a packed field announces.
static size_t table_bytes(uint8_t packed) {
    return packed & 0x80 ? (size_t)3 << ((packed & 7) + 1) : 0;
}

static void put_control(Walk* walk, uint8_t packed, int32_t delay) {
    const uint8_t block[8] = {BLOCK_EXTENSION, LABEL_CONTROL, 4, packed, (uint8_t)delay, (uint8_t)(delay >> 8), 0, 0};
    put(walk, block, sizeof block);
}

// Whether an application block of the loop's name is anywhere in the stream.
static int has_loop(const uint8_t* gif, size_t size) {
    for (size_t i = 0; i + 14 <= size; i++) {
        if (gif[i] == BLOCK_EXTENSION && gif[i + 1] == LABEL_APPLICATION &&
            memcmp(gif + i + 2, loop_block + 2, 12) == 0)
            return 1;
    }
    return 0;
}

// One block at the cursor; *controlled says a control block precedes the next image.
static int copy_block(Walk* walk, int32_t delay, int* controlled) {
    uint8_t kind = walk->in[walk->at];
    if (kind == BLOCK_EXTENSION && walk->size - walk->at >= 8 && walk->in[walk->at + 1] == LABEL_CONTROL &&
        walk->in[walk->at + 2] == 4) {
        put_control(walk, walk->in[walk->at + 3], delay);
        walk->at += 8;
        *controlled = 1;
        return walk->in[walk->at - 1] == 0;
    }
    if (kind == BLOCK_EXTENSION)
        return copy(walk, 2) && copy_sub_blocks(walk);
    if (kind != BLOCK_IMAGE || walk->size - walk->at < IMAGE_BYTES + 1)
        return 0;
    if (!*controlled)
        put_control(walk, 1 << 2, delay);
    *controlled = 0;
    size_t local = table_bytes(walk->in[walk->at + 9]);
    return copy(walk, IMAGE_BYTES + local + 1) && copy_sub_blocks(walk);
}

uint8_t* gif_blocks_complete(const uint8_t* gif, size_t size, int32_t delay, size_t* out_size) {
    if (size < SCREEN_BYTES || memcmp(gif, "GIF8", 4) != 0)
        return nullptr;
    // Every image gains at most 8 bytes and is longer than that.
    Walk walk = {gif, size, 0, (uint8_t*)malloc(2 * size + sizeof loop_block), 0};
    if (!walk.out)
        return nullptr;
    int ok = copy(&walk, SCREEN_BYTES + table_bytes(gif[10]));
    walk.out[4] = '9';  // GIF89a: the version that has these blocks
    if (ok && !has_loop(gif, size))
        put(&walk, loop_block, sizeof loop_block);
    int controlled = 0;
    while (ok && walk.at < size && gif[walk.at] != BLOCK_END)
        ok = copy_block(&walk, delay, &controlled);
    ok = ok && copy(&walk, 1);
    if (!ok) {
        free(walk.out);
        return nullptr;
    }
    *out_size = walk.written;
    return walk.out;
}
