// The batch's workers on Windows: this program started again (CreateProcessW,
// its own command line, STLSNAP_BATCH_WORKER set), each copy taking one model
// at a time through its standard input and answering through its standard
// output. Each has the viewer's module-wide frame, pool and scratch of its
// own, as the Linux workers do. A thread a worker waits for its answers, so
// the scheduler wakes on the first one. Small models are drawn on one thread
// each, a large one by the whole team while the others wait, and a model is
// handed out only when its memory is free beside those in flight. Ctrl+C
// stops the handing out; the models in hand are finished, so every picture
// is whole.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "pool/pool.h"
#include "tools/batch.h"
#include "tools/batch_system.h"

static const wchar_t* const WORKER_VARIABLE = L"STLSNAP_BATCH_WORKER";

// A job as the pipe carries it, its two paths after it.
struct JobMessage {
    int32_t job;
    int32_t threads;
    int64_t bytes;
    int64_t mtime_ns;
    int64_t memory;
    int32_t model_length;
    int32_t out_length;
};

struct BatchWorker {
    HANDLE process;  // null before it is started
    HANDLE to;       // its standard input
    HANDLE from;     // its standard output
    HANDLE reader;   // the thread that waits for its answers
    HANDLE taken;    // set when the answer has been taken: the reader reads on
    int32_t job;     // the job in hand, or -1
    int64_t memory;  // that job's memory
    BatchResult result;
    volatile LONG answered;  // 1: result holds the answer; 2: the pipe broke
};

struct WorkersState {
    BatchWorker worker[POOL_MAX_WORKERS];
    int count;
    int busy;
    int64_t memory;
    HANDLE ready;  // set by a reader when an answer (or a broken pipe) is in
};

static WorkersState state;
static volatile LONG stop_asked;

static BOOL WINAPI on_control(DWORD) {
    InterlockedExchange(&stop_asked, 1);
    return TRUE;
}

static int read_whole(HANDLE pipe, void* into, DWORD size) {
    DWORD got = 0;
    while (got < size) {
        DWORD n = 0;
        if (!ReadFile(pipe, (char*)into + got, size - got, &n, nullptr) || n == 0)
            return 0;
        got += n;
    }
    return 1;
}

static int write_whole(HANDLE pipe, const void* bytes, DWORD size) {
    DWORD put = 0;
    while (put < size) {
        DWORD n = 0;
        if (!WriteFile(pipe, (const char*)bytes + put, size - put, &n, nullptr) || n == 0)
            return 0;
        put += n;
    }
    return 1;
}

static DWORD WINAPI read_answers(void* context) {
    BatchWorker* worker = (BatchWorker*)context;
    for (;;) {
        int ok = read_whole(worker->from, &worker->result, sizeof worker->result);
        InterlockedExchange(&worker->answered, ok ? 1 : 2);
        SetEvent(state.ready);
        if (!ok)
            return 0;
        WaitForSingleObject(worker->taken, INFINITE);
    }
}

// A pipe whose parent end is not inherited.
static int make_pipe(HANDLE* read_end, HANDLE* write_end, int child_reads) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(read_end, write_end, &inherit, 0))
        return 0;
    SetHandleInformation(child_reads ? *write_end : *read_end, HANDLE_FLAG_INHERIT, 0);
    return 1;
}

