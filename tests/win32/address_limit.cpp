// address_limit MB PROGRAM [ARGUMENT...]: runs PROGRAM with one free region
// of MB megabytes left in its address space, as a memory limit would leave it,
// and exits with its exit code (or 2 when it cannot be set up). The program is
// stopped as a debuggee at its entry point, once its DLLs are in; every other
// free region is reserved from outside, and it then runs on its own. Says on
// standard error where the region lies.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

// The command line for CreateProcessA: each argument in quotes.
static int command_line(int argc, char** argv, char* out, size_t size) {
    size_t used = 0;
    for (int i = 0; i < argc; i++) {
        int n = snprintf(out + used, size - used, "%s\"%s\"", i ? " " : "", argv[i]);
        if (n < 0 || (size_t)n >= size - used)
            return 0;
        used += (size_t)n;
    }
    return 1;
}

// Reserves all of the process's free address space but one region of `left`
// bytes, and returns where that region starts (NULL when the process has no
// `left` bytes in one piece). The space is taken as the process itself would
// take it, by asking for blocks anywhere, from 1 GB down: the system may hold
// back areas that look reserved and hands them out only so. Then the highest
// of the largest blocks is given back and all of it but its first `left`
// bytes taken again: above 2 GB when the program is large-address-aware, so
// that everything it allocates from then on lies there.
static char* reserve_all_but(HANDLE process, SIZE_T left) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    char* largest = NULL;
    SIZE_T largest_size = 0;
    for (SIZE_T block = (SIZE_T)1 << 30; block >= info.dwAllocationGranularity; block /= 2) {
        char* at;
        while ((at = (char*)VirtualAllocEx(process, NULL, block, MEM_RESERVE, PAGE_NOACCESS)) != NULL) {
            if (block > largest_size || (block == largest_size && at > largest)) {
                largest = at;
                largest_size = block;
            }
        }
    }
    if (largest_size < left)
        return NULL;
    VirtualFreeEx(process, largest, 0, MEM_RELEASE);
    if (largest_size > left &&
        !VirtualAllocEx(process, largest + left, largest_size - left, MEM_RESERVE, PAGE_NOACCESS))
        return NULL;
    return largest;
}

// One byte of the debuggee's code, written through its page protection.
static int patch_byte(HANDLE process, void* at, unsigned char value, unsigned char* old) {
    DWORD protection;
    if (!VirtualProtectEx(process, at, 1, PAGE_EXECUTE_READWRITE, &protection))
        return 0;
    int done = (!old || ReadProcessMemory(process, at, old, 1, NULL)) &&
               WriteProcessMemory(process, at, &value, 1, NULL);
    VirtualProtectEx(process, at, 1, protection, &protection);
    FlushInstructionCache(process, at, 1);
    return done;
}

// Runs the debuggee to its program's entry point, where its DLLs are in and
// the system has settled its address space (Wine frees reserved areas after
// the loader's own breakpoint); reserves its space there and lets it go.
// The file handles that the events carry are closed.
static int squeeze_at_entry(const PROCESS_INFORMATION* child, SIZE_T left) {
    void* entry = NULL;
    unsigned char saved = 0;
    for (;;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, INFINITE))
            return 0;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            CloseHandle(event.u.CreateProcessInfo.hFile);
            entry = (void*)event.u.CreateProcessInfo.lpStartAddress;
            if (!patch_byte(child->hProcess, entry, 0xCC, &saved))  // int3
                return 0;
            break;
        case LOAD_DLL_DEBUG_EVENT: CloseHandle(event.u.LoadDll.hFile); break;
        case EXIT_PROCESS_DEBUG_EVENT: return 0;
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD* record = &event.u.Exception.ExceptionRecord;
            if (record->ExceptionCode == EXCEPTION_BREAKPOINT && record->ExceptionAddress == entry) {
                CONTEXT context;
                context.ContextFlags = CONTEXT_CONTROL;
                if (!patch_byte(child->hProcess, entry, saved, NULL) || !GetThreadContext(child->hThread, &context))
                    return 0;
                context.Eip = (DWORD)(uintptr_t)entry;  // back onto the restored instruction
                SetThreadContext(child->hThread, &context);
                char* region = reserve_all_but(child->hProcess, left);
                ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
                DebugSetProcessKillOnExit(FALSE);
                DebugActiveProcessStop(child->dwProcessId);
                if (region)
                    fprintf(stderr, "address_limit: %lu MB free at 0x%08lx\n", (unsigned long)(left >> 20),
                            (unsigned long)(uintptr_t)region);
                return region != NULL;
            }
            // The loader's breakpoint is the debugger's to pass; any other is the program's.
            if (record->ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        }
        default: break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
}

int main(int argc, char** argv) {
    if (argc < 3 || atoi(argv[1]) <= 0) {
        fprintf(stderr, "usage: address_limit MB PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    SIZE_T left = (SIZE_T)atoi(argv[1]) << 20;
    static char line[32768];
    if (!command_line(argc - 2, argv + 2, line, sizeof line)) {
        fprintf(stderr, "address_limit: command line too long\n");
        return 2;
    }
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    if (!CreateProcessA(NULL, line, NULL, NULL, TRUE, DEBUG_ONLY_THIS_PROCESS, NULL, NULL, &startup, &child)) {
        fprintf(stderr, "address_limit: cannot start %s\n", argv[2]);
        return 2;
    }
    if (!squeeze_at_entry(&child, left)) {
        fprintf(stderr, "address_limit: cannot leave %s MB free in %s\n", argv[1], argv[2]);
        TerminateProcess(child.hProcess, 2);
        return 2;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(child.hProcess, &code);
    return (int)code;
}
