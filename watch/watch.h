// The watcher of the shown file: it tells when a new version may be ready,
// and the model module decides whether that version is whole. It watches
// the file's folder, so that a version renamed over the file is seen as
// well as one written in place, and it looks at the file only after the
// system tells of a change there, and again while the file changes.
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
// the file is looked at a look's time after a change is told of, and then
// every look's time while it changes: never more than 4 times a second.
enum : int64_t {
    WATCH_SETTLE_NS = 200000000,
    WATCH_LOOK_NS = 250000000,
};

// settle.cpp: the settling rule, a function of the changes told of and the
// looks alone.
struct WatchSettle {
    int exact;            // the system names the file in what it tells (else any change in the folder counts)
    int pending;          // a change was told of and no version handed over since
    int64_t due;          // while pending, the next look
    WatchStamp seen;      // the stamp of the last look
    int64_t still_since;  // the file's last change: told of (exact), else seen by a look
    WatchStamp handed;    // the last version handed over (the shown one at first)
};
int watch_stamp_same(const WatchStamp* a, const WatchStamp* b);
// Starts from the shown version's stamp.
void watch_settle_start(WatchSettle* settle, const WatchStamp* shown, int64_t now, int exact);
// The system told of a change at now: of the file when exact, else of
// something in its folder. An exact change puts the next look a look's time
// after it; any other waits for the look already due.
void watch_settle_changed(WatchSettle* settle, int64_t now);
// How long the watcher may wait for the system, in ms (-1: until it tells
// of a change), and whether a look is due.
int watch_wait_ms(const WatchSettle* settle, int64_t now);
int watch_look_due(const WatchSettle* settle, int64_t now);
// A look at now that saw stamp. Returns 1 when a version is ready: it
// exists, held still for the settling time and is not the one handed over
// last; the watch then rests until the next change. A version still
// changing gets another look; a file that is gone rests the watch too (its
// return is a change the system tells of).
int watch_settle_look(WatchSettle* settle, const WatchStamp* stamp, int64_t now);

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
