// Memory for a model of 100k and 1M facets: what the reservation at load takes
// a facet, and the whole stlsnap process's peak (resident, from the kernel)
// writing a PNG of frame 3. The goal: a 1M-facet peak of at most 90 MB.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tools/stl_gen.h"
#include "viewer/viewer.h"

static std::string torus_file(int32_t facets) {
    std::string path = "/tmp/bench_memory_" + std::to_string((long)getpid()) + "_" + std::to_string(facets) + ".stl";
    Model model;
    if (!stlgen_model(STL_TORUS, facets, &model) || !stlgen_write_stl(path.c_str(), model.facets, model.count)) {
        fprintf(stderr, "bench_memory: cannot write %s\n", path.c_str());
        exit(1);
    }
    free(model.facets);
    return path;
}

static size_t heap_in_use() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap bytes a facet that viewer_reserve holds. The buffers are kept and
// only grow, so the heap is counted from before the first reservation.
static void BM_ReservedPerFacet(benchmark::State& state) {
    static const size_t before = heap_in_use();
    int32_t facets = (int32_t)state.range(0);
    for (auto _ : state) {
        if (!viewer_reserve(facets))
            state.SkipWithError("no memory");
    }
    state.counters["bytes_per_facet"] = (double)(heap_in_use() - before) / facets;
}
BENCHMARK(BM_ReservedPerFacet)->Arg(100000)->Arg(1000000)->Iterations(1);

// The peak resident size of one stlsnap run, in MB (10^6 bytes), and per facet
// (the model's 48 bytes included).
static void BM_SnapPeak(benchmark::State& state) {
    int32_t facets = (int32_t)state.range(0);
    std::string model = torus_file(facets);
    std::string out = model + ".png";
    long peak_kb = 0;
    for (auto _ : state) {
        pid_t child = fork();
        if (child == 0) {
            execl(STLSNAP_PATH, "stlsnap", "--frames", "3", model.c_str(), out.c_str(), (char*)NULL);
            _exit(127);
        }
        int status = 0;
        struct rusage usage;
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("stlsnap failed");
            break;
        }
        peak_kb = usage.ru_maxrss > peak_kb ? usage.ru_maxrss : peak_kb;
    }
    remove(out.c_str());
    remove(model.c_str());
    state.counters["peak_MB"] = (double)peak_kb * 1024 / 1e6;
    state.counters["peak_bytes_per_facet"] = (double)peak_kb * 1024 / facets;
}
BENCHMARK(BM_SnapPeak)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
