// Watching on Windows: ReadDirectoryChangesW on the file's folder, waited
// for by a thread that sleeps until the system reports a change there, or
// until the next look at a changed file is due. The reports name the
// files, so changes of other files in the folder are passed over.
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <atomic>

#include "path/wide.h"
#include "watch/watch.h"

// The one watch of the process.
enum { REPORT_BYTES = 16384 };

struct Win32Watch {
    HANDLE thread;        // waits for changes and looks at the file
    HANDLE folder;        // the folder, opened for its change reports
    OVERLAPPED read;      // the report being waited for; its event is signalled when it comes
    HANDLE stop;          // an event: set, it ends the thread
    wchar_t* path;        // the file (heap)
    const wchar_t* name;  // its name within the folder, in path
    void (*wake)();       // called for each version ready
    WatchSettle settle;   // the thread's own
    DWORD* report;        // REPORT_BYTES, DWORD-aligned as the reports are
};

static Win32Watch watch;
static std::atomic<int> ready{0};

int64_t watch_now_ns() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    int64_t f = frequency.QuadPart;
    return count.QuadPart / f * 1000000000 + count.QuadPart % f * 1000000000 / f;
}

static void stamp_of_wide(const wchar_t* path, WatchStamp* stamp) {
    *stamp = WatchStamp{};
    // Opened for no access at all, so a writer's own share modes never refuse it.
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        stamp->exists = 1;
        stamp->size = (int64_t)((uint64_t)info.nFileSizeHigh << 32 | info.nFileSizeLow);
        uint64_t time = (uint64_t)info.ftLastWriteTime.dwHighDateTime << 32 | info.ftLastWriteTime.dwLowDateTime;
        stamp->mtime = (int64_t)(time * 100);
        stamp->id = (uint64_t)info.nFileIndexHigh << 32 | info.nFileIndexLow;
    }
    CloseHandle(file);
}

void watch_stamp_of(const char* path, WatchStamp* stamp) {
    wchar_t* wide = wide_from_utf8(path);
    *stamp = WatchStamp{};
    if (wide)
        stamp_of_wide(wide, stamp);
    free(wide);
}

static void look(int64_t now) {
    WatchStamp stamp;
    stamp_of_wide(watch.path, &stamp);
    if (watch_settle_look(&watch.settle, &stamp, now)) {
        ready.store(1);
        watch.wake();
    }
}

// Asks for the folder's next report of changes.
static int ask_report() {
    const DWORD changes = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
    ResetEvent(watch.read.hEvent);
    return ReadDirectoryChangesW(watch.folder, watch.report, REPORT_BYTES, FALSE, changes, NULL, &watch.read, NULL) ||
           GetLastError() == ERROR_IO_PENDING;
}

// Whether the report that came names the file (or lost some: then it may).
static int report_is_ours() {
    DWORD bytes = 0;
    if (!GetOverlappedResult(watch.folder, &watch.read, &bytes, FALSE) || bytes == 0)
        return 1;
    size_t name_length = wcslen(watch.name);
    const char* at = (const char*)watch.report;
    for (;;) {
        const FILE_NOTIFY_INFORMATION* info = (const FILE_NOTIFY_INFORMATION*)at;
        if (info->FileNameLength / sizeof(wchar_t) == name_length &&
            CompareStringOrdinal(info->FileName, (int)name_length, watch.name, (int)name_length, TRUE) == CSTR_EQUAL)
            return 1;
        if (info->NextEntryOffset == 0)
            return 0;
        at += info->NextEntryOffset;
    }
}

// Every read of the reports is asked for here, so that this thread can
// cancel the last one and wait for it before the buffer is freed.
static DWORD WINAPI run(void*) {
    HANDLE handles[2] = {watch.stop, watch.read.hEvent};
    int asked = ask_report();
    while (asked) {
        int ms = watch_wait_ms(&watch.settle, watch_now_ns());
        DWORD which = WaitForMultipleObjects(2, handles, FALSE, ms < 0 ? INFINITE : (DWORD)ms);
        if (which == WAIT_OBJECT_0 || which == WAIT_FAILED)
            break;
        if (which == WAIT_OBJECT_0 + 1) {
            if (report_is_ours())
                watch_settle_changed(&watch.settle, watch_now_ns());
            asked = ask_report();
        }
        int64_t now = watch_now_ns();
        if (watch_look_due(&watch.settle, now))
            look(now);
    }
    if (asked) {
        DWORD bytes;
        CancelIo(watch.folder);
        GetOverlappedResult(watch.folder, &watch.read, &bytes, TRUE);
    }
    return 0;
}

// Closes what watch_start had, whether or not its thread ran.
static void release() {
    if (watch.folder && watch.folder != INVALID_HANDLE_VALUE)
        CloseHandle(watch.folder);
    if (watch.read.hEvent)
        CloseHandle(watch.read.hEvent);
    if (watch.stop)
        CloseHandle(watch.stop);
    free(watch.report);
    free(watch.path);
    watch = Win32Watch{};
}

void watch_stop() {
    if (!watch.thread)
        return;
    SetEvent(watch.stop);
    WaitForSingleObject(watch.thread, INFINITE);
    CloseHandle(watch.thread);
    release();
    ready.store(0);
}

// The folder of path (both slashes separate), "." for a bare name; heap.
static wchar_t* folder_of(const wchar_t* path) {
    const wchar_t* last = nullptr;
    for (const wchar_t* p = path; *p; p++)
        if (*p == L'\\' || *p == L'/' || (*p == L':' && p == path + 1))
            last = p;
    size_t n = last ? (size_t)(last - path) : 0;
    if (last && (n == 0 || *last == L':' || (n == 2 && path[1] == L':')))
        n++;  // a root: "\", "C:" or "C:\"
    wchar_t* folder = (wchar_t*)malloc((n + 2) * sizeof(wchar_t));
    if (!folder)
        return nullptr;
    if (last)
        memcpy(folder, path, n * sizeof(wchar_t));
    else
        folder[n++] = L'.';
    folder[n] = L'\0';
    return folder;
}

int watch_start(const char* path, void (*wake)()) {
    watch_stop();
    watch.path = wide_from_utf8(path);
    wchar_t* folder = watch.path ? folder_of(watch.path) : nullptr;
    if (!folder) {
        release();
        return 0;
    }
    const wchar_t* name = watch.path;
    for (const wchar_t* p = watch.path; *p; p++)
        if (*p == L'\\' || *p == L'/' || *p == L':')
            name = p + 1;
    watch.name = name;
    watch.wake = wake;
    watch.folder = CreateFileW(folder, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, NULL);
    free(folder);
    watch.read.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    watch.stop = CreateEventW(NULL, TRUE, FALSE, NULL);
    watch.report = (DWORD*)malloc(REPORT_BYTES);
    WatchStamp shown;
    stamp_of_wide(watch.path, &shown);
    watch_settle_start(&watch.settle, &shown, watch_now_ns(), 1);  // the reports name the file
    if (watch.folder != INVALID_HANDLE_VALUE && watch.read.hEvent && watch.stop && watch.report)
        watch.thread = CreateThread(NULL, 0, run, NULL, 0, NULL);
    if (watch.thread)
        return 1;
    release();
    return 0;
}

int watch_take() {
    return ready.exchange(0);
}
