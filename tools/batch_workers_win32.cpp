// The batch's work on Windows: one model after another in this process, each
// on the whole team of threads (the frame's steps size their teams by the
// work). Ctrl+C or a closed console stops the run after the model in hand,
// whose picture is then whole.
#include <windows.h>

#include "tools/batch.h"

static volatile LONG stop_asked;

static BOOL WINAPI on_control(DWORD) {
    InterlockedExchange(&stop_asked, 1);
    return TRUE;
}

int batch_workers_run(const BatchOptions* options, const BatchJob* jobs, const int32_t* order, int32_t count,
                      BatchProgress* progress) {
    SetConsoleCtrlHandler(on_control, TRUE);
    for (int32_t i = 0; i < count && !stop_asked; i++) {
        BatchResult result;
        batch_job_run(options, &jobs[order[i]], order[i], options->workers, &result);
        batch_report(progress, &jobs[order[i]], &result);
    }
    SetConsoleCtrlHandler(on_control, FALSE);
    return stop_asked ? 2 : 0;
}

void batch_workers_end(int) {
    ExitProcess(130);
}
