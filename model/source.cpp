// Byte sources: the readers' one way to the bytes, so a file and a system
// stream are read by the same code. Reads are gathered here into whole
// requests, since a stream may hand back less than asked for at any time.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's own switch
#define _FILE_OFFSET_BITS 64
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include "model/model.h"

size_t model_source_read(ModelSource* source, void* into, size_t size) {
    unsigned char* bytes = (unsigned char*)into;
    size_t done = 0;
    while (done < size && !source->failed) {
        int64_t got = source->read(source->context, bytes + done, size - done);
        if (got < 0 || (uint64_t)got > size - done) {
            source->failed = 1;
            break;
        }
        if (got == 0)
            break;
        done += (size_t)got;
    }
    return done;
}

int model_source_seek(ModelSource* source, int64_t offset) {
    if (source->failed)
        return 0;
    if (!source->seek(source->context, offset)) {
        source->failed = 1;
        return 0;
    }
    return 1;
}

// A file's size in 64 bits: on the 32-bit Windows build `long` holds 31 bits
// of it, so a file beyond 2 GB would read as negative and one beyond 4 GB
// as far smaller than it is.
static int64_t file_size(FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0)
        return -1;
    int64_t size = (int64_t)ftello(file);
    fseeko(file, 0, SEEK_SET);
    return size;
}

static int64_t file_read(void* context, void* into, size_t size) {
    FILE* file = (FILE*)context;
    size_t got = fread(into, 1, size, file);
    if (got == 0 && ferror(file))
        return -1;
    return (int64_t)got;
}

static int file_seek(void* context, int64_t offset) {
    return fseeko((FILE*)context, (off_t)offset, SEEK_SET) == 0;
}

void model_file_source(FILE* file, ModelSource* source) {
    source->read = file_read;
    source->seek = file_seek;
    source->context = file;
    source->size = file_size(file);
    source->failed = 0;
}

ModelLoadResult model_read(ModelSource* source, Model* model) {
    model->facets = nullptr;
    model->count = 0;
    ModelFormat format = model_detect_format(source);
    if (source->failed)
        return MODEL_CANNOT_OPEN;
    if (format == MODEL_TEXT)
        return model_read_text(source, model);
    return model_read_binary(source, model);
}
