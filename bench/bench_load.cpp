// Loading and centring a generated 1M-facet torus: as binary STL (about 50 MB)
// and as text STL (about 280 MB, written by admesh -a where it is installed,
// as the files users meet, else by the generator), and the whole program's
// binary load (load, centre, then the exit without a display) against
// `admesh -c` on the same file, timed alternately in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "model/model.h"
#include "pool/pool.h"
#include "tools/stl_gen.h"

extern char** environ;

static std::string scratch(const char* name) {
    return "/tmp/bench_load_" + std::to_string((long)getpid()) + "_" + name;
}

static const std::string& torus_file() {
    static std::string path;
    if (path.empty()) {
        path = scratch("torus.stl");
        Model model;
        if (!stlgen_model(STL_TORUS, 1000000, &model) || !stlgen_write_stl(path.c_str(), model.facets, model.count)) {
            fprintf(stderr, "bench_load: cannot write %s\n", path.c_str());
            exit(1);
        }
        free(model.facets);
    }
    return path;
}

// Runs argv to its end with stdout and stderr discarded; returns its wall time
// in seconds, or -1 when it could not be started.
static double run_seconds(char* const* argv, char* const* env) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, env);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1;
    int status;
    waitpid(pid, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return -1;
    return (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) * 1e-9;
}

static int have_admesh() {
    char* const argv[] = {(char*)"admesh", (char*)"--version", nullptr};
    return run_seconds(argv, environ) >= 0;
}

static const std::string& text_file() {
    static std::string path;
    if (path.empty()) {
        path = scratch("torus_text.stl");
        char* const argv[] = {(char*)"admesh", (char*)"-a", (char*)path.c_str(), (char*)torus_file().c_str(), nullptr};
        struct stat info;
        if (!have_admesh() || run_seconds(argv, environ) < 0 || stat(path.c_str(), &info) != 0) {
            Model model;
            if (!stlgen_model(STL_TORUS, 1000000, &model) ||
                !stlgen_write_stl_text(path.c_str(), model.facets, model.count)) {
                fprintf(stderr, "bench_load: cannot write %s\n", path.c_str());
                exit(1);
            }
            free(model.facets);
        }
    }
    return path;
}

static void load_and_centre(benchmark::State& state, const char* path) {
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
    struct stat info;
    stat(path, &info);
    state.counters["facets"] = count;
    state.counters["workers"] = pool_workers();
    state.SetBytesProcessed(state.iterations() * (int64_t)info.st_size);
    state.SetItemsProcessed(state.iterations() * count);
}

static void BM_LoadAndCentre(benchmark::State& state) {
    pool_start((int)state.range(0));
    load_and_centre(state, torus_file().c_str());
}
BENCHMARK(BM_LoadAndCentre)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Text: one worker, and every hardware thread (the programs' default).
static void BM_TextLoadAndCentre(benchmark::State& state) {
    pool_start((int)state.range(0));
    load_and_centre(state, text_file().c_str());
}
BENCHMARK(BM_TextLoadAndCentre)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Load(benchmark::State& state) {
    pool_start(0);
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
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();

// Centring alone, on a model already in memory (it stays centred).
static void BM_Centre(benchmark::State& state) {
    pool_start(0);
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
BENCHMARK(BM_Centre)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program on the binary torus with no display to open, so it ends after
// the load and the centring; then admesh -c on the same file. The iteration
// time is the program's; the counters give both and their ratio.
static void BM_ProgramAgainstAdmesh(benchmark::State& state) {
    if (!have_admesh()) {
        state.SkipWithError("admesh is not installed");
        return;
    }
    const char* path = torus_file().c_str();
    char* const program[] = {(char*)STLVIEW_PROGRAM, (char*)path, nullptr};
    char* const admesh[] = {(char*)"admesh", (char*)"-c", (char*)path, nullptr};
    char* const no_display[] = {(char*)"PATH=/usr/bin:/bin", nullptr};
    double program_total = 0, admesh_total = 0;
    for (auto _ : state) {
        double p = run_seconds(program, no_display);
        double a = run_seconds(admesh, environ);
        if (p < 0 || a < 0) {
            state.SkipWithError("a program could not be run");
            return;
        }
        program_total += p;
        admesh_total += a;
        state.SetIterationTime(p);
    }
    double n = (double)state.iterations();
    state.counters["program_ms"] = program_total / n * 1e3;
    state.counters["admesh_ms"] = admesh_total / n * 1e3;
    state.counters["ratio"] = program_total / admesh_total;
}
BENCHMARK(BM_ProgramAgainstAdmesh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    torus_file();
    text_file();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove(torus_file().c_str());
    remove(text_file().c_str());
    return 0;
}
