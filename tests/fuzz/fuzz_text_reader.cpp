// libFuzzer target: any bytes handed to the text reader as they stand (no
// detection first), checked against the literal reading: the same facets,
// bit for bit, in the same order.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "support/text_oracle.h"

static char path[64];

static void remove_input() {
    remove(path);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!path[0]) {
        snprintf(path, sizeof path, "/tmp/fuzz_text_reader.%ld.stl", (long)getpid());
        atexit(remove_input);
    }
    FILE* file = fopen(path, "wb");
    if (!file)
        abort();
    if (size > 0 && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
    file = fopen(path, "rb");
    if (!file)
        abort();
    Model model = {nullptr, 0};
    ModelLoadResult result = model_read_text(file, &model);
    fclose(file);
    if (result != MODEL_LOADED)
        abort();
    std::vector<Facet> expected = text_oracle_facets(std::string((const char*)data, size));
    if ((size_t)model.count != expected.size())
        abort();
    if (model.count == 0 ? model.facets != nullptr
                         : memcmp(model.facets, expected.data(), expected.size() * sizeof(Facet)) != 0)
        abort();
    model_centre(&model);
    free(model.facets);
    return 0;
}
