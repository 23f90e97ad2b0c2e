// Watching on Windows: a change notification on the file's folder, waited
// for by a thread that sleeps until the system signals a change there, or
// until the next look at a changed file is due. The notification does not
// name the file, so every change in the folder is a reason to look.
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <atomic>

#include "watch/watch.h"

// The one watch of the process.
struct Win32Watch {
    HANDLE thread;       // waits for changes and looks at the file
    HANDLE change;       // the folder's change notification
    HANDLE stop;         // an event: set, it ends the thread
    wchar_t* path;       // the file (heap)
    void (*wake)();      // called for each version ready
    WatchSettle settle;  // the thread's own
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

// UTF-8 to a heap UTF-16 string, or null.
static wchar_t* wide_of(const char* text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
    if (n <= 0)
        return nullptr;
    wchar_t* wide = (wchar_t*)malloc((size_t)n * sizeof(wchar_t));
    if (wide && MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, n) != n) {
        free(wide);
        wide = nullptr;
    }
    return wide;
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
    wchar_t* wide = wide_of(path);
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

static DWORD WINAPI run(void*) {
    int64_t due = 0;  // the next look at a changed file
    HANDLE handles[2] = {watch.stop, watch.change};
    for (;;) {
        int ms = watch_wait_ms(&watch.settle, due, watch_now_ns());
        DWORD which = WaitForMultipleObjects(2, handles, FALSE, ms < 0 ? INFINITE : (DWORD)ms);
        if (which == WAIT_OBJECT_0 || which == WAIT_FAILED)
            return 0;
        int told = which == WAIT_OBJECT_0 + 1;
        if (told)
            FindNextChangeNotification(watch.change);
        int64_t now = watch_now_ns();
        if (watch_look_due(&watch.settle, told, now, &due))
            look(now);
    }
}

void watch_stop() {
    if (!watch.thread)
        return;
    SetEvent(watch.stop);
    WaitForSingleObject(watch.thread, INFINITE);
    CloseHandle(watch.thread);
    CloseHandle(watch.stop);
    FindCloseChangeNotification(watch.change);
    free(watch.path);
    watch = Win32Watch{};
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
    watch.path = wide_of(path);
    wchar_t* folder = watch.path ? folder_of(watch.path) : nullptr;
    if (!folder) {
        free(watch.path);
        watch = Win32Watch{};
        return 0;
    }
    watch.wake = wake;
    const DWORD changes = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
    watch.change = FindFirstChangeNotificationW(folder, FALSE, changes);
    free(folder);
    watch.stop = CreateEventW(NULL, TRUE, FALSE, NULL);
    WatchStamp shown;
    stamp_of_wide(watch.path, &shown);
    watch_settle_start(&watch.settle, &shown, watch_now_ns());
    if (watch.change != INVALID_HANDLE_VALUE && watch.stop)
        watch.thread = CreateThread(NULL, 0, run, NULL, 0, NULL);
    if (watch.thread)
        return 1;
    if (watch.change != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(watch.change);
    if (watch.stop)
        CloseHandle(watch.stop);
    free(watch.path);
    watch = Win32Watch{};
    return 0;
}

int watch_take() {
    return ready.exchange(0);
}
