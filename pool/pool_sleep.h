// The pool's one platform part: a thread that has spun long enough sleeps in
// the OS on a 32-bit word until another changes it and wakes it.
#pragma once
#include <stdint.h>

#include <atomic>

// Sleeps while *word holds seen; may return early, so the caller checks
// again.
void pool_sleep(const std::atomic<uint32_t>* word, uint32_t seen);
// Wakes every thread sleeping on word.
void pool_wake(std::atomic<uint32_t>* word);
// Gives the core away for a moment, for a wait nobody wakes: about 50
// microseconds where the OS sleeps that briefly, else a yield.
void pool_nap(void);
