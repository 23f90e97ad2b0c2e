// The batch's system calls on Linux. A picture is written into a file with no
// name (O_TMPFILE) which is linked beside its path and renamed onto it, the
// signals held off for those two calls, so an interrupted run leaves nothing
// but whole pictures; where the file system has no nameless files, a
// temporary name is taken and removed by the signal's handler.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/batch_system.h"

// The temporary name in writing, for the signal handler.
static volatile sig_atomic_t has_temp;
// As long as the temp field, so the whole array is copied at once. It is filled before has_temp is
// set, with signals held, so the handler never reads half a name.
static char temp_name[sizeof(BatchFile::temp)];

void batch_reason(char* why, int why_size, const char* what, const char* path) {
    // Kept first, since the calls below may change errno.
    int error = errno;
    // snprintf returns the length the whole line needs. When that does not fit, the path is
    // dropped so that the system's reason is still read in full.
    if (snprintf(why, (size_t)why_size, "%s %s: %s", what, path, strerror(error)) >= why_size)
        snprintf(why, (size_t)why_size, "%s: %s", what, strerror(error));
}

int batch_stat(const char* path, BatchStat* out, char* why, int why_size) {
    struct stat st;
    *out = BatchStat{};
    if (stat(path, &st) != 0) {
        snprintf(why, (size_t)why_size, "%s", strerror(errno));
        return BATCH_MISSING;
    }
    out->kind = S_ISREG(st.st_mode) ? BATCH_FILE : S_ISDIR(st.st_mode) ? BATCH_FOLDER : BATCH_OTHER;
    out->bytes = (int64_t)st.st_size;
    // Widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
    out->mtime_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    // An inode number is unique only within its device, so the two together tell files apart.
    out->id[0] = (uint64_t)st.st_dev;
    out->id[1] = (uint64_t)st.st_ino;
    return out->kind;
}

