// The model in memory and the STL readers that fill it: binary records, or the
// text form's words. Depends on the C and C++ standard libraries and on
// path/, which opens a file by its UTF-8 name.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// The first 48 bytes of an STL facet record, in file order. normal[2] holds
// the facet's facing value once the first recompute has run.
struct Facet {
    float normal[3];
    float vertex[3][3];  // vertex k: x, y, z
};

struct Model {
    Facet* facets;  // one heap block, never freed before the process ends
    int32_t count;  // every loop over the facets runs while a signed index is below it
};

enum ModelLoadResult {
    MODEL_LOADED,
    MODEL_CANNOT_OPEN,
    MODEL_CANNOT_ALLOCATE,  // model->count holds the count to report
    MODEL_NOT_WHOLE,        // model_load_whole only: the file is no whole model yet
};

// A source of bytes that the readers read through: a file, a system stream,
// memory. The reads move one position along; nothing else moves it.
struct ModelSource {
    // Up to size bytes at the position into `into`: how many (0 at the end,
    // fewer than asked at any time), or -1 on an error.
    int64_t (*read)(void* context, void* into, size_t size);
    int (*seek)(void* context, int64_t offset);  // to offset from the start; 0 on an error
    void* context;
    int64_t size;  // the source's bytes, or -1 when it cannot be told
    int failed;    // a read or seek failed: what was read may be partial
};

// ---- model_load.cpp

// Reads an STL file, binary or text, into model. The file is open only inside
// this call; after a failure nothing is left open or allocated.
ModelLoadResult model_load(const char* path, Model* model);

// ---- source.cpp

// Reads size bytes, short reads gathered; fewer only at the end or on an
// error (then source->failed is set). Returns how many.
size_t model_source_read(ModelSource* source, void* into, size_t size);
// Moves to offset from the start; 0 (and failed set) on an error.
int model_source_seek(ModelSource* source, int64_t offset);
// A source on an open file, sized now and positioned at its start.
void model_file_source(FILE* file, ModelSource* source);
// The source's model in its format, read from its start. A read error while
// the format is told is cannot open; after one in the reader the result is
// the facets read before it, with source->failed set.
ModelLoadResult model_read(ModelSource* source, Model* model);

// ---- format_detect.cpp

enum ModelFormat {
    MODEL_BINARY,
    MODEL_TEXT,
};

// Text only when the source cannot be binary by its size and begins (after a
// UTF-8 byte-order mark and whitespace) with the word "solid" whose line is
// followed by the word "facet" or "endsolid", in any case. Anything else is
// binary. Reads from the start; the position afterwards is unset. A read
// error sets source->failed.
ModelFormat model_detect_format(ModelSource* source);
// The facet count a binary header (84 bytes) claims: the unsigned 32 bits at
// offset 80.
uint64_t model_claimed_count(const unsigned char* head);
// Whether a binary of size bytes is exactly the header and count records.
int model_holds_count(int64_t size, uint64_t count);

// ---- binary_reader.cpp

// The whole 50-byte records within both the count at offset 80 and the
// source. A negative count, or one whose storage no allocation can hold, is
// reported as cannot allocate with that count; a read error before the count
// as cannot open.
ModelLoadResult model_read_binary(ModelSource* source, Model* model);

// ---- text_reader.cpp

// Every well-formed facet of the text form, in file order, through a bounded
// buffer, read on the calling thread and parsed in parts on the pool's
// workers when there are several (the same facets for any team). Malformed
// facets are dropped and reading resumes at the next "facet"; a word of more
// than 4096 bytes is no number. At most INT32_MAX facets are kept. Cannot
// allocate reports the facet count whose storage failed.
ModelLoadResult model_read_text(ModelSource* source, Model* model);

// ---- text_number.cpp

// The float nearest to the decimal word [text, text + length), which must be
// wholly a number: an optional sign, digits with an optional point, an
// optional exponent; or nan, inf, infinity in any case. Beyond the float
// range it becomes an infinity of its sign. Returns 0 for any other word.
int model_parse_float(const char* text, size_t length, float* value);

// ---- whole.cpp

// What keeps a version of a file from being a whole model.
enum ModelProblem {
    MODEL_WHOLE,
    MODEL_EMPTY,            // no bytes
    MODEL_SHORT_BINARY,     // binary, and its size is not 84 + 50 x its count
    MODEL_UNENDED_TEXT,     // text, and its last facet is not followed by "endsolid"
    MODEL_NO_FINITE_FACET,  // whole, with nothing to draw
};

struct ModelCheck {
    int problem;    // ModelProblem
    int64_t size;   // the file's bytes
    int64_t count;  // a binary file's count, else -1
};

// Whether the source, read from its start, is whole by its size, format,
// count and the end of its text. Returns 0 when it cannot be read.
int model_check_whole(ModelSource* source, ModelCheck* check);
// model_load of a file that is whole and holds a finite facet, read once
// it is open; anything else is MODEL_NOT_WHOLE, with nothing allocated and
// check saying why.
ModelLoadResult model_load_whole(const char* path, Model* model, ModelCheck* check);

// ---- centre.cpp

// Moves every vertex by the same amount so that the mean of the vertices of
// the finite facets lies at the origin.
void model_centre(Model* model);
// The same in two steps: the centre that model_centre subtracts (0, 0, 0
// when no facet is finite), and the subtraction of a centre in float.
void model_centre_of(const Model* model, float centre[3]);
void model_shift(Model* model, const float centre[3]);
