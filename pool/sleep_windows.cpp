// Sleeps on the word's address (Windows 8 and later, and Wine): the system
// compares and queues in one step, so a change between the caller's check
// and its sleep is not missed.
#define _WIN32_WINNT 0x0602
#include <windows.h>

#include "pool/pool_sleep.h"

void pool_sleep(const std::atomic<uint32_t>* word, uint32_t seen) {
    WaitOnAddress((volatile VOID*)word, &seen, sizeof seen, INFINITE);
}

void pool_wake(std::atomic<uint32_t>* word) {
    WakeByAddressAll((PVOID)word);
}

// A sleep lasts a tick of the system's timer, often 15.6 ms: far too long
// inside a frame.
void pool_nap(void) {
    SwitchToThread();
}
