// The file managers' thumbnail cache, filled ahead: for each model, the
// thumbnails that a file manager following the freedesktop conventions looks
// for, named by the MD5 of the file's URI under the cache's size folders,
// with the URI and the file's time in their text chunks. Linux only.
#pragma once
#include "model/model.h"
#include "tools/batch.h"

// 1 where the system has the cache (Linux), else 0.
extern const int batch_has_cache;

// Whether every size asked for is in the cache for the file as it is now.
int batch_cache_is_current(const BatchOptions* options, const BatchJob* job);
// The thumbnails of the opened model, at each size asked for.
void batch_cache_write(const BatchOptions* options, const BatchJob* job, Model* model, BatchResult* result);
// Records that the file cannot be drawn, as a thumbnailer's failure is.
void batch_cache_fail(const BatchOptions* options, const BatchJob* job);
