// The depth sort. Its result is, record for record, the permutation that this
// exchange procedure leaves:
//     for i < count - 1, for j from i: exchange records i and j if key(j) < key(i)
// with key = z0 + z1 + z2 in double. That procedure is not stable and costs
// count^2 / 2 comparisons; its permutation is reached here in O(n log n):
// - records whose key is NaN never move; the others are ranked by key in the
//   positions that remain;
// - a group of equal keys v is ordered by a deque: read the records with key v
//   (V) and those with key < v (S) in array order; the deque starts with the
//   first run of V, and each following S rotates it left by one (if it is not
//   empty) and then appends the run of V after that S.
// The ranking sorts a 32-bit monotone code of each key, with exact double
// comparisons only among records whose codes are equal. The codes map the
// last sort's key range (with a margin) linearly, so they are made in the same
// pass that reads the records; when the keys leave that range, or fill only a
// small part of it, they are made again over their own range. A too-narrow
// range only clamps, which the exact settling then sorts out. The codes are
// sorted by a stable counting pass on their top 8 bits, with the counts made
// while reading, into buckets small enough to be sorted in cache by three
// more counting passes, low digit first: branch-free, few enough buckets
// that the scattered writes stay in cache and in the TLB, and the buckets
// independent. Entries carry their position under the code, so equal codes
// stay in array order.
//
// ties.cpp then orders each group of equal keys by that deque,
// and move.cpp moves the records to their places.
//
// Every pass runs on the worker pool: each worker reads its own part of the
// records, counts its own top digits, and scatters its part after the parts
// of the workers before it; the buckets are shared out whole. So the ranking
// is the same for any number of workers. The team is as large as the
// records keep busy, and the passes without a barrier hand their parts to
// whichever worker is free, a few parts a worker where the parts need no
// counts of their own. The sort stores no keys: a run of
// equal codes reads its records' keys again. The frame's draw leaves each
// record's key in the other array, free between sorts, and the key pass
// reads those 8 bytes a record instead of the records' 48.
//
// Scratch: viewer_reserve has it before the window opens, about 18.5 bytes a
// record (sort/scratch.h); no frame allocates. A sort that finds none
// and cannot have it leaves the records in their order.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "pages/pages.h"
#include "viewer/sort/scratch.h"
#include "viewer/viewer.h"

SortScratch sort_scratch;
int sort_team = 1;
size_t sort_scratch_limit = (size_t)-1;
static size_t scratch_bytes;  // taken so far by the buffers being reserved

// The linear map of keys to 32-bit codes: code = (key - low) * scale, clamped.
struct CodeRange {
    double low;
    double scale;
};

// What one worker finds in its part of the records, and what one part of the
// settling finds in its ranks; a line of its own.
struct alignas(64) KeyPart {
    int32_t begin;  // its first position, where its entries start
    int32_t end;
    int32_t ranked;  // entries written: records with a non-NaN key
    int in_order;    // its non-NaN keys are non-decreasing
    double min;      // least and greatest finite key
    double max;
    double last;       // its last non-NaN key
    int32_t own_runs;  // its first rank that is not in a run of the part before
    int32_t members;   // records in groups of equal keys found while settling
};

// What the whole pass finds.
struct KeyScan {
    int32_t ranked;
    double min;
    double max;
    int in_order;
};

struct SortJob {
    const Facet* facets;
    const double* keys;  // each position's key, or NULL: read from the records
    int32_t count;
    int32_t ranked;
    CodeRange range;
    int32_t bucket_start[DIGIT_VALUES + 1];  // first rank of each top digit's bucket
    KeyPart parts[POOL_MAX_WORKERS];
};

static SortJob job;

// The key pass's key of the record at p. Only that pass may read the keys
// given: the phases after it write over their buffer.
static inline double given_key(const Facet* facets, int32_t p) {
    return job.keys ? job.keys[p] : sort_key(&facets[p]);
}

enum {
    POSITION_BLOCK = 64,                // parts of the positions are whole blocks: whole words of the bit arrays
    INSERTION_LIMIT = 16,               // runs up to this long are insertion sorted
    SETTLE_AHEAD = 512,                 // ranks ahead of the settling whose runs' records are asked for
    SETTLE_PREFETCH_RECORDS = 1 << 21,  // records (96 MB) beyond which they are asked for: far beyond the caches
    BUCKET_INSERTION_LIMIT = 32,        // buckets up to this long too
    TOP_SHIFT = 32 + 3 * DIGIT_BITS,    // an entry's top digit
};

