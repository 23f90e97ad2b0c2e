// The batch's workers on Linux: processes forked once the models are listed,
// each taking one model at a time through a pipe and answering with its
// outcome. Each has the viewer's module-wide frame, pool and scratch of its
// own, so models are drawn side by side without sharing any of it, and a
// model that crashes or exhausts memory ends only its worker. Small models
// are drawn on one thread each, a large one on a team of threads in one
// worker while the others wait; one is handed out only when the memory it is
// thought to need is free beside the models in flight, or when none is.
#include <errno.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pool/pool.h"
#include "tools/batch.h"
#include "tools/batch_system.h"

struct BatchWorker {
    pid_t pid;       // 0 before it is started
    int to;          // the jobs' pipe
    int from;        // the outcomes' pipe
    int32_t job;     // the job in hand, or -1
    int64_t memory;  // that job's memory
};

struct JobMessage {
    int32_t job;
    int32_t threads;
};

struct WorkersState {
    BatchWorker worker[POOL_MAX_WORKERS];
    int count;
    int busy;
    int64_t memory;  // of the jobs in hand
    int stop_pipe[2];
};

static WorkersState state;
static volatile sig_atomic_t stop_signal;

static void on_stop(int signal_number) {
    stop_signal = signal_number;
    char byte = 1;
    ssize_t ignored = write(state.stop_pipe[1], &byte, 1);
    (void)ignored;
}

static int read_whole(int fd, void* into, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, (char*)into + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        got += (size_t)n;
    }
    return 1;
}

static int write_whole(int fd, const void* bytes, size_t size) {
    size_t put = 0;
    while (put < size) {
        ssize_t n = write(fd, (const char*)bytes + put, size - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        put += (size_t)n;
    }
    return 1;
}

// The worker's life: jobs until the pipe closes.
[[noreturn]] static void serve(const BatchOptions* options, const BatchJob* jobs, int to, int from) {
    signal(SIGPIPE, SIG_DFL);
    batch_file_guard();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Where memory runs out, the system ends a worker before the run's parent,
    // which then reports that worker's model and goes on.
    FILE* oom = fopen("/proc/self/oom_score_adj", "w");
    if (oom) {
        fputs("500", oom);
        fclose(oom);
    }
    // Freed facets go back to the system rather than into a heap that only
    // grows, so the worker holds what its model in hand needs.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    JobMessage message;
    while (read_whole(to, &message, sizeof message)) {
        BatchResult result;
        batch_job_run(options, &jobs[message.job], message.job, message.threads, &result);
        if (!write_whole(from, &result, sizeof result))
            break;
    }
    _exit(0);
}

static int start_worker(const BatchOptions* options, const BatchJob* jobs, BatchWorker* worker) {
    int to[2], from[2];
    if (pipe(to) != 0)
        return 0;
    if (pipe(from) != 0) {
        close(to[0]);
        close(to[1]);
        return 0;
    }
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        for (int i = 0; i < state.count; i++) {
            if (state.worker[i].pid > 0) {
                close(state.worker[i].to);
                close(state.worker[i].from);
            }
        }
        close(state.stop_pipe[0]);
        close(state.stop_pipe[1]);
        close(to[1]);
        close(from[0]);
        serve(options, jobs, to[0], from[1]);
    }
    close(to[0]);
    close(from[1]);
    if (pid < 0) {
        close(to[1]);
        close(from[0]);
        return 0;
    }
    *worker = BatchWorker{pid, to[1], from[0], -1, 0};
    return 1;
}

// Ends the worker (with the signal, if any) and returns how it ended.
static int end_worker(BatchWorker* worker, int signal_number) {
    if (worker->pid <= 0)
        return 0;
    if (signal_number)
        kill(worker->pid, signal_number);
    close(worker->to);
    close(worker->from);
    int status = 0;
    while (waitpid(worker->pid, &status, 0) < 0 && errno == EINTR) {
    }
    worker->pid = 0;
    return status;
}

// An idle worker, started if need be; null when none can be had.
static BatchWorker* idle_worker(const BatchOptions* options, const BatchJob* jobs) {
    for (int i = 0; i < state.count; i++)
        if (state.worker[i].pid > 0 && state.worker[i].job < 0)
            return &state.worker[i];
    for (int i = 0; i < state.count; i++)
        if (state.worker[i].pid == 0 && start_worker(options, jobs, &state.worker[i]))
            return &state.worker[i];
    return nullptr;
}

