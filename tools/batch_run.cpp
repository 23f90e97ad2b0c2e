// A batch from its command line to its summary: the models listed, those
// whose pictures are up to date skipped, the rest handed to the workers
// largest first (a long model started last would keep the run waiting),
// each outcome reported in one place.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "tools/batch.h"
#include "tools/batch_system.h"
#include "watch/watch.h"

struct BatchProgress {
    int32_t total;    // models handed to the workers
    int32_t done;     // of those, finished
    int32_t written;  // pictures written
    int32_t skipped;  // up to date, not drawn
    int32_t failed;   // models and names that got no picture
    int64_t start_ns;
    int64_t shown_ns;  // when the progress line was last drawn
    int terminal;      // standard error is a terminal: the progress line is drawn
    int line_shown;    // the progress line is on the screen
};

enum {
    PROGRESS_NS = 100000000,  // the line is redrawn ten times a second at most
    PROGRESS_WIDTH = 72,      // and padded to this width
};

// The line is rewritten in place with a carriage return and blanks, which
// every terminal and console takes.
static void clear_line(BatchProgress* progress) {
    if (progress->line_shown)
        fprintf(stderr, "\r%*s\r", PROGRESS_WIDTH, "");
    progress->line_shown = 0;
}

static void show_line(BatchProgress* progress, int64_t now) {
    double seconds = (double)(now - progress->start_ns) / 1e9;
    double rate = seconds > 0 ? progress->done / seconds : 0;
    int32_t left = progress->total - progress->done;
    char line[PROGRESS_WIDTH + 1];
    int n = snprintf(line, sizeof line, "%d/%d, %.0f a second", (int)progress->done, (int)progress->total, rate);
    if (rate > 0 && n < (int)sizeof line)
        n += snprintf(line + n, sizeof line - (size_t)n, ", %.0f s left", left / rate);
    if (progress->failed && n < (int)sizeof line)
        snprintf(line + n, sizeof line - (size_t)n, ", %d failed", (int)progress->failed);
    fprintf(stderr, "\r%-*s", PROGRESS_WIDTH, line);
    fflush(stderr);
    progress->line_shown = 1;
    progress->shown_ns = now;
}

void batch_report(BatchProgress* progress, const BatchJob* job, const BatchResult* result) {
    progress->done++;
    if (result->outcome == BATCH_FAILED) {
        clear_line(progress);
        fprintf(stderr, "stlsnap: %s: %s\n", job->model, result->why);
        progress->failed++;
    } else if (result->outcome == BATCH_KEPT) {
        progress->skipped++;
    } else {
        progress->written++;
    }
    int64_t now = watch_now_ns();
    if (progress->terminal && (now - progress->shown_ns >= PROGRESS_NS || progress->done == progress->total))
        show_line(progress, now);
}

// A model this small is handed out without a look at the memory free.
static const int64_t SMALL_MEMORY = 64 << 20;

int batch_may_start(const BatchJob* job, int busy, int64_t memory) {
    if (busy == 0)
        return 1;
    if (job->team)
        return 0;
    if (job->memory + memory <= SMALL_MEMORY)
        return 1;
    int64_t free_memory = batch_memory_available();
    return free_memory < 0 || job->memory + memory <= free_memory;
}

// Whether the model's picture is newer than it (or as new), as make judges a target.
static int is_up_to_date(const BatchJob* job) {
    BatchStat stat;
    char why[256];
    return batch_stat(job->out, &stat, why, (int)sizeof why) == BATCH_FILE && stat.mtime_ns >= job->mtime_ns;
}

// The jobs to draw, the team's first, then by size, largest first.
static int32_t plan(const BatchOptions* options, const BatchJob* jobs, int32_t count, int32_t* order,
                    BatchProgress* progress) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
        if (options->snap.batch.update && jobs[i].out && is_up_to_date(&jobs[i]))
            progress->skipped++;
        else
            order[n++] = i;
    }
    std::stable_sort(order, order + n, [jobs](int32_t a, int32_t b) {
        return jobs[a].team != jobs[b].team ? jobs[a].team > jobs[b].team : jobs[a].bytes > jobs[b].bytes;
    });
    return n;
}

int batch_main(const BatchOptions* options) {
    if (batch_workers_serve(options))
        return 0;
    BatchProgress progress = {};
    progress.start_ns = watch_now_ns();
    progress.terminal = batch_is_terminal();
    BatchJob* jobs = nullptr;
    int32_t listing_failed = 0;
    int32_t count = batch_list(options, &jobs, &listing_failed);
    int32_t* order = count >= 0 ? (int32_t*)malloc((size_t)count * sizeof(int32_t) + 1) : nullptr;
    if (!order) {
        fprintf(stderr, "stlsnap: no memory for the list of models\n");
        batch_list_free(jobs, count);
        return 1;
    }
    progress.failed = listing_failed;
    progress.total = plan(options, jobs, count, order, &progress);
    int stopped = batch_workers_run(options, jobs, order, progress.total, &progress);
    clear_line(&progress);
    double seconds = (double)(watch_now_ns() - progress.start_ns) / 1e9;
    fprintf(stderr, "stlsnap: %d written, %d skipped, %d failed%s, %.2f s\n", (int)progress.written,
            (int)progress.skipped, (int)progress.failed, stopped ? ", interrupted" : "", seconds);
    free(order);
    batch_list_free(jobs, count);
    if (stopped)
        batch_workers_end(stopped);
    return progress.failed ? 1 : 0;
}
