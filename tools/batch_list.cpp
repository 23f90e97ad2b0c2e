// The models of a batch: the files given, those found under the folders
// given, and those named in the --from list, each once, with its picture's
// path below the output folder.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "tools/batch.h"
#include "tools/batch_system.h"

// A model's memory at load and in its frames: its facets and the sort's
// buffers, under 100 bytes a facet, and at most a facet per 50 bytes of file
// (the binary form; text takes more bytes a facet).
enum { BYTES_PER_FACET = 100, FILE_BYTES_PER_FACET = 50 };
// A model of this much file keeps the whole team busy: parsed, turned,
// sorted and drawn on every worker, it is done sooner than on one beside
// the others.
static const int64_t TEAM_BYTES = 16 << 20;

struct JobList {
    const BatchOptions* options;
    BatchJob* jobs;
    int32_t count;
    int32_t room;
    int32_t failed;
    int out_of_memory;
};

static void report(JobList* list, const char* name, const char* why) {
    fprintf(stderr, "stlsnap: %s: %s\n", name, why);
    list->failed++;
}

static char* joined(const char* folder, const char* name) {
    size_t a = strlen(folder), b = strlen(name);
    int slash = a > 0 && folder[a - 1] != '/' && folder[a - 1] != '\\';
    char* path = (char*)malloc(a + b + 2);
    if (path)
        snprintf(path, a + b + 2, "%s%s%s", folder, slash ? "/" : "", name);
    return path;
}

static int has_stl_ending(const char* name) {
    size_t n = strlen(name);
    return n >= 4 && name[n - 4] == '.' && (name[n - 3] | 32) == 's' && (name[n - 2] | 32) == 't' &&
           (name[n - 1] | 32) == 'l';
}

// The picture's path for a model at rel below the output folder: its ending
// .stl (any case) becomes the picture's, or the picture's is added.
static char* picture_path(const BatchOptions* options, const char* rel) {
    size_t n = strlen(rel) - (has_stl_ending(rel) ? 4 : 0);
    char* base = (char*)malloc(n + 5);
    if (!base)
        return nullptr;
    snprintf(base, n + 5, "%.*s%s", (int)n, rel, options->snap.batch.ppm ? ".ppm" : ".png");
    char* path = joined(options->snap.batch.out, base);
    free(base);
    return path;
}

static void add_job(JobList* list, char* model, const char* rel, const BatchStat* stat) {
    if (list->count == list->room) {
        int32_t room = list->room ? 2 * list->room : 256;
        BatchJob* grown = (BatchJob*)realloc(list->jobs, (size_t)room * sizeof(BatchJob));
        if (!grown) {
            list->out_of_memory = 1;
            free(model);
            return;
        }
        list->jobs = grown;
        list->room = room;
    }
    BatchJob* job = &list->jobs[list->count];
    *job = BatchJob{model, nullptr, stat->bytes, stat->mtime_ns, 0, 0, {stat->id[0], stat->id[1]}};
    job->memory = (stat->bytes / FILE_BYTES_PER_FACET + 1) * BYTES_PER_FACET;
    job->team = stat->bytes >= TEAM_BYTES && list->options->workers > 1;
    if (list->options->snap.batch.out) {
        job->out = picture_path(list->options, rel);
        if (!job->out) {
            list->out_of_memory = 1;
            free(model);
            return;
        }
    }
    list->count++;
}

void batch_entries_add(BatchEntries* entries, char* name) {
    if (name && entries->count == entries->room) {
        int room = entries->room ? 2 * entries->room : 64;
        char** grown = (char**)realloc(entries->names, (size_t)room * sizeof(char*));
        if (grown) {
            entries->names = grown;
            entries->room = room;
        }
    }
    if (!name || entries->count == entries->room) {
        free(name);
        entries->failed = 1;
        return;
    }
    entries->names[entries->count++] = name;
}

static int by_bytes(const void* a, const void* b) {
    return strcmp(*(const char* const*)a, *(const char* const*)b);
}

int batch_entries_finish(BatchEntries* entries, char*** names, char* why, int why_size) {
    if (entries->failed) {
        for (int i = 0; i < entries->count; i++)
            free(entries->names[i]);
        free(entries->names);
        snprintf(why, (size_t)why_size, "no memory for its list of files");
        return -1;
    }
    if (entries->count > 1)
        qsort(entries->names, (size_t)entries->count, sizeof(char*), by_bytes);
    *names = entries->names;
    return entries->count;
}

// The models below folder, rel being its path below the folder given.
static int32_t add_folder(JobList* list, const char* folder, const char* rel) {
    char** entries = nullptr;
    char why[256];
    int n = batch_folder_entries(folder, &entries, why, (int)sizeof why);
    if (n < 0) {
        report(list, folder, why);
        return 0;
    }
    int32_t found = 0;
    for (int i = 0; i < n; i++) {
        char* path = joined(folder, entries[i]);
        char* below = rel[0] ? joined(rel, entries[i]) : strdup(entries[i]);
        BatchStat stat;
        int kind = path && below ? batch_stat(path, &stat, why, (int)sizeof why) : BATCH_MISSING;
        if (!path || !below) {
            list->out_of_memory = 1;
        } else if (kind == BATCH_FOLDER && !batch_is_folder_link(path)) {
            found += add_folder(list, path, below);
        } else if (kind == BATCH_MISSING && has_stl_ending(entries[i])) {
            report(list, path, why);
        } else if (kind == BATCH_FILE && has_stl_ending(entries[i])) {
            add_job(list, path, below, &stat);
            path = nullptr;
            found++;
        }
        free(path);
        free(below);
        free(entries[i]);
    }
    free(entries);
    return found;
}