// Count items of size bytes on large pages where the system has them (the
// move and the ranking read them in random order), or NULL when the size
// cannot be represented or would take the scratch past its limit.
static void* alloc_items(size_t count, size_t size) {
    if (count > (size_t)-1 / size || count * size > sort_scratch_limit - scratch_bytes)
        return NULL;
    scratch_bytes += count * size;
    return pages_alloc(count * size);
}

static void scratch_release() {
    void* blocks[] = {sort_scratch.block, sort_scratch.nan_bits, sort_scratch.member_bits, sort_scratch.start_bits};
    for (void* b : blocks)
        free(b);
    for (int k = 0; k < TIE_PARTS; k++) {
        free(sort_scratch.mark_bits[k]);
        free(sort_scratch.block_count[k]);
        free(sort_scratch.upper_count[k]);
        sort_scratch.mark_bits[k] = NULL;
        sort_scratch.block_count[k] = NULL;
        sort_scratch.upper_count[k] = NULL;
    }
    sort_scratch.capacity = 0;
    sort_scratch.block = sort_scratch.ranking = sort_scratch.other = NULL;
    sort_scratch.nan_bits = sort_scratch.member_bits = sort_scratch.start_bits = NULL;
    sort_scratch.has_range = 0;
    scratch_bytes = 0;
}

// Makes the buffers hold count records; returns 0 if they cannot.
static int scratch_reserve(int32_t count) {
    if (count <= sort_scratch.capacity)
        return 1;
    scratch_release();
    if (count > INT32_MAX - 1 - RING_SLACK)
        return 0;  // the halves are counted in int32
    size_t n = (size_t)count + 1;
    sort_scratch.half = (int32_t)(n + RING_SLACK);
    sort_scratch.block = (uint64_t*)alloc_items(2 * (n + RING_SLACK), sizeof(uint64_t));
    sort_scratch.ranking = sort_scratch.block;
    sort_scratch.other = sort_scratch.block ? sort_scratch.block + sort_scratch.half : NULL;
    sort_scratch.nan_bits = (uint32_t*)alloc_items(n / 32 + 2, sizeof(uint32_t));
    sort_scratch.member_bits = (uint32_t*)alloc_items(n / 32 + 2, sizeof(uint32_t));
    sort_scratch.start_bits = (uint32_t*)alloc_items(n / 32 + 2, sizeof(uint32_t));
    int parts_had = 1;
    // One block each, not one for all: a 32-bit address space may hold no region that large.
    for (int k = 0; k < TIE_PARTS; k++) {
        sort_scratch.mark_bits[k] = (uint64_t*)alloc_items(n / 64 + 2, sizeof(uint64_t));
        sort_scratch.block_count[k] = (int32_t*)alloc_items(n / BLOCK_BITS + 2, sizeof(int32_t));
        sort_scratch.upper_count[k] = (int32_t*)alloc_items(n / BLOCK_BITS / (UPPER_FAN - 1) + UPPER_LEVELS + 2,
                                                            sizeof(int32_t));
        parts_had &= sort_scratch.mark_bits[k] && sort_scratch.block_count[k] && sort_scratch.upper_count[k];
    }
    if (!sort_scratch.block || !sort_scratch.nan_bits || !sort_scratch.member_bits || !sort_scratch.start_bits ||
        !parts_had) {
        scratch_release();
        return 0;
    }
    sort_scratch.capacity = count;
    return 1;
}

// The codes' range: the last sort's keys with a margin, or (without one) the
// whole float range. Any range is correct, since codes only group keys.
static void guess_range(CodeRange* range) {
    double low = -1e39, high = 1e39;
    if (sort_scratch.has_range) {
        double margin = (sort_scratch.last_max - sort_scratch.last_min) / 16;
        low = sort_scratch.last_min - margin;
        high = sort_scratch.last_max + margin;
    }
    range->low = low;
    range->scale = high > low ? 4294967295.0 / (high - low) : 0.0;
}