int batch_folder_entries(const char* folder, char*** entries, char* why, int why_size) {
    DIR* dir = opendir(folder);
    if (!dir) {
        snprintf(why, (size_t)why_size, "%s", strerror(errno));
        return -1;
    }
    BatchEntries list = {nullptr, 0, 0, 0};
    // Each name is copied because the next readdir may overwrite the entry. A failed strdup goes
    // on as null, which marks the list as not whole.
    for (struct dirent* entry = readdir(dir); entry; entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            batch_entries_add(&list, strdup(entry->d_name));
    closedir(dir);
    return batch_entries_finish(&list, entries, why, why_size);
}

int batch_is_folder_link(const char* path) {
    struct stat st;
    // lstat looks at the entry itself, where stat would follow it and never report a link. An
    // entry that cannot be read counts as no link.
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// Works on a copy of the path, cut at its last slash. For a/b/c.png the copy becomes a/b, the loop
// makes a, and the last mkdir makes a/b.
int batch_make_parents(const char* path, int mode) {
    char folder[sizeof(BatchFile::temp)];
    if (snprintf(folder, sizeof folder, "%s", path) >= (int)sizeof folder)
        return 0;
    char* slash = strrchr(folder, '/');
    // The file lies in the current folder or in the root, so there is nothing to make.
    if (!slash || slash == folder)
        return 1;
    *slash = '\0';
    struct stat st;
    if (stat(folder, &st) == 0) {
        // stat succeeded, so errno is set by hand for a caller that reports why a plain file in
        // the folder's place is a failure.
        errno = ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    for (char* p = folder + 1; *p; p++) {
        if (*p != '/')
            continue;
        *p = '\0';
        // EEXIST is no failure: the upper folders usually exist, and another process may make one
        // at the same moment.
        if (mkdir(folder, (mode_t)mode) != 0 && errno != EEXIST)
            return 0;
        *p = '/';
    }
    return mkdir(folder, (mode_t)mode) == 0 || errno == EEXIST;
}

// Uses only calls that are allowed in a signal handler. With the default action restored, the
// signal is raised again, so the process still ends by it and its parent sees that.
static void on_signal(int signal_number) {
    if (has_temp)
        unlink(temp_name);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void batch_file_guard() {
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    signal(SIGHUP, on_signal);
}

// The folder of path, for the nameless file.
static int folder_of(const char* path, char* folder, size_t size) {
    // Gives a for a/b.png, / for /b.png and . for b.png.
    if (snprintf(folder, size, "%s", path) >= (int)size)
        return 0;
    char* slash = strrchr(folder, '/');
    if (!slash)
        snprintf(folder, size, ".");
    else if (slash == folder)
        folder[1] = '\0';
    else
        *slash = '\0';
    return 1;
}

// Blocks every signal that can be blocked and keeps the former mask in old. The caller must
// restore it with SIG_SETMASK, which also delivers what arrived meanwhile.
static void hold_signals(sigset_t* old) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, old);
}

int batch_file_open(const char* path, int private_file, BatchFile* file, char* why, int why_size) {
    *file = BatchFile{};
    file->private_file = private_file;
    mode_t mode = private_file ? 0600 : 0666;
    char folder[sizeof file->temp];
    if (!folder_of(path, folder, sizeof folder)) {
        snprintf(why, (size_t)why_size, "its picture's name is too long");
        return 0;
    }
    // Opened in the picture's own folder because a link cannot cross file systems. Without O_EXCL
    // the file may be given a name later, and if the process ends first the kernel frees it.
    file->fd = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    // These errors can mean that the kernel or the file system lacks O_TMPFILE. Others, such as a
    // missing folder or no permission, go straight to the failure below.
    if (file->fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        if (snprintf(file->temp, sizeof file->temp, "%s.XXXXXX", path) >= (int)sizeof file->temp)
            return 0;
        sigset_t old;
        // Held from before the file exists until has_temp is set; a signal in between would leave
        // a file the handler does not know of.
        hold_signals(&old);
        file->fd = mkstemp(file->temp);
        file->named = file->fd >= 0;
        if (file->named) {
            memcpy(temp_name, file->temp, sizeof temp_name);
            has_temp = 1;
        }
        sigprocmask(SIG_SETMASK, &old, nullptr);
        // The umask can be read only by setting it, so it is put back at once.
        mode_t mask = umask(0);
        umask(mask);
        // mkstemp makes the file 0600. Others get the mode a plain open would give: 0644 under a
        // umask of 022.
        if (file->named && !private_file)
            fchmod(file->fd, 0666 & ~mask);
    }
    if (file->fd >= 0)
        file->file = fdopen(file->fd, "wb");
    // Null when no descriptor was had or when fdopen failed. The reason is written before the
    // discard, whose calls may change errno.
    if (!file->file) {
        batch_reason(why, why_size, "cannot write", path);
        batch_file_discard(file);
        return 0;
    }
    return 1;
}

void batch_file_discard(BatchFile* file) {
    // fclose closes the descriptor too, so close is needed only when no stream was made on it.
    if (file->file)
        fclose(file->file);
    else if (file->fd >= 0)
        close(file->fd);
    file->file = nullptr;
    file->fd = -1;
    if (file->named) {
        // Removed before has_temp is cleared: a signal between the two merely repeats the unlink,
        // while the other order could leave the file behind.
        unlink(file->temp);
        has_temp = 0;
        file->named = 0;
    }
}

// The nameless file gets a temporary name beside path, then path.
static int give_name(BatchFile* file, const char* path) {
    if (file->named)
        return rename(file->temp, path) == 0;
    char proc[64];
    // Following this link with AT_SYMLINK_FOLLOW leads linkat to the open file, which has no path
    // of its own.
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", file->fd);
    static unsigned serial;
    // linkat does not replace an existing file but rename does, hence the name in between. Process
    // 1234 uses a.png.1234.0 first, then a.png.1234.1 for its next file.
    if (snprintf(file->temp, sizeof file->temp, "%s.%ld.%u", path, (long)getpid(), serial++) >= (int)sizeof file->temp)
        return 0;
    if (linkat(AT_FDCWD, proc, AT_FDCWD, file->temp, AT_SYMLINK_FOLLOW) != 0)
        return 0;
    if (rename(file->temp, path) == 0)
        return 1;
    // Kept over the unlink, since the caller reports rename's error.
    int error = errno;
    unlink(file->temp);
    errno = error;
    return 0;
}

int batch_file_commit(BatchFile* file, const char* path, char* why, int why_size) {
    // Everything buffered must reach the file before it takes its name; ferror also catches a
    // write that failed earlier.
    if (fflush(file->file) != 0 || ferror(file->file)) {
        batch_reason(why, why_size, "cannot write", path);
        batch_file_discard(file);
        return 0;
    }
    sigset_t old;
    hold_signals(&old);
    int ok = give_name(file, path);
    if (!ok)
        batch_reason(why, why_size, "cannot write", path);
    // The temporary name is gone after the rename, so the discard below only closes the file.
    if (ok)
        file->named = 0;
    has_temp = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    batch_file_discard(file);
    return ok;
}

int batch_is_terminal() {
    return isatty(2);
}

int64_t batch_memory_available() {
    FILE* file = fopen("/proc/meminfo", "r");
    if (!file)
        return -1;
    char line[256];
    long long kb = -1;
    const char* key = "MemAvailable:";
    // Stops at the first value read. A line of 8000 kB gives 8192000 bytes; a number with another
    // unit is turned down and leaves -1.
    while (kb < 0 && fgets(line, sizeof line, file)) {
        char* end = nullptr;
        if (strncmp(line, key, strlen(key)) == 0)
            kb = strtoll(line + strlen(key), &end, 10);
        if (end && strncmp(end, " kB", 3) != 0)
            kb = -1;
    }
    fclose(file);
    return kb < 0 ? -1 : (int64_t)kb * 1024;
}
