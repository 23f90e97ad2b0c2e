// The model in memory and the STL readers that fill it: binary records, or the
// text form's words. Depends on the C and C++ standard libraries alone.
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
};

// ---- model_load.cpp

// Reads an STL file, binary or text, into model. The file is open only inside
// this call; after a failure nothing is left open or allocated.
ModelLoadResult model_load(const char* path, Model* model);

// ---- format_detect.cpp

enum ModelFormat {
    MODEL_BINARY,
    MODEL_TEXT,
};

// Text only when the file cannot be binary by its size and begins (after a
// UTF-8 byte-order mark and whitespace) with the word "solid" whose line is
// followed by the word "facet" or "endsolid", in any case. Anything else is
// binary. Reads from the start of the file; the position afterwards is unset.
ModelFormat model_detect_format(FILE* file);

// ---- binary_reader.cpp

// The whole 50-byte records within both the count at offset 80 and the file.
// A negative count, or one whose storage no allocation can hold, is reported
// as cannot allocate with that count; a read error before the count as
// cannot open.
ModelLoadResult model_read_binary(FILE* file, Model* model);

// ---- text_reader.cpp

// Every well-formed facet of the text form, in file order, through a bounded
// buffer, in parts on the pool's workers when there are several (the same
// facets for any team). Malformed facets are dropped and reading resumes at
// the next "facet"; a word of more than 4096 bytes is no number. At most
// INT32_MAX facets are kept. Cannot allocate reports the facet count whose
// storage failed.
ModelLoadResult model_read_text(FILE* file, Model* model);

// ---- text_number.cpp

// The float nearest to the decimal word [text, text + length), which must be
// wholly a number: an optional sign, digits with an optional point, an
// optional exponent; or nan, inf, infinity in any case. Beyond the float
// range it becomes an infinity of its sign. Returns 0 for any other word.
int model_parse_float(const char* text, size_t length, float* value);

// ---- centre.cpp

// Moves every vertex by the same amount so that the mean of the vertices of
// the finite facets lies at the origin.
void model_centre(Model* model);
