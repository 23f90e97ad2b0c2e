// Watching on Linux: inotify on the file's folder, read by a thread that
// sleeps in poll until the system tells of a change there, or until the
// next look at a changed file is due.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "watch/watch.h"

// The one watch of the process.
struct LinuxWatch {
    int running;         // the thread runs
    pthread_t thread;    // reads the events and looks at the file
    int events;          // the inotify descriptor
    int stop[2];         // a pipe: a byte written ends the thread
    char* path;          // the file (heap)
    const char* name;    // its name within the folder, in path
    void (*wake)();      // called for each version ready
    WatchSettle settle;  // the thread's own
};

static LinuxWatch watch;
static std::atomic<int> ready{0};

int64_t watch_now_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

void watch_stamp_of(const char* path, WatchStamp* stamp) {
    struct stat s;
    *stamp = WatchStamp{};
    if (stat(path, &s) != 0 || !S_ISREG(s.st_mode))
        return;
    stamp->exists = 1;
    stamp->size = (int64_t)s.st_size;
    stamp->mtime = (int64_t)s.st_mtim.tv_sec * 1000000000 + s.st_mtim.tv_nsec;
    stamp->id = (uint64_t)s.st_ino ^ ((uint64_t)s.st_dev << 32);
}

// Reads the pending events; 1 when one was about the file (or some were lost).
static int read_events() {
    alignas(struct inotify_event) char buffer[16384];
    int ours = 0;
    for (;;) {
        ssize_t got = read(watch.events, buffer, sizeof buffer);
        if (got <= 0)
            return ours;
        for (char* p = buffer; p < buffer + got;) {
            const struct inotify_event* e = (const struct inotify_event*)p;
            if ((e->mask & IN_Q_OVERFLOW) || (e->len && strcmp(e->name, watch.name) == 0))
                ours = 1;
            p += sizeof *e + e->len;
        }
    }
}

static void look(int64_t now) {
    WatchStamp stamp;
    watch_stamp_of(watch.path, &stamp);
    if (watch_settle_look(&watch.settle, &stamp, now)) {
        ready.store(1);
        watch.wake();
    }
}

static void* run(void*) {
    for (;;) {
        struct pollfd fds[2] = {{watch.events, POLLIN, 0}, {watch.stop[0], POLLIN, 0}};
        int n = poll(fds, 2, watch_wait_ms(&watch.settle, watch_now_ns()));
        if ((n < 0 && errno != EINTR) || (n > 0 && fds[1].revents))
            return nullptr;
        if (n > 0 && fds[0].revents && read_events())
            watch_settle_changed(&watch.settle, watch_now_ns());
        int64_t now = watch_now_ns();
        if (watch_look_due(&watch.settle, now))
            look(now);
    }
}

void watch_stop() {
    if (!watch.running)
        return;
    char byte = 0;
    ssize_t written = write(watch.stop[1], &byte, 1);
    (void)written;
    pthread_join(watch.thread, nullptr);
    close(watch.stop[0]);
    close(watch.stop[1]);
    close(watch.events);
    free(watch.path);
    watch = LinuxWatch{};
    ready.store(0);
}

// The folder of path, in folder (at most size bytes); "." for a bare name.
static int folder_of(const char* path, char* folder, size_t size) {
    const char* slash = strrchr(path, '/');
    size_t n = slash ? (size_t)(slash - path) : 1;
    if (slash && n == 0)
        n = 1;  // the root
    if (n + 1 > size)
        return 0;
    memcpy(folder, slash ? path : ".", n);
    folder[n] = '\0';
    return 1;
}

int watch_start(const char* path, void (*wake)()) {
    watch_stop();
    char folder[PATH_MAX];
    size_t length = strlen(path);
    if (length == 0 || path[length - 1] == '/' || !folder_of(path, folder, sizeof folder))
        return 0;
    watch.path = strdup(path);
    if (!watch.path)
        return 0;
    const char* slash = strrchr(watch.path, '/');
    watch.name = slash ? slash + 1 : watch.path;
    watch.wake = wake;
    watch.events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const uint32_t changes = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                             IN_MOVED_TO;
    int piped = pipe2(watch.stop, O_CLOEXEC) == 0;
    int ok = piped && watch.events >= 0 && inotify_add_watch(watch.events, folder, changes) >= 0;
    WatchStamp shown;
    watch_stamp_of(watch.path, &shown);
    watch_settle_start(&watch.settle, &shown, watch_now_ns(), 1);  // inotify names the file
    if (ok && pthread_create(&watch.thread, nullptr, run, nullptr) == 0) {
        watch.running = 1;
        return 1;
    }
    if (watch.events >= 0)
        close(watch.events);
    if (piped) {
        close(watch.stop[0]);
        close(watch.stop[1]);
    }
    free(watch.path);
    watch = LinuxWatch{};
    return 0;
}

int watch_take() {
    return ready.exchange(0);
}
