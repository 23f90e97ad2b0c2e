// libFuzzer target: the readers over a byte source that hands back fewer
// bytes than asked, in lengths the input chooses, against the same bytes
// loaded from a file: the same result and the same facets, bit for bit. A
// source that fails at a chosen offset must be flagged as failed exactly when
// a read reached it, and leave a well-formed model or none.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/input_file.h"
#include "model/model.h"

// The input's bytes after its first four: byte 0 and 1 give the short reads'
// lengths (1 .. 256 each, cycling), bytes 2 and 3 an offset to fail at (or,
// 0xFFFF, none).
struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t position;
    size_t lengths[2];
    int next;
    size_t fail_at;  // SIZE_MAX: never
    int reached;     // a read asked for the byte at fail_at
};

static int64_t memory_read(void* context, void* into, size_t size) {
    MemorySource* m = (MemorySource*)context;
    if (m->position >= m->fail_at) {
        m->reached = 1;
        return -1;
    }
    size_t n = m->lengths[m->next];
    m->next ^= 1;
    n = n < size ? n : size;
    if (n > m->size - m->position)
        n = m->size - m->position;
    if (m->position + n > m->fail_at)
        n = m->fail_at - m->position;
    memcpy(into, m->data + m->position, n);
    m->position += n;
    return (int64_t)n;
}

static int memory_seek(void* context, int64_t offset) {
    MemorySource* m = (MemorySource*)context;
    if (offset < 0)
        return 0;
    m->position = (size_t)offset < m->size ? (size_t)offset : m->size;
    return 1;
}

static void well_formed(const Model* model) {
    if (model->count < 0 || (model->count > 0) != (model->facets != nullptr))
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    MemorySource m = {data + 4, size - 4, 0, {(size_t)data[0] + 1, (size_t)data[1] + 1}, 0, SIZE_MAX, 0};
    int fail = data[2] != 0xFF || data[3] != 0xFF;
    if (fail)
        m.fail_at = ((size_t)data[2] << 8 | data[3]) % (m.size + 1);
    ModelSource source = {memory_read, memory_seek, &m, (int64_t)m.size, 0};
    Model got = {nullptr, 0};
    ModelLoadResult result = model_read(&source, &got);
    if (result == MODEL_LOADED)
        well_formed(&got);
    else if (got.facets != nullptr)
        abort();
    if (source.failed != m.reached)
        abort();
    if (!fail) {
        Model want = {nullptr, 0};
        ModelLoadResult expected = model_load(input_file_write("fuzz_source_read", data + 4, size - 4), &want);
        if (result != expected || got.count != want.count)
            abort();
        if (result == MODEL_LOADED && got.count > 0 &&
            memcmp(got.facets, want.facets, (size_t)got.count * sizeof(Facet)) != 0)
            abort();
        free(want.facets);
    }
    free(got.facets);
    return 0;
}
