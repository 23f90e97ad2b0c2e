// The settling rule: a version is taken once its size, modification time
// and identity have held still for the settling time, and only once.
#include "watch/watch.h"

int watch_stamp_same(const WatchStamp* a, const WatchStamp* b) {
    if (a->exists != b->exists)
        return 0;
    return !a->exists || (a->size == b->size && a->mtime == b->mtime && a->id == b->id);
}

void watch_settle_start(WatchSettle* settle, const WatchStamp* shown, int64_t now) {
    settle->pending = 0;
    settle->seen = *shown;
    settle->still_since = now;
    settle->handed = *shown;
}

void watch_settle_changed(WatchSettle* settle) {
    settle->pending = 1;
}

int watch_settle_look(WatchSettle* settle, const WatchStamp* stamp, int64_t now) {
    if (!settle->pending)
        return 0;
    if (!watch_stamp_same(stamp, &settle->seen)) {
        settle->seen = *stamp;
        settle->still_since = now;
    }
    if (!stamp->exists) {
        settle->pending = 0;
        return 0;
    }
    if (now - settle->still_since < WATCH_SETTLE_NS)
        return 0;
    settle->pending = 0;
    if (watch_stamp_same(stamp, &settle->handed))
        return 0;
    settle->handed = *stamp;
    return 1;
}

int watch_wait_ms(const WatchSettle* settle, int64_t due, int64_t now) {
    if (!settle->pending)
        return -1;
    return due <= now ? 0 : (int)((due - now + 999999) / 1000000);
}

int watch_look_due(WatchSettle* settle, int told, int64_t now, int64_t* due) {
    if (told)
        watch_settle_changed(settle);
    else if (!settle->pending || now < *due)
        return 0;
    *due = now + WATCH_LOOK_NS;
    return 1;
}
