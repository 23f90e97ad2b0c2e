// libFuzzer target: any bytes handed to the text reader as they stand (no
// detection first), checked against the literal reading: the same facets,
// bit for bit, in the same order.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz/input_file.h"
#include "model/model.h"
#include "support/text_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = fopen(input_file_write("fuzz_text_reader", data, size), "rb");
    if (!file)
        abort();
    Model model = {nullptr, 0};
    ModelSource source;
    model_file_source(file, &source);
    ModelLoadResult result = model_read_text(&source, &model);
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
