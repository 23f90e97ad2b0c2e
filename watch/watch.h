// The watcher of the shown file: it tells when a new version may be ready,
// and the model module decides whether that version is whole. It watches
// the file's folder, so that a version renamed over the file is seen as
// well as one written in place, and it looks at the file only when the
// system tells of a change there, and once more after the settling time.
#pragma once
#include <stdint.h>

// What a look at the file sees; two looks that see the same stamp saw the
// same version.
struct WatchStamp {
    int exists;
    int64_t size;   // bytes
    int64_t mtime;  // modification time, ns
    uint64_t id;    // the file's identity (inode, file index): a file renamed over changes it
};

// A version is ready once its stamp has held still for the settling time;
// a look waits at least WATCH_LOOK_NS after the last change it was told of.
enum : int64_t {
    WATCH_SETTLE_NS = 200000000,
    WATCH_LOOK_NS = 250000000,
};

// settle.cpp: the settling rule, a function of the looks alone.
struct WatchSettle {
    int pending;          // a change was told of: look again after WATCH_LOOK_NS
    WatchStamp seen;      // the stamp of the last look
    int64_t still_since;  // when the last look saw the stamp change
    WatchStamp handed;    // the last version handed over (the shown one at first)
};
int watch_stamp_same(const WatchStamp* a, const WatchStamp* b);
// Starts from the shown version's stamp.
void watch_settle_start(WatchSettle* settle, const WatchStamp* shown, int64_t now);
// The system told of a change in the folder (maybe of another file).
void watch_settle_changed(WatchSettle* settle);
// A look at now that saw stamp. Returns 1 when a version is ready: it exists,
// held still for the settling time and is not the one handed over last; the
// watch then rests until the next change. A file that is gone rests too: its
// return is a change the system tells of.
int watch_settle_look(WatchSettle* settle, const WatchStamp* stamp, int64_t now);

// The watcher's timing. How long its wait for the system may last, in ms
// (-1: until the system tells of a change); and whether to look at the file
// now, after a change was told of (told) or at the wait's end, with *due
// set to the next look's time.
int watch_wait_ms(const WatchSettle* settle, int64_t due, int64_t now);
int watch_look_due(WatchSettle* settle, int told, int64_t now, int64_t* due);

// watch_linux.cpp / watch_win32.cpp: the system's side.
// The stamp of the file at path now (exists 0 when it cannot be had).
void watch_stamp_of(const char* path, WatchStamp* stamp);
int64_t watch_now_ns();  // a monotonic clock
// Watches path on a thread of its own until watch_stop or the next
// watch_start; wake is called on that thread for each version ready. 0 when
// the system cannot watch the folder (the file is then shown as it is).
int watch_start(const char* path, void (*wake)());
void watch_stop();
// 1 once for each version made ready since the last call: read it now.
int watch_take();
