// The binary reader: the header skipped, the count at offset 80, then 50-byte
// records of which the first 48 bytes are the facet.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "model/model.h"
#include "pages/pages.h"
#include "pool/pool.h"

enum {
    HEADER_BYTES = 80,      // skipped, never read
    RECORDS_OFFSET = 84,    // header plus the 4-byte count
    RECORD_BYTES = 50,      // 48 bytes of facet, 2 attribute bytes dropped
    BLOCK_RECORDS = 1310,   // whole records per read: 65,500 bytes
    PAGE_BYTES = 4096,      // the smallest page of the systems built for
    TOUCH_BYTES = 4 << 20,  // smaller arrays are not worth the workers
};

// A fresh heap block's pages, mapped by the first write to each.
struct TouchJob {
    unsigned char* bytes;
    int32_t pages;
};

static void touch_pages(void* job_data, int worker, int workers) {
    TouchJob* job = (TouchJob*)job_data;
    PoolRange range = pool_split(job->pages, worker, workers);
    for (int32_t page = range.begin; page < range.end; page++)
        job->bytes[(size_t)page * PAGE_BYTES] = 0;
}

// Maps the pages of a large new array on every worker at once: the first
// write to each page costs the system more than the copy into it, and the
// workers' faults proceed side by side. The bytes are then overwritten.
static void map_in_parallel(void* block, size_t size) {
    if (pool_workers() == 1 || size < TOUCH_BYTES)
        return;
    TouchJob job = {(unsigned char*)block, (int32_t)(size / PAGE_BYTES)};
    pool_run_parts(touch_pages, &job, pool_workers());
}

// The little-endian signed count at offset 80. A file too short to hold it
// has no facets; a read error means the file cannot be read at all.
static int read_count(ModelSource* source, int32_t* count) {
    unsigned char bytes[4];
    *count = 0;
    if (source->size >= 0 && source->size < RECORDS_OFFSET)
        return 1;
    if (!model_source_seek(source, HEADER_BYTES))
        return 0;
    size_t got = model_source_read(source, bytes, 4);
    if (got < 4)
        return !source->failed;
    uint32_t bits = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    memcpy(count, &bits, 4);
    return 1;
}

// How many whole records lie after the count, or `count` when the size is
// unknown.
static int32_t records_held(const ModelSource* source, int32_t count) {
    int32_t held = count;
    int64_t size = source->size;
    if (size >= RECORDS_OFFSET) {
        int64_t records = (size - RECORDS_OFFSET) / RECORD_BYTES;
        if (records < held)
            held = (int32_t)records;
    } else if (size >= 0) {
        held = 0;
    }
    return held;
}

// Reads up to `wanted` records into facets, a block of whole records at a
// time, in file order. Returns the number of whole records read.
static int32_t read_records(ModelSource* source, Facet* facets, int32_t wanted) {
    static unsigned char block[BLOCK_RECORDS * RECORD_BYTES];
    int32_t done = 0;
    while (done < wanted) {
        int32_t ask = wanted - done < BLOCK_RECORDS ? wanted - done : BLOCK_RECORDS;
        size_t got = model_source_read(source, block, (size_t)ask * RECORD_BYTES) / RECORD_BYTES;
        for (size_t i = 0; i < got; i++)
            memcpy(&facets[done + (int32_t)i], block + i * RECORD_BYTES, sizeof(Facet));
        done += (int32_t)got;
        if ((int32_t)got < ask)
            break;
    }
    return done;
}

ModelLoadResult model_read_binary(ModelSource* source, Model* model) {
    model->facets = nullptr;
    model->count = 0;
    int32_t count;
    if (!read_count(source, &count))
        return MODEL_CANNOT_OPEN;
    // A negative count, or one whose storage has no size_t, is reported as
    // it stands; otherwise only the records the file holds get storage.
    if (count < 0 || (uint64_t)count > SIZE_MAX / sizeof(Facet)) {
        model->count = count;
        return MODEL_CANNOT_ALLOCATE;
    }
    int32_t held = records_held(source, count);
    Facet* facets = nullptr;
    if (held > 0) {
        facets = (Facet*)pages_alloc((size_t)held * sizeof(Facet));
        if (!facets) {
            model->count = count;
            return MODEL_CANNOT_ALLOCATE;
        }
        map_in_parallel(facets, (size_t)held * sizeof(Facet));
    }
    if (held > 0 && !model_source_seek(source, RECORDS_OFFSET)) {
        free(facets);
        return MODEL_CANNOT_OPEN;
    }
    model->facets = facets;
    model->count = read_records(source, facets, held);
    return MODEL_LOADED;
}