// Gives the job to an idle worker; one that ended while idle is replaced once.
static int hand_out(const BatchOptions* options, const BatchJob* jobs, int32_t index) {
    JobMessage message = {index, jobs[index].team ? options->workers : 1};
    BatchWorker* worker = idle_worker(options, jobs);
    if (worker && !write_whole(worker->to, &message, sizeof message)) {
        end_worker(worker, SIGKILL);
        worker = idle_worker(options, jobs);
        if (worker && !write_whole(worker->to, &message, sizeof message)) {
            end_worker(worker, SIGKILL);
            worker = nullptr;
        }
    }
    if (!worker)
        return 0;
    worker->job = index;
    worker->memory = jobs[index].memory;
    state.busy++;
    state.memory += worker->memory;
    return 1;
}

// The worker's outcome, or the failure of a worker that ended without one.
static void take_outcome(BatchWorker* worker, const BatchJob* jobs, BatchProgress* progress) {
    BatchResult result;
    int32_t index = worker->job;
    if (!read_whole(worker->from, &result, sizeof result) || result.job != index) {
        int status = end_worker(worker, SIGKILL);
        result = BatchResult{index, BATCH_FAILED, ""};
        if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
            snprintf(result.why, sizeof result.why, "its drawing ended by signal %d", WTERMSIG(status));
        else
            snprintf(result.why, sizeof result.why, "its drawing ended without a picture (out of memory?)");
    }
    result.why[BATCH_WHY_SIZE - 1] = '\0';
    worker->job = -1;
    state.busy--;
    state.memory -= worker->memory;
    if (stop_signal == 0)
        batch_report(progress, &jobs[index], &result);
}

// Waits for outcomes (or a signal, or a while for the memory to free).
static void wait_outcomes(const BatchJob* jobs, BatchProgress* progress) {
    struct pollfd fds[POOL_MAX_WORKERS + 1];
    BatchWorker* polled[POOL_MAX_WORKERS];
    int n = 0;
    fds[n++] = pollfd{state.stop_pipe[0], POLLIN, 0};
    for (int i = 0; i < state.count; i++) {
        if (state.worker[i].pid > 0 && state.worker[i].job >= 0) {
            polled[n - 1] = &state.worker[i];
            fds[n++] = pollfd{state.worker[i].from, POLLIN, 0};
        }
    }
    if (poll(fds, (nfds_t)n, 250) <= 0)
        return;
    for (int i = 1; i < n && stop_signal == 0; i++)
        if (fds[i].revents)
            take_outcome(polled[i - 1], jobs, progress);
}

static void set_signals(void (*handler)(int)) {
    signal(SIGTERM, handler);
    signal(SIGINT, handler);
    signal(SIGHUP, handler);
}

int batch_workers_run(const BatchOptions* options, const BatchJob* jobs, const int32_t* order, int32_t count,
                      BatchProgress* progress) {
    state = WorkersState{};
    state.count = options->workers < count ? options->workers : count;
    if (pipe(state.stop_pipe) != 0)
        return 0;
    signal(SIGPIPE, SIG_IGN);
    set_signals(on_stop);
    int32_t next = 0;
    while (stop_signal == 0 && (next < count || state.busy > 0)) {
        while (stop_signal == 0 && next < count && batch_may_start(&jobs[order[next]], state.busy, state.memory) &&
               hand_out(options, jobs, order[next]))
            next++;
        if (state.busy == 0 && next < count) {
            BatchResult result = {order[next], BATCH_FAILED, "no process could be started to draw it"};
            batch_report(progress, &jobs[order[next++]], &result);
            continue;
        }
        wait_outcomes(jobs, progress);
    }
    for (int i = 0; i < state.count; i++)
        end_worker(&state.worker[i], stop_signal ? SIGTERM : 0);
    set_signals(SIG_DFL);
    close(state.stop_pipe[0]);
    close(state.stop_pipe[1]);
    return stop_signal;
}

int batch_workers_serve(const BatchOptions*) {
    return 0;
}

void batch_workers_end(int stopped) {
    signal(stopped, SIG_DFL);
    raise(stopped);
}