// A 32-bit code that never decreases as the key grows: -inf 0, finite keys
// by their place in the range (clamped), +inf the top. Equal keys get equal codes.
static inline uint32_t key_code(double k, const CodeRange* range) {
    if (k == INFINITY)
        return 0xFFFFFFFFu;
    double t = (k - range->low) * range->scale;
    if (!(t > 0.0))  // -inf, below the range, or 0 * inf
        return 0;
    return t >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)t;
}

// The worker's part of the positions, in whole blocks.
static PoolRange position_part(int32_t count, int worker, int workers) {
    int32_t blocks = count / POSITION_BLOCK + (count % POSITION_BLOCK != 0);
    PoolRange b = pool_split(blocks, worker, workers);
    int64_t begin = (int64_t)b.begin * POSITION_BLOCK, end = (int64_t)b.end * POSITION_BLOCK;
    return PoolRange{(int32_t)(begin < count ? begin : count), (int32_t)(end < count ? end : count)};
}

// One worker's pass over its records: the codes of the non-NaN ones in array
// order from its first position on, its digit counts, its NaN bits, its
// finite range and whether its keys are in order. It clears its words of the
// group bits for the settling.
static void read_keys(void* unused, int worker, int workers) {
    (void)unused;
    KeyPart* part = &job.parts[worker];
    PoolRange r = position_part(job.count, worker, workers);
    int32_t* counts = sort_scratch.digit_count[worker][DIGITS - 1];
    memset(counts, 0, DIGIT_VALUES * sizeof(int32_t));
    size_t words = (size_t)(r.end - r.begin + 31) / 32;
    memset(sort_scratch.nan_bits + r.begin / 32, 0, words * sizeof(uint32_t));
    memset(sort_scratch.member_bits + r.begin / 32, 0, words * sizeof(uint32_t));
    memset(sort_scratch.start_bits + r.begin / 32, 0, words * sizeof(uint32_t));
    // Locals, not *part: the stores to the buffers could alias its fields.
    const Facet* facets = job.facets;
    CodeRange range = job.range;
    uint64_t* out = sort_scratch.ranking + r.begin;
    double last = -INFINITY, min = INFINITY, max = -INFINITY;
    int in_order = 1;
    for (int32_t p = r.begin; p < r.end; p++) {
        double k = given_key(facets, p);
        if (isnan(k)) {
            sort_scratch.nan_bits[p / 32] |= 1u << (p % 32);
            continue;
        }
        uint32_t code = key_code(k, &range);
        *out++ = (uint64_t)code << 32 | (uint32_t)p;
        counts[code >> 24]++;
        in_order &= !(k < last);
        last = k;
        if (isinf(k))
            continue;
        min = k < min ? k : min;
        max = k > max ? k : max;
    }
    part->begin = r.begin;
    part->end = r.end;
    part->ranked = (int32_t)(out - (sort_scratch.ranking + r.begin));
    part->in_order = in_order;
    part->min = min;
    part->max = max;
    part->last = last;
}

// The parts' findings as one: in order when every part is and each part's
// first key is not below the last key before it.
static void join_parts(const Facet* facets, int workers, KeyScan* scan) {
    *scan = KeyScan{0, INFINITY, -INFINITY, 1};
    double last = -INFINITY;
    for (int w = 0; w < workers; w++) {
        const KeyPart* part = &job.parts[w];
        if (part->ranked == 0)
            continue;
        double first = given_key(facets, sort_ranked_pos(sort_scratch.ranking[part->begin]));
        scan->in_order &= part->in_order && !(first < last);
        last = part->last;
        scan->ranked += part->ranked;
        scan->min = part->min < scan->min ? part->min : scan->min;
        scan->max = part->max > scan->max ? part->max : scan->max;
    }
}

// Whether the guessed range served: it holds the keys and is not much wider
// than they are (else most keys would share few buckets).
static int range_served(const CodeRange* range, const KeyScan* scan) {
    if (!(scan->max > scan->min))
        return 1;
    double low_code = (scan->min - range->low) * range->scale;
    double high_code = (scan->max - range->low) * range->scale;
    return low_code >= 0.0 && high_code <= 4294967295.0 && high_code - low_code >= 4294967295.0 / 4;
}

