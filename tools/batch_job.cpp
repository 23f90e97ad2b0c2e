// One model of a batch, in the process that draws it: loaded, checked and
// drawn as a single run draws it, then written whole under its name.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "model/model.h"
#include "pool/pool.h"
#include "raster/raster.h"
#include "tools/batch.h"
#include "tools/batch_cache.h"
#include "tools/batch_system.h"
#include "tools/batch_write.h"
#include "tools/snap_picture.h"
#include "tools/thumbnail.h"
#include "viewer/viewer.h"

// A worker that drew a large model gives the sort's buffers back, so that
// what the run holds stays that of the models in flight.
static const int64_t KEEP_SORT_FACETS = 1 << 18;

static void fail(BatchResult* result, const char* why) {
    result->outcome = BATCH_FAILED;
    snprintf(result->why, sizeof result->why, "%s", why);
}

// The model as a single run opens it (read, centred, its frames' buffers
// had), or 0 with the reason in result.
static int open_model(const BatchJob* job, Model* model, BatchResult* result) {
    if (job->bytes == 0) {
        fail(result, "empty file");
        return 0;
    }
    errno = 0;
    ModelLoadResult loaded = model_load(job->model, model);
    if (loaded == MODEL_CANNOT_OPEN) {
        int error = errno;
        snprintf(result->why, sizeof result->why, "cannot read it%s%s", error ? ": " : "",
                 error ? strerror(error) : "");
        result->outcome = BATCH_FAILED;
        return 0;
    }
    if (loaded == MODEL_CANNOT_ALLOCATE && model->count < 0) {
        snprintf(result->why, sizeof result->why, "not an STL model: its facet count is %d", (int)model->count);
        result->outcome = BATCH_FAILED;
        return 0;
    }
    if (loaded == MODEL_CANNOT_ALLOCATE) {
        snprintf(result->why, sizeof result->why, "too large: no memory for %d facets", (int)model->count);
        result->outcome = BATCH_FAILED;
        return 0;
    }
    if (model->count == 0) {
        free(model->facets);
        fail(result, "no facets in it");
        return 0;
    }
    model_centre(model);
    if (!viewer_reserve(model->count)) {
        free(model->facets);
        snprintf(result->why, sizeof result->why, "too large: no memory for the frames of %d facets",
                 (int)model->count);
        result->outcome = BATCH_FAILED;
        return 0;
    }
    return 1;
}

// The picture into its file under the output folder.
static void write_picture(const BatchOptions* options, const BatchJob* job, Model* model, BatchResult* result) {
    SnapPicture picture;
    if (!snap_picture_make(model, &options->snap, &picture)) {
        fail(result, "no memory for its picture");
        return;
    }
    if (picture.alpha && batch_is_empty_thumbnail(picture.width, picture.height, picture.pixels))
        fail(result, "nothing to draw: no facet is finite");
    else if (!batch_write_picture(job->out, &picture, options->snap.batch.ppm, result->why, BATCH_WHY_SIZE))
        result->outcome = BATCH_FAILED;
    snap_picture_free(&picture);
}

void batch_job_run(const BatchOptions* options, const BatchJob* job, int32_t index, int threads, BatchResult* result) {
    *result = BatchResult{index, BATCH_WRITTEN, ""};
    // The team is kept for the next model of its size; a large text file is
    // parsed by every worker of it.
    viewer_workers_start(threads);
    Model model = {nullptr, 0};
    if (options->snap.batch.cache && batch_cache_is_current(options, job)) {
        result->outcome = BATCH_KEPT;
    } else if (open_model(job, &model, result)) {
        if (options->snap.batch.cache)
            batch_cache_write(options, job, &model, result);
        else
            write_picture(options, job, &model, result);
        free(model.facets);
    } else if (options->snap.batch.cache) {
        batch_cache_fail(options, job);
    }
    if (model.count > KEEP_SORT_FACETS)
        viewer_sort_release();
}
