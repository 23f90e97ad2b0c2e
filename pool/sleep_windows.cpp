// Sleeps on a condition variable of the system (in kernel32 since Vista,
// which keeps the program's imports to the four DLLs it has), one of a table
// picked by the word's address: the pool's words lie a cache line apart, so
// each has its own and a wake reaches only the word's sleepers. The waker
// passes through the lock after its change, so a sleeper that saw the old
// value under the lock is asleep before the wake.
#define _WIN32_WINNT 0x0600
#include <windows.h>

#include "pool/pool_sleep.h"

enum { WAKE_BUCKETS = 128 };

struct WakeBucket {
    SRWLOCK lock;
    CONDITION_VARIABLE wake;
};

static WakeBucket buckets[WAKE_BUCKETS];  // all zero: both start initialised

static WakeBucket* bucket_of(const void* word) {
    return &buckets[(uintptr_t)word / 64 % WAKE_BUCKETS];
}

void pool_sleep(const std::atomic<uint32_t>* word, uint32_t seen) {
    WakeBucket* b = bucket_of(word);
    AcquireSRWLockExclusive(&b->lock);
    if (word->load(std::memory_order_seq_cst) == seen)
        SleepConditionVariableSRW(&b->wake, &b->lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&b->lock);
}

void pool_wake(std::atomic<uint32_t>* word) {
    WakeBucket* b = bucket_of(word);
    AcquireSRWLockExclusive(&b->lock);
    ReleaseSRWLockExclusive(&b->lock);
    WakeAllConditionVariable(&b->wake);
}

// A sleep lasts a tick of the system's timer, often 15.6 ms: far too long
// inside a frame.
void pool_nap(void) {
    SwitchToThread();
}
