// Loading and centring a generated 1M-facet torus (about 50 MB of STL).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tools/stl_gen.h"
#include "model/model.h"

static const std::string& torus_file() {
    static std::string path;
    if (path.empty()) {
        path = "/tmp/bench_load_" + std::to_string((long)getpid()) + ".stl";
        Model model;
        if (!stlgen_model(STL_TORUS, 1000000, &model) ||
            !stlgen_write_stl(path.c_str(), model.facets, model.count)) {
            fprintf(stderr, "bench_load: cannot write %s\n", path.c_str());
            exit(1);
        }
        free(model.facets);
    }
    return path;
}

static void BM_LoadAndCentre(benchmark::State& state) {
    const char* path = torus_file().c_str();
    int32_t count = 0;
    for (auto _ : state) {
        Model model;
        if (model_load(path, &model) != MODEL_LOADED)
            state.SkipWithError("load failed");
        model_centre(&model);
        count = model.count;
        benchmark::DoNotOptimize(model.facets);
        // The program never frees the model: its release is not part of a load.
        state.PauseTiming();
        free(model.facets);
        state.ResumeTiming();
    }
    state.counters["facets"] = count;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LoadAndCentre)->Unit(benchmark::kMillisecond);

static void BM_Load(benchmark::State& state) {
    const char* path = torus_file().c_str();
    for (auto _ : state) {
        Model model;
        if (model_load(path, &model) != MODEL_LOADED)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(model.facets);
        state.PauseTiming();
        free(model.facets);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// Centring alone, on a model already in memory (it stays centred).
static void BM_Centre(benchmark::State& state) {
    Model model;
    if (model_load(torus_file().c_str(), &model) != MODEL_LOADED) {
        state.SkipWithError("load failed");
        return;
    }
    for (auto _ : state) {
        model_centre(&model);
        benchmark::ClobberMemory();
    }
    free(model.facets);
}
BENCHMARK(BM_Centre)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    torus_file();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove(torus_file().c_str());
    return 0;
}