// The key pass on every worker, over the given range of codes.
static void scan_keys(const CodeRange* range, KeyScan* scan) {
    job.range = *range;
    pool_run_parts(read_keys, NULL, sort_team);
    join_parts(job.facets, sort_team, scan);
}

// The stable counting pass on the top digit: each worker scatters its part
// of the entries, as the key pass left them, after the same digit's entries
// of the parts before it.
static void scatter_top(void* unused, int worker, int workers) {
    (void)unused;
    (void)workers;
    const uint64_t* from = sort_scratch.ranking;
    uint64_t* to = sort_scratch.other;
    int32_t* start = sort_scratch.digit_start[worker];  // on the stack the scatter ran at half speed
    for (int32_t v = 0; v < DIGIT_VALUES; v++) {
        int32_t n = job.bucket_start[v];
        for (int w = 0; w < worker; w++)
            n += sort_scratch.digit_count[w][DIGITS - 1][v];
        start[v] = n;
    }
    int32_t begin = job.parts[worker].begin, end = begin + job.parts[worker].ranked;
    for (int32_t i = begin; i < end; i++) {
        uint64_t x = from[i];
        to[start[x >> TOP_SHIFT]++] = x;
    }
}

// Sorts one bucket, whose entries share their top digit, by three stable
// counting passes over the code's lower digits, low first, each skipped when
// all share it; short buckets by insertion. The passes go between the two
// arrays' same ranks and end in the other array, where three passes leave
// them without a copy.
static void sort_bucket(int32_t begin, int32_t len, int worker) {
    uint64_t* x = sort_scratch.ranking + begin;
    uint64_t* y = sort_scratch.other + begin;
    if (len <= BUCKET_INSERTION_LIMIT) {
        for (int32_t i = 1; i < len; i++) {
            uint64_t e = x[i];
            int32_t j = i;
            for (; j > 0 && x[j - 1] > e; j--)
                x[j] = x[j - 1];
            x[j] = e;
        }
        memcpy(y, x, (size_t)len * sizeof(uint64_t));
        return;
    }
    int32_t(*counts)[DIGIT_VALUES] = sort_scratch.digit_count[worker];
    memset(counts, 0, (DIGITS - 1) * sizeof counts[0]);
    for (int32_t i = 0; i < len; i++) {
        uint32_t code = (uint32_t)(x[i] >> 32);
        counts[0][code & 0xFF]++;
        counts[1][code >> 8 & 0xFF]++;
        counts[2][code >> 16 & 0xFF]++;
    }
    int passes = 0;
    for (int d = 0; d < DIGITS - 1; d++) {
        int32_t* start = sort_scratch.digit_start[worker];
        int32_t sum = 0;
        int one_value = 0;
        for (int32_t v = 0; v < DIGIT_VALUES; v++) {
            one_value |= counts[d][v] == len;
            start[v] = sum;
            sum += counts[d][v];
        }
        if (one_value)
            continue;
        int shift = 32 + d * DIGIT_BITS;
        for (int32_t i = 0; i < len; i++) {
            uint64_t e = x[i];
            y[start[(e >> shift) & (DIGIT_VALUES - 1)]++] = e;
        }
        uint64_t* t = x;
        x = y;
        y = t;
        passes++;
    }
    if (passes % 2 == 0)
        memcpy(y, x, (size_t)len * sizeof(uint64_t));
}

// Each worker sorts the buckets that start in its part of the ranks.
static void sort_buckets(void* unused, int worker, int workers) {
    (void)unused;
    PoolRange r = pool_split(job.ranked, worker, workers);
    for (int32_t v = 0; v < DIGIT_VALUES; v++) {
        int32_t b = job.bucket_start[v], len = job.bucket_start[v + 1] - b;
        if (len > 0 && b >= r.begin && b < r.end)
            sort_bucket(b, len, worker);
    }
}

// The entries moved to the other array: it is the ranking now.
static void swap_arrays() {
    uint64_t* t = sort_scratch.ranking;
    sort_scratch.ranking = sort_scratch.other;
    sort_scratch.other = t;
}