static int start_worker(BatchWorker* worker) {
    static wchar_t program[MAX_PATH * 4];
    if (!GetModuleFileNameW(nullptr, program, MAX_PATH * 4))
        return 0;
    HANDLE child_in, to, from, child_out;
    if (!make_pipe(&child_in, &to, 1))
        return 0;
    if (!make_pipe(&from, &child_out, 0)) {
        CloseHandle(child_in);
        CloseHandle(to);
        return 0;
    }
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info;
    SetEnvironmentVariableW(WORKER_VARIABLE, L"1");
    BOOL started = CreateProcessW(program, GetCommandLineW(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                  &info);
    SetEnvironmentVariableW(WORKER_VARIABLE, nullptr);
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (!started) {
        CloseHandle(to);
        CloseHandle(from);
        return 0;
    }
    CloseHandle(info.hThread);
    *worker = BatchWorker{info.hProcess, to, from, nullptr, CreateEventW(nullptr, FALSE, FALSE, nullptr), -1, 0,
                          BatchResult{}, 0};
    worker->reader = CreateThread(nullptr, 0, read_answers, worker, 0, nullptr);
    if (worker->reader && worker->taken)
        return 1;
    TerminateProcess(worker->process, 1);
    return 0;
}

// Closes its input (it ends after the job in hand) and waits for it.
static void end_worker(BatchWorker* worker, int kill) {
    if (!worker->process)
        return;
    CloseHandle(worker->to);
    if (kill)
        TerminateProcess(worker->process, 1);
    WaitForSingleObject(worker->process, INFINITE);
    // The worker's end of the pipe is closed: the reader's next read fails.
    SetEvent(worker->taken);
    WaitForSingleObject(worker->reader, INFINITE);
    CloseHandle(worker->from);
    CloseHandle(worker->reader);
    CloseHandle(worker->taken);
    CloseHandle(worker->process);
    worker->process = nullptr;
}

static BatchWorker* idle_worker() {
    for (int i = 0; i < state.count; i++)
        if (state.worker[i].process && state.worker[i].job < 0)
            return &state.worker[i];
    for (int i = 0; i < state.count; i++)
        if (!state.worker[i].process && start_worker(&state.worker[i]))
            return &state.worker[i];
    return nullptr;
}

static int send_job(BatchWorker* worker, const JobMessage* message, const BatchJob* job) {
    return write_whole(worker->to, message, sizeof *message) &&
           write_whole(worker->to, job->model, (DWORD)message->model_length) &&
           write_whole(worker->to, job->out ? job->out : "", (DWORD)message->out_length);
}

// Gives the job to an idle worker; one that ended while idle is replaced once.
static int hand_out(const BatchOptions* options, const BatchJob* jobs, int32_t index) {
    const BatchJob* job = &jobs[index];
    JobMessage message = {index,
                          job->team ? options->workers : 1,
                          job->bytes,
                          job->mtime_ns,
                          job->memory,
                          (int32_t)strlen(job->model),
                          job->out ? (int32_t)strlen(job->out) : 0};
    BatchWorker* worker = idle_worker();
    if (worker && !send_job(worker, &message, job)) {
        end_worker(worker, 1);
        worker = idle_worker();
        if (worker && !send_job(worker, &message, job)) {
            end_worker(worker, 1);
            worker = nullptr;
        }
    }
    if (!worker)
        return 0;
    worker->job = index;
    worker->memory = job->memory;
    state.busy++;
    state.memory += job->memory;
    return 1;
}

// Every answer that is in, or a failure for a worker that ended without one.
static void take_answers(const BatchJob* jobs, BatchProgress* progress) {
    for (int i = 0; i < state.count; i++) {
        BatchWorker* worker = &state.worker[i];
        LONG answered = worker->process ? InterlockedExchange(&worker->answered, 0) : 0;
        if (!answered || worker->job < 0)
            continue;
        int32_t index = worker->job;
        BatchResult result = worker->result;
        if (answered == 2 || result.job != index) {
            result = BatchResult{index, BATCH_FAILED, "its drawing ended without a picture (out of memory?)"};
            end_worker(worker, 1);
        } else {
            SetEvent(worker->taken);
        }
        result.why[BATCH_WHY_SIZE - 1] = '\0';
        worker->job = -1;
        state.busy--;
        state.memory -= worker->memory;
        batch_report(progress, &jobs[index], &result);
    }
}

int batch_workers_run(const BatchOptions* options, const BatchJob* jobs, const int32_t* order, int32_t count,
                      BatchProgress* progress) {
    memset(&state, 0, sizeof state);
    state.count = options->workers < count ? options->workers : count;
    state.ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_control, TRUE);
    int32_t next = 0;
    while (next < count || state.busy > 0) {
        while (!stop_asked && next < count && batch_may_start(&jobs[order[next]], state.busy, state.memory) &&
               hand_out(options, jobs, order[next]))
            next++;
        if (stop_asked && state.busy == 0)
            break;
        if (state.busy == 0 && next < count) {
            BatchResult result = {order[next], BATCH_FAILED, "no process could be started to draw it"};
            batch_report(progress, &jobs[order[next++]], &result);
            continue;
        }
        WaitForSingleObject(state.ready, 250);
        take_answers(jobs, progress);
    }
    for (int i = 0; i < state.count; i++)
        end_worker(&state.worker[i], 0);
    SetConsoleCtrlHandler(on_control, FALSE);
    CloseHandle(state.ready);
    return stop_asked ? 2 : 0;
}

// A worker's life: jobs from its standard input until it closes. Ctrl+C is
// the batch's to answer: the model in hand is finished.
int batch_workers_serve(const BatchOptions* options) {
    if (GetEnvironmentVariableW(WORKER_VARIABLE, nullptr, 0) == 0)
        return 0;
    SetConsoleCtrlHandler(nullptr, TRUE);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
    JobMessage message;
    while (read_whole(in, &message, sizeof message)) {
        if (message.model_length <= 0 || message.out_length < 0)
            break;
        char* model = (char*)malloc((size_t)message.model_length + 1);
        char* path = (char*)malloc((size_t)message.out_length + 1);
        if (!model || !path || !read_whole(in, model, (DWORD)message.model_length) ||
            !read_whole(in, path, (DWORD)message.out_length)) {
            free(model);
            free(path);
            break;
        }
        model[message.model_length] = '\0';
        path[message.out_length] = '\0';
        BatchJob job = {model,          message.out_length ? path : nullptr,
                        message.bytes,  message.mtime_ns,
                        message.memory, message.threads > 1,
                        {0, 0}};
        BatchResult result;
        batch_job_run(options, &job, message.job, message.threads, &result);
        free(model);
        free(path);
        if (!write_whole(out, &result, sizeof result))
            break;
    }
    return 1;
}

void batch_workers_end(int) {
    ExitProcess(130);
}
