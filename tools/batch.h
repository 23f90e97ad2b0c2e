// Many models in one run: a picture of each model found under the names
// given, written into a folder that mirrors their paths, or the file
// manager's thumbnails of each. Every model gets the picture a single run
// would make of it; a bad one is reported and the run goes on.
#pragma once
#include <stdint.h>

#include "tools/snap_options.h"

// The thumbnail sizes of the file managers' cache, as bits.
enum {
    CACHE_NORMAL = 1,   // 128
    CACHE_LARGE = 2,    // 256
    CACHE_XLARGE = 4,   // 512
    CACHE_XXLARGE = 8,  // 1024
    CACHE_SIZE_KINDS = 4,
};

struct BatchOptions {
    SnapOptions snap;  // each model's picture, as a single run takes it, and in
                       // snap.batch what the run asks; model and out unused
    int workers;       // models in flight and the team of a large one
    char** names;      // the models and folders given, argv's own entries
    int name_count;
};

// One model of the run.
struct BatchJob {
    char* model;       // its path, as given or found (heap)
    char* out;         // its picture's path (heap), or null for the cache
    int64_t bytes;     // its file's size
    int64_t mtime_ns;  // its file's modification time
    int64_t memory;    // the memory its load and frames are thought to take
    int team;          // large: drawn by the whole team, alone
    uint64_t id[2];    // the file itself (BatchStat)
};

// A job's outcome, as a worker sends it back.
enum BatchOutcome { BATCH_WRITTEN, BATCH_FAILED, BATCH_KEPT };  // kept: the cache already held it
enum { BATCH_WHY_SIZE = 240 };
struct BatchResult {
    int32_t job;
    int32_t outcome;
    char why[BATCH_WHY_SIZE];  // a failure's reason, NUL-terminated
};

// batch_options.cpp: the batch of the options read and the names left, or 0
// with the error set when they do not go together. options->snap is a copy
// of snap, its heap blocks still snap's.
int batch_options_make(const SnapOptions* snap, const CliLine* line, BatchOptions* options, CliError* error);

// batch_list.cpp: the jobs of the names given, in the order found; a name
// that is neither a model nor a folder of models is reported and counted in
// *failed. Returns the count (jobs a heap array), or -1 when no memory.
int32_t batch_list(const BatchOptions* options, BatchJob** jobs, int32_t* failed);
void batch_list_free(BatchJob* jobs, int32_t count);

// batch_job.cpp: one job in this process on threads workers: the picture
// or the cache's thumbnails.
void batch_job_run(const BatchOptions* options, const BatchJob* job, int32_t index, int threads, BatchResult* result);

// batch_run.cpp: the whole run. Returns the exit code.
int batch_main(const BatchOptions* options);

// The run's report: a finished job, and whether to stop.
struct BatchProgress;
void batch_report(BatchProgress* progress, const BatchJob* job, const BatchResult* result);

// batch_workers_*.cpp: runs the jobs of order (indices into jobs) and reports
// each. Persistent worker processes (forked on Linux, started again on
// Windows) each take one model at a time, as many in flight as workers and
// memory allow; a large model is drawn by the whole team while the others
// wait. Returns 0, or the signal
// that interrupted the run, once nothing is in flight.
int batch_workers_run(const BatchOptions* options, const BatchJob* jobs, const int32_t* order, int32_t count,
                      BatchProgress* progress);
// batch_run.cpp: whether the job may be handed out now beside busy jobs in
// hand that are thought to take memory bytes: any job when none is; a
// large one only then; another when its memory is free beside theirs.
int batch_may_start(const BatchJob* job, int busy, int64_t memory);
// Ends the process as the interruption would have.
void batch_workers_end(int stopped);
// In a worker process that batch_workers_run started on Windows, serves its
// jobs and returns 1; elsewhere (and on Linux, whose workers are forked)
// returns 0 at once.
int batch_workers_serve(const BatchOptions* options);