// Sorts the entries by code, positions in array order among equal codes:
// the top digit's pass (skipped when all codes share it and no NaN keys
// leave gaps between the parts), then the buckets. The key pass's counts of
// all parts give the buckets.
static void sort_codes(int32_t count, int32_t ranked) {
    int workers = sort_team;
    job.ranked = ranked;
    int32_t sum = 0;
    int one_value = 0;
    for (int32_t v = 0; v < DIGIT_VALUES; v++) {
        int32_t n = 0;
        for (int w = 0; w < workers; w++)
            n += sort_scratch.digit_count[w][DIGITS - 1][v];
        one_value |= n == ranked;
        job.bucket_start[v] = sum;
        sum += n;
    }
    job.bucket_start[DIGIT_VALUES] = sum;
    if (!one_value || ranked < count) {
        pool_run_parts(scatter_top, NULL, sort_team);
        swap_arrays();
    }
    pool_run_parts(sort_buckets, NULL, sort_team);
    swap_arrays();
}

// An unsigned order of the non-NaN keys, -0 and +0 alike.
static inline uint64_t key_bits(double k) {
    k = k == 0.0 ? 0.0 : k;
    uint64_t b;
    memcpy(&b, &k, sizeof b);
    return b >> 63 ? ~b : b | 1ull << 63;
}

static inline int pair_below(const uint64_t* key, const uint64_t* entry, int32_t a, int32_t b) {
    return key[a] < key[b] || (key[a] == key[b] && entry[a] < entry[b]);
}

static inline void pair_swap(uint64_t* key, uint64_t* entry, int32_t a, int32_t b) {
    uint64_t k = key[a], e = entry[a];
    key[a] = key[b];
    entry[a] = entry[b];
    key[b] = k;
    entry[b] = e;
}

static void sift_down(uint64_t* key, uint64_t* entry, int32_t parent, int32_t end) {
    for (;;) {
        int32_t child = 2 * parent + 1;
        if (child >= end)
            return;
        if (child + 1 < end && pair_below(key, entry, child, child + 1))
            child++;
        if (!pair_below(key, entry, parent, child))
            return;
        pair_swap(key, entry, parent, child);
        parent = child;
    }
}

// Sorts the pairs (key[i], entry[i]) in place; no two are equal, since the
// entries carry distinct positions. Insertion for short runs, a heap for long
// ones: nothing beyond the two arrays.
static void sort_pairs(uint64_t* key, uint64_t* entry, int32_t len) {
    int32_t sorted = 1;
    while (sorted < len && pair_below(key, entry, sorted - 1, sorted))
        sorted++;
    if (sorted == len)
        return;  // the common case: equal keys, already in array order
    if (len <= INSERTION_LIMIT) {
        for (int32_t i = sorted; i < len; i++)
            for (int32_t j = i; j > 0 && pair_below(key, entry, j, j - 1); j--)
                pair_swap(key, entry, j, j - 1);
        return;
    }
    for (int32_t root = len / 2 - 1; root >= 0; root--)
        sift_down(key, entry, root, len);
    for (int32_t end = len - 1; end > 0; end--) {
        pair_swap(key, entry, 0, end);
        sift_down(key, entry, 0, end);
    }
}

// Sets bit i of the group bits for the part that settles ranks [lo, hi):
// plainly in a word that lies wholly within them, which no other part
// touches, else atomically. A locked write would also wait for the record
// reads in flight, and settle one run at a time.
static inline void set_group_bit(uint32_t* bits, int32_t i, int32_t lo, int32_t hi) {
    int32_t word_first = i / 32 * 32;
    if (word_first >= lo && word_first + 32 <= hi)
        bits[i / 32] |= 1u << (i % 32);
    else
        sort_set_bit(bits, i);
}

// Sorts one run of equal codes by the exact keys, read again from the
// records, and marks its groups of equal keys, among the part's ranks
// [lo, hi). Returns the records in them.
static int32_t settle_run(const Facet* facets, int32_t first, int32_t len, int32_t lo, int32_t hi) {
    uint64_t* entry = sort_scratch.ranking + first;
    uint64_t* key = sort_scratch.other + first;
    for (int32_t i = 0; i < len; i++)
        key[i] = key_bits(sort_key(&facets[sort_ranked_pos(entry[i])]));
    sort_pairs(key, entry, len);
    int32_t members = 0;
    for (int32_t g = 0; g < len;) {
        int32_t end = g + 1;
        while (end < len && key[end] == key[g])
            end++;
        if (end - g > 1) {
            members += end - g;
            set_group_bit(sort_scratch.start_bits, first + g, lo, hi);
            for (int32_t r = first + g; r < first + end; r++)
                set_group_bit(sort_scratch.member_bits, r, lo, hi);
        }
        g = end;
    }
    return members;
}

