// What the batch asks of the system: files and folders, time, memory and the
// terminal, and files that get their name only once they are whole. One
// source per system: batch_system_posix.cpp, batch_system_win32.cpp.
#pragma once
#include <stdint.h>
#include <stdio.h>

enum BatchKind { BATCH_MISSING, BATCH_FILE, BATCH_FOLDER, BATCH_OTHER };

struct BatchStat {
    int kind;          // BatchKind
    int64_t bytes;     // a file's size
    int64_t mtime_ns;  // its modification time, ns since 1970
    uint64_t id[2];    // the file itself: the same for two names of one file
};

// The path's kind and times, symbolic links followed; on failure kind is
// BATCH_MISSING and why holds the system's reason.
int batch_stat(const char* path, BatchStat* stat, char* why, int why_size);

// The entries of a folder but . and .., sorted bytewise, as heap strings in
// a heap array. Returns their count, or -1 with why set.
int batch_folder_entries(const char* folder, char*** entries, char* why, int why_size);
// A folder's entries while the system's call reads them (batch_list.cpp).
struct BatchEntries {
    char** names;  // heap names in a heap array
    int count;
    int room;
    int failed;  // memory ran out: the list is not whole
};
// Adds a heap name (null: there was no memory for it).
void batch_entries_add(BatchEntries* entries, char* name);
// The names sorted bytewise into *names: their count, or -1 with why set
// (and nothing left allocated) when the list is not whole.
int batch_entries_finish(BatchEntries* entries, char*** names, char* why, int why_size);

// Whether an entry found in a folder is a link to a folder, which the search
// does not follow (a link may lead back up).
int batch_is_folder_link(const char* path);

// Makes the folders above a file's path that are missing, with mode (as the
// umask lets it). Returns 1 when they exist.
int batch_make_parents(const char* path, int mode);

// A file being written, nameless or under a temporary name beside its path.
struct BatchFile {
    FILE* file;
    int fd;
    int named;         // temp holds its name
    int private_file;  // 0600 rather than as the umask says
    char temp[4200];
};

// Opens a new file for path. Returns 0 with why set when none can be made.
int batch_file_open(const char* path, int private_file, BatchFile* file, char* why, int why_size);
// Closes the file and gives it path, replacing what was there; an
// interruption meanwhile leaves the old file or the new one. Returns 0 with
// why set (and nothing left) when that fails.
int batch_file_commit(BatchFile* file, const char* path, char* why, int why_size);
// Closes and removes an unfinished file.
void batch_file_discard(BatchFile* file);

// Sets the signals up so that an interruption removes the file in writing.
void batch_file_guard();

int batch_is_terminal();           // standard error is a terminal
int64_t batch_memory_available();  // bytes the system can give without swapping, or -1
// "WHAT PATH: " and the system's last error.
void batch_reason(char* why, int why_size, const char* what, const char* path);