// The last part of a path, after its last slash.
static const char* last_part(const char* path) {
    const char* part = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            part = p + 1;
    return part;
}

static void add_name(JobList* list, const char* name) {
    char why[256];
    BatchStat stat;
    int kind = batch_stat(name, &stat, why, (int)sizeof why);
    if (kind == BATCH_FILE) {
        char* model = strdup(name);
        if (model)
            add_job(list, model, last_part(name), &stat);
        list->out_of_memory |= !model;
    } else if (kind == BATCH_FOLDER) {
        if (add_folder(list, name, "") == 0)
            report(list, name, "no STL models in it");
    } else {
        report(list, name, kind == BATCH_MISSING ? why : "neither a file nor a folder");
    }
}

// The names of the --from list, each ended by a newline (a carriage return
// before it dropped) or by NUL.
static void add_from(JobList* list) {
    const BatchOptions* options = list->options;
    int from_stdin = strcmp(options->snap.batch.from, "-") == 0;
    FILE* file = from_stdin ? stdin : fopen(options->snap.batch.from, "rb");
    if (!file) {
        char why[256];
        batch_reason(why, (int)sizeof why, "cannot read the list", options->snap.batch.from);
        report(list, "--from", why);
        return;
    }
    int end = '\n';
    if (options->snap.batch.nul)
        end = 0;
    size_t room = 256, n = 0;
    char* name = (char*)malloc(room);
    for (int c = 0; name && c != EOF;) {
        c = getc(file);
        if (c != EOF && c != end) {
            if (n + 1 == room) {
                char* grown = (char*)realloc(name, room *= 2);
                if (!grown) {
                    list->out_of_memory = 1;  // the rest of the list is not read
                    break;
                }
                name = grown;
            }
            name[n++] = (char)c;
            continue;
        }
        if (!options->snap.batch.nul && n > 0 && name[n - 1] == '\r')
            n--;
        name[n] = '\0';
        if (n > 0)
            add_name(list, name);
        n = 0;
    }
    list->out_of_memory |= !name;
    free(name);
    if (!from_stdin)
        fclose(file);
}

// A file whose identity could not be read ({0, 0}) is the same as no other.
static int same_file(const BatchJob& a, const BatchJob& b) {
    return (a.id[0] | a.id[1]) != 0 && a.id[0] == b.id[0] && a.id[1] == b.id[1];
}

// A file found twice is drawn once, under its first name. Two files whose
// pictures would have one path are a fault of the names given: the later
// one is reported.
static void drop_repeats(JobList* list) {
    int32_t n = list->count;
    int32_t* order = (int32_t*)malloc((size_t)n * sizeof(int32_t) + 1);
    char* drop = (char*)calloc((size_t)n + 1, 1);
    if (!order || !drop) {
        free(order);
        free(drop);
        return;
    }
    BatchJob* jobs = list->jobs;
    for (int32_t i = 0; i < n; i++)
        order[i] = i;
    std::stable_sort(order, order + n, [jobs](int32_t a, int32_t b) {
        return jobs[a].id[0] != jobs[b].id[0] ? jobs[a].id[0] < jobs[b].id[0] : jobs[a].id[1] < jobs[b].id[1];
    });
    for (int32_t i = 1; i < n; i++)
        drop[order[i]] = same_file(jobs[order[i]], jobs[order[i - 1]]);
    if (list->options->snap.batch.out) {
        std::stable_sort(order, order + n,
                         [jobs](int32_t a, int32_t b) { return strcmp(jobs[a].out, jobs[b].out) < 0; });
        int32_t last = -1;  // the last picture kept so far
        for (int32_t i = 0; i < n; i++) {
            const BatchJob* job = &jobs[order[i]];
            if (drop[order[i]])
                continue;
            if (last < 0 || strcmp(job->out, jobs[last].out) != 0) {
                last = order[i];
                continue;
            }
            char why[512];
            if (snprintf(why, sizeof why, "its picture %s would be that of %s", job->out, jobs[last].model) >=
                (int)sizeof why)
                snprintf(why, sizeof why, "its picture would be that of another model");
            report(list, job->model, why);
            drop[order[i]] = 1;
        }
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < n; i++) {
        if (drop[i]) {
            free(jobs[i].model);
            free(jobs[i].out);
        } else {
            jobs[kept++] = jobs[i];
        }
    }
    list->count = kept;
    free(order);
    free(drop);
}

int32_t batch_list(const BatchOptions* options, BatchJob** jobs, int32_t* failed) {
    JobList list = {options, nullptr, 0, 0, 0, 0};
    for (int i = 0; i < options->name_count; i++)
        add_name(&list, options->names[i]);
    if (options->snap.batch.from)
        add_from(&list);
    drop_repeats(&list);
    *jobs = list.jobs;
    *failed = list.failed;
    if (!list.out_of_memory)
        return list.count;
    batch_list_free(list.jobs, list.count);
    *jobs = nullptr;
    return -1;
}

void batch_list_free(BatchJob* jobs, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        free(jobs[i].model);
        free(jobs[i].out);
    }
    free(jobs);
}