// Each part of the ranks settles the runs of equal codes that start in it; a
// run may reach into the parts after, which then begin past it. Once all
// have, each part writes its positions in key order. The three passes hand
// their parts to whoever is free.
static void find_own_runs(void* unused, int part, int parts) {
    (void)unused;
    const uint64_t* ranking = sort_scratch.ranking;
    int32_t ranked = job.ranked;
    int32_t i = pool_split(ranked, part, parts).begin;
    while (i > 0 && i < ranked && ranking[i] >> 32 == ranking[i - 1] >> 32)
        i++;
    job.parts[part].own_runs = i;
}

// Asks for the depth key of the records in runs of equal codes that start
// below ahead, from *next on: the runs' records lie anywhere in the array,
// and one at a time their reads would wait for the memory in turn.
static void prefetch_runs(const Facet* facets, const uint64_t* ranking, int32_t* next, int32_t ahead, int32_t limit) {
    int32_t p = *next;
    for (; p < ahead && p + 1 < limit; p++) {
        if (ranking[p] >> 32 != ranking[p + 1] >> 32)
            continue;
        for (int k = 0; k < 2; k++) {
            const Facet* f = &facets[sort_ranked_pos(ranking[p + k])];
            __builtin_prefetch(&f->vertex[0][2]);
            __builtin_prefetch(&f->vertex[2][2]);
        }
    }
    *next = p;
}

static void settle_runs(void* unused, int part, int parts) {
    (void)unused;
    const uint64_t* ranking = sort_scratch.ranking;
    int32_t ranked = job.ranked;
    PoolRange r = pool_split(ranked, part, parts);
    // No entry from the next part's own runs on is read: they may be moving.
    int32_t limit = part + 1 < parts ? job.parts[part + 1].own_runs : ranked;
    int32_t members = 0;
    // Records that fit the caches come soon enough without asking; else the
    // runs of the next stretch of ranks are asked for before this one's.
    int prefetching = job.count >= SETTLE_PREFETCH_RECORDS;
    int32_t lo = job.parts[part].own_runs, prefetched = lo;
    for (int32_t i = lo; i < r.end;) {
        int32_t stretch_end = r.end - i > SETTLE_AHEAD ? i + SETTLE_AHEAD : r.end;
        if (prefetching)
            prefetch_runs(job.facets, ranking, &prefetched, stretch_end + SETTLE_AHEAD, limit);
        for (; i < stretch_end; i++) {
            uint64_t code = ranking[i] >> 32;
            int32_t end = i + 1;
            while (end < limit && ranking[end] >> 32 == code)
                end++;
            if (end - i > 1) {
                members += settle_run(job.facets, i, end - i, lo, limit);
                i = end - 1;
            }
        }
    }
    job.parts[part].members = members;
}

static void write_positions(void* unused, int part, int parts) {
    (void)unused;
    const uint64_t* ranking = sort_scratch.ranking;
    PoolRange r = pool_split(job.ranked, part, parts);
    int32_t* positions = sort_positions();
    for (int32_t p = r.begin; p < r.end; p++)
        positions[p] = sort_ranked_pos(ranking[p]);
}

// Puts every run of equal codes in exact key order and leaves the positions
// in key order; returns the records in groups of two or more equal keys.
static int32_t settle_equal_codes(int32_t ranked) {
    job.ranked = ranked;
    int parts = sort_parts();
    pool_run_parts_on(find_own_runs, NULL, parts, sort_team);
    pool_run_parts_on(settle_runs, NULL, parts, sort_team);
    pool_run_parts_on(write_positions, NULL, parts, sort_team);
    int32_t members = 0;
    for (int k = 0; k < parts; k++)
        members += job.parts[k].members;
    return members;
}

