// Sleeps on a futex: the kernel checks the word and queues the thread in one
// step, so a change between the caller's check and its sleep is not missed.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "pool/pool_sleep.h"

void pool_sleep(const std::atomic<uint32_t>* word, uint32_t seen) {
    syscall(SYS_futex, (const void*)word, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void pool_wake(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, (void*)word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void pool_nap(void) {
    struct timespec nap = {0, 50000};
    nanosleep(&nap, nullptr);
}
