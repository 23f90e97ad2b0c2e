// The settling rule: a version is taken once its size, modification time
// and identity have held still for the settling time, and only once.
#include "watch/watch.h"

int watch_stamp_same(const WatchStamp* a, const WatchStamp* b) {
    if (a->exists != b->exists)
        return 0;
    return !a->exists || (a->size == b->size && a->mtime == b->mtime && a->id == b->id);
}

void watch_settle_start(WatchSettle* settle, const WatchStamp* shown, int64_t now, int exact) {
    *settle = WatchSettle{};
    settle->exact = exact;
    settle->seen = *shown;
    settle->still_since = now;
    settle->handed = *shown;
}

void watch_settle_changed(WatchSettle* settle, int64_t now) {
    if (settle->exact) {
        settle->still_since = now;
        settle->due = now + WATCH_LOOK_NS;
    } else if (!settle->pending) {
        settle->due = now + WATCH_LOOK_NS;
    }
    settle->pending = 1;
}

int watch_wait_ms(const WatchSettle* settle, int64_t now) {
    if (!settle->pending)
        return -1;
    return settle->due <= now ? 0 : (int)((settle->due - now + 999999) / 1000000);
}

int watch_look_due(const WatchSettle* settle, int64_t now) {
    return settle->pending && now >= settle->due;
}

int watch_settle_look(WatchSettle* settle, const WatchStamp* stamp, int64_t now) {
    if (!settle->pending)
        return 0;
    if (!watch_stamp_same(stamp, &settle->seen)) {
        settle->seen = *stamp;
        // Told of each change, the last one is known; else it was since the last look.
        if (!settle->exact)
            settle->still_since = now;
    }
    if (!stamp->exists) {
        settle->pending = 0;
        return 0;
    }
    if (now - settle->still_since < WATCH_SETTLE_NS) {
        settle->due = now + WATCH_LOOK_NS;
        return 0;
    }
    settle->pending = 0;
    if (watch_stamp_same(stamp, &settle->handed))
        return 0;
    settle->handed = *stamp;
    return 1;
}