// Codes over a range guessed from the last sort, or over the keys' own range
// when the guess did not serve. Returns 0 when the keys are in order already.
static int rank_by_code(const Facet* facets, int32_t count, KeyScan* scan) {
    job.facets = facets;
    job.count = count;
    CodeRange range;
    guess_range(&range);
    scan_keys(&range, scan);
    sort_scratch.has_range = scan->max >= scan->min;
    sort_scratch.last_min = scan->min;
    sort_scratch.last_max = scan->max;
    if (scan->in_order)
        return 0;
    if (!range_served(&range, scan)) {
        range.low = scan->min;
        range.scale = scan->max > scan->min ? 4294967295.0 / (scan->max - scan->min) : 0.0;
        scan_keys(&range, scan);
    }
    sort_codes(count, scan->ranked);
    return 1;
}

// The range the key pass would have found in keys in order, for the next
// sort's codes: the first and the last finite key, the infinities being at
// the ends.
static void keep_range_of_ordered(const double* keys, int32_t count) {
    int32_t first = 0, last = count - 1;
    while (first < count && isinf(keys[first]))
        first++;
    while (last > first && isinf(keys[last]))
        last--;
    sort_scratch.has_range = first < count;
    sort_scratch.last_min = first < count ? keys[first] : INFINITY;
    sort_scratch.last_max = first < count ? keys[last] : -INFINITY;
}

// The sort, its key pass reading the keys when they are given; with
// max_facing, the records are given their facing values as they move (or,
// given already, only their maximum is made). Returns 0 when no record was
// moved (and so none given one).
static int sort_facets(Model* model, const double* keys, const ViewerDrawn* drawn, float* max_facing) {
    int32_t count = model->count;
    if (count < 2 || !scratch_reserve(count))
        return 0;
    // The keys' half is the other array again, whichever names the last
    // sort left: the caller may have taken the buffer before it.
    sort_scratch.ranking = sort_scratch.block;
    sort_scratch.other = sort_scratch.block + sort_scratch.half;
    int facing_given = drawn && drawn->facing_given;
    if (drawn && drawn->keys_in_order) {
        keep_range_of_ordered(keys, count);
        return 0;
    }
    job.keys = keys;
    sort_team = pool_team_for(count, SORT_WORKER_RECORDS);
    KeyScan scan;
    if (!rank_by_code(model->facets, count, &scan))
        return 0;
    int32_t members = settle_equal_codes(scan.ranked);
    if (members > 0)
        sort_order_ties(count, scan.ranked, members);
    sort_move_records(model->facets, count, scan.ranked, facing_given, max_facing);
    return 1;
}

int viewer_sort_reserve(int32_t count) {
    return count < 2 || scratch_reserve(count);
}

void viewer_sort_release() {
    scratch_release();
}

void viewer_sort_facets(Model* model) {
    sort_facets(model, NULL, NULL, NULL);
}

void viewer_sort_and_update_facing(Model* model, float* max_facing) {
    viewer_sort_by_keys_and_update_facing(model, NULL, max_facing);
}

double* viewer_sort_keys(int32_t count) {
    return count >= 2 && count <= sort_scratch.capacity ? (double*)(sort_scratch.block + sort_scratch.half) : NULL;
}

// The frame's sort: after a draw that gave the facing values, a sort that
// moves no record leaves them and their maximum.
static void sort_frame(Model* model, const double* keys, const ViewerDrawn* drawn, float* max_facing) {
    int facing_given = drawn && drawn->facing_given;
    if (facing_given)
        *max_facing = drawn->max_facing;
    // Held, the workers the draw woke would spin through a sort on one.
    int held = pool_team_for(model->count, SORT_WORKER_RECORDS) > 1;
    if (held)
        pool_hold(1);
    if (!sort_facets(model, keys, drawn, max_facing) && !facing_given)
        viewer_update_facing(model, max_facing);
    if (held)
        pool_hold(0);
}

void viewer_sort_by_keys_and_update_facing(Model* model, const double* keys, float* max_facing) {
    sort_frame(model, keys, NULL, max_facing);
}

void viewer_sort_drawn(Model* model, const double* keys, const ViewerDrawn* drawn, float* max_facing) {
    sort_frame(model, keys, drawn, max_facing);
}
