// libFuzzer target: any bytes as an STL file, binary or text, loaded and
// centred. The loader must never allocate for records the input does not
// hold, so a huge count in a tiny input stays small.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "model/model.h"

static char path[64];

static void remove_input() {
    remove(path);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!path[0]) {
        snprintf(path, sizeof path, "/tmp/fuzz_model_load.%ld.stl", (long)getpid());
        atexit(remove_input);
    }
    FILE* file = fopen(path, "wb");
    if (!file)
        abort();
    if (size > 0 && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
    Model model = {nullptr, 0};
    if (model_load(path, &model) == MODEL_LOADED) {
        // The facets must be the file's whole records, no more; text holds
        // fewer still (a facet's text is at least 85 bytes).
        size_t records = size >= 84 ? (size - 84) / 50 : 0;
        if (model.count < 0 || ((size_t)model.count > records && (size_t)model.count > size / 85))
            abort();
        model_centre(&model);
        free(model.facets);
    } else if (model.facets != nullptr) {
        abort();
    }
    return 0;
}
