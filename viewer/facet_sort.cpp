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
// The deque is kept as a cyclic list with a head index: an append inserts just
// before the head and a rotation moves the head, so a group comes down to a
// list of insertion indices, which are placed at the end in one pass.
//
// Scratch: module-wide buffers sized for the largest model sorted so far,
// grown on the first call (and when a larger model comes), never freed, so a
// frame in steady state allocates nothing. If they cannot be had, the exchange
// procedure itself runs: the same result, slowly.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "viewer/viewer.h"

// A non-NaN record in ranking: its key and where it stands now.
struct SortEntry {
    double key;
    int32_t pos;
    int32_t unused;
};

struct SortScratch {
    int32_t capacity;         // records the buffers hold
    double* keys;             // key of the record at each position
    SortEntry* entries;       // non-NaN records, ascending by key (the ranking)
    SortEntry* merge_buffer;  // merge sort of an overfull bucket
    int32_t* bucket_start;    // bucket bounds, then the count of smaller keys before each rank
    int32_t* rank_of;         // rank of the record at each position, then its source
    uint64_t* rank_bits;      // ranks already passed in the counting pass
    int32_t* block_tree;      // Fenwick tree of those ranks, per 64
    int32_t* group_index;     // insertion index of each member of a group
    int32_t* group_order;     // the group's cyclic list, as member numbers
    int32_t* group_tree;      // free slots of that list (Fenwick), then member positions
    Facet* ring;              // records already overwritten while the ranking is applied
    int32_t ring_capacity;    // records the ring holds
};

static SortScratch scratch;

// What one pass over the keys finds.
struct KeyScan {
    int32_t ranked;     // records with a non-NaN key
    int32_t finite;     // records with a finite key
    double min;         // least and greatest finite key
    double max;
    int in_order;       // the non-NaN keys are already non-decreasing
};

enum { INSERTION_LIMIT = 24, SMALL_GROUP = 64 };

static double facet_key(const Facet* f) {
    return (double)f->vertex[0][2] + f->vertex[1][2] + f->vertex[2][2];
}

// The literal procedure, for when no scratch can be had.
static void exchange_sort(Facet* facets, int32_t count) {
    for (int32_t i = 0; i < count - 1; i++) {
        for (int32_t j = i; j < count; j++) {
            if (facet_key(&facets[j]) < facet_key(&facets[i])) {
                Facet t = facets[i];
                facets[i] = facets[j];
                facets[j] = t;
            }
        }
    }
}

// malloc of count items of size bytes, or NULL when the size cannot be represented.
static void* alloc_items(size_t count, size_t size) {
    if (count > (size_t)-1 / size)
        return NULL;
    return malloc(count * size);
}

static void scratch_release() {
    free(scratch.keys);
    free(scratch.entries);
    free(scratch.merge_buffer);
    free(scratch.bucket_start);
    free(scratch.rank_of);
    free(scratch.rank_bits);
    free(scratch.block_tree);
    free(scratch.group_index);
    free(scratch.group_order);
    free(scratch.group_tree);
    free(scratch.ring);
    scratch = SortScratch{};
}

// Makes the buffers hold count records; returns 0 if they cannot.
static int scratch_reserve(int32_t count) {
    if (count <= scratch.capacity)
        return 1;
    scratch_release();
    size_t n = (size_t)count;
    size_t blocks = n / 64 + 2;
    scratch.keys = (double*)alloc_items(n, sizeof(double));
    scratch.entries = (SortEntry*)alloc_items(n, sizeof(SortEntry));
    scratch.merge_buffer = (SortEntry*)alloc_items(n, sizeof(SortEntry));
    scratch.bucket_start = (int32_t*)alloc_items(n + 3, sizeof(int32_t));
    scratch.rank_of = (int32_t*)alloc_items(n, sizeof(int32_t));
    scratch.rank_bits = (uint64_t*)alloc_items(blocks, sizeof(uint64_t));
    scratch.block_tree = (int32_t*)alloc_items(blocks, sizeof(int32_t));
    scratch.group_index = (int32_t*)alloc_items(n, sizeof(int32_t));
    scratch.group_order = (int32_t*)alloc_items(n, sizeof(int32_t));
    scratch.group_tree = (int32_t*)alloc_items(n + 1, sizeof(int32_t));
    if (!scratch.keys || !scratch.entries || !scratch.merge_buffer || !scratch.bucket_start ||
        !scratch.rank_of || !scratch.rank_bits || !scratch.block_tree || !scratch.group_index ||
        !scratch.group_order || !scratch.group_tree) {
        scratch_release();
        return 0;
    }
    scratch.capacity = count;
    return 1;
}

// Fills the keys and notes their range and whether they are in order already.
static void scan_keys(const Facet* facets, int32_t count, KeyScan* scan) {
    *scan = KeyScan{0, 0, INFINITY, -INFINITY, 1};
    double last = -INFINITY;
    for (int32_t p = 0; p < count; p++) {
        double k = facet_key(&facets[p]);
        scratch.keys[p] = k;
        if (isnan(k))
            continue;
        scan->ranked++;
        if (k < last)
            scan->in_order = 0;
        last = k;
        if (isinf(k))
            continue;
        scan->finite++;
        if (k < scan->min)
            scan->min = k;
        if (k > scan->max)
            scan->max = k;
    }
}

// Bucket of a non-NaN key: 0 for -inf, 1..buckets for finite keys by a
// monotone map of their value, buckets + 1 for +inf.
static inline int32_t bucket_of(double k, double min, double scale, int32_t buckets) {
    if (k == -INFINITY)
        return 0;
    if (k == INFINITY)
        return buckets + 1;
    double t = (k - min) * scale;
    return t >= (double)buckets ? buckets : (int32_t)t + 1;
}

// Stable by key: equal keys keep their order.
static void insertion_sort(SortEntry* a, int32_t len) {
    for (int32_t i = 1; i < len; i++) {
        SortEntry x = a[i];
        int32_t j = i;
        while (j > 0 && a[j - 1].key > x.key) {
            a[j] = a[j - 1];
            j--;
        }
        a[j] = x;
    }
}

// Stable merge of from[lo, mid) and from[mid, hi) into to[lo, hi).
static void merge_runs(const SortEntry* from, SortEntry* to, int32_t lo, int32_t mid, int32_t hi) {
    int32_t i = lo, j = mid, o = lo;
    while (i < mid && j < hi)
        to[o++] = from[j].key < from[i].key ? from[j++] : from[i++];
    while (i < mid)
        to[o++] = from[i++];
    while (j < hi)
        to[o++] = from[j++];
}

// Stable by key, O(len log len): runs of INSERTION_LIMIT, then merges.
static void sort_range(SortEntry* a, int32_t len) {
    if (len <= INSERTION_LIMIT) {
        insertion_sort(a, len);
        return;
    }
    for (int32_t lo = 0; lo < len; lo += INSERTION_LIMIT)
        insertion_sort(a + lo, len - lo < INSERTION_LIMIT ? len - lo : INSERTION_LIMIT);
    SortEntry* from = a;
    SortEntry* to = scratch.merge_buffer;
    for (int32_t width = INSERTION_LIMIT; width < len; width = width > len / 2 ? len : width * 2) {
        for (int32_t lo = 0; lo < len; lo += 2 * width) {
            int32_t mid = len - lo < width ? len : lo + width;
            int32_t hi = len - mid < width ? len : mid + width;
            merge_runs(from, to, lo, mid, hi);
        }
        SortEntry* t = from;
        from = to;
        to = t;
    }
    if (from != a)
        memcpy(a, from, (size_t)len * sizeof(SortEntry));
}

// Ranks the non-NaN records ascending by key, equal keys in array order.
// The buckets are in key order, so only records within a bucket are out of
// order after the scatter; when no bucket is large one insertion sort over
// everything puts them right.
static void rank_records(int32_t count, const KeyScan* scan) {
    const double* keys = scratch.keys;
    int32_t* start = scratch.bucket_start;
    int32_t buckets = scan->finite > 0 ? scan->finite : 1;
    double scale = scan->max > scan->min ? (double)buckets / (scan->max - scan->min) : 0.0;
    memset(start, 0, (size_t)(buckets + 3) * sizeof(int32_t));
    for (int32_t p = 0; p < count; p++)
        if (!isnan(keys[p]))
            start[bucket_of(keys[p], scan->min, scale, buckets) + 1]++;
    int32_t largest = 0;
    for (int32_t b = 1; b < buckets + 3; b++) {
        if (start[b] > largest)
            largest = start[b];
        start[b] += start[b - 1];
    }
    for (int32_t p = 0; p < count; p++) {
        if (isnan(keys[p]))
            continue;
        SortEntry* e = &scratch.entries[start[bucket_of(keys[p], scan->min, scale, buckets)]++];
        e->key = keys[p];
        e->pos = p;
    }
    if (largest <= INSERTION_LIMIT) {
        insertion_sort(scratch.entries, scan->ranked);
        return;
    }
    // start[b] is now the end of bucket b.
    int32_t lo = 0;
    for (int32_t b = 0; b < buckets + 2; b++) {
        if (start[b] - lo > 1)
            sort_range(scratch.entries + lo, start[b] - lo);
        lo = start[b];
    }
}

// Marks each rank of a group of two or more with the group's first rank, every
// other rank with -1 (in bucket_start). Returns the number of such groups.
static int32_t mark_groups(int32_t ranked) {
    const SortEntry* e = scratch.entries;
    int32_t* first = scratch.bucket_start;
    int32_t groups = 0;
    for (int32_t g = 0; g < ranked;) {
        int32_t end = g + 1;
        while (end < ranked && e[end].key == e[g].key)
            end++;
        for (int32_t r = g; r < end; r++)
            first[r] = end - g > 1 ? g : -1;
        groups += end - g > 1;
        g = end;
    }
    return groups;
}

// Fills rank_of (-1 at NaN keys) and returns the largest distance between a
// record's position and its rank.
static int32_t index_ranks(int32_t count, int32_t ranked) {
    int32_t* rank_of = scratch.rank_of;
    int32_t reach = 0;
    if (ranked < count)
        for (int32_t p = 0; p < count; p++)
            rank_of[p] = -1;
    for (int32_t r = 0; r < ranked; r++) {
        int32_t p = scratch.entries[r].pos;
        rank_of[p] = r;
        int32_t d = p > r ? p - r : r - p;
        if (d > reach)
            reach = d;
    }
    return reach;
}

// The count of smaller keys before each member, for all groups at once: one
// pass over the positions with a Fenwick tree of the ranks seen (per 64 ranks,
// bits within).
static void count_with_tree(int32_t count, int32_t ranked) {
    const int32_t* rank_of = scratch.rank_of;
    int32_t* before = scratch.bucket_start;
    uint64_t* bits = scratch.rank_bits;
    int32_t* tree = scratch.block_tree;
    int32_t blocks = (ranked + 63) / 64;
    memset(bits, 0, (size_t)(blocks + 1) * sizeof(uint64_t));
    memset(tree, 0, (size_t)(blocks + 1) * sizeof(int32_t));
    for (int32_t p = 0; p < count; p++) {
        int32_t r = rank_of[p];
        if (r < 0)
            continue;
        int32_t g = before[r];
        if (g >= 0) {
            int32_t below = 0;
            for (int32_t i = g / 64; i > 0; i -= i & -i)
                below += tree[i];
            if (g % 64)
                below += __builtin_popcountll(bits[g / 64] & ((1ull << (g % 64)) - 1));
            before[r] = below;
        }
        bits[r / 64] |= 1ull << (r % 64);
        for (int32_t i = r / 64 + 1; i <= blocks; i += i & -i)
            tree[i]++;
    }
}

// The same count for one group when no key is NaN and no record lies farther
// than reach from its rank: every position below first - reach holds a smaller
// key and none from first + reach on does, so only the band between is read.
static void count_in_band(int32_t first, int32_t size, int32_t reach) {
    const int32_t* rank_of = scratch.rank_of;
    int32_t* before = scratch.bucket_start + first;
    int32_t lo = first > reach ? first - reach : 0;
    int64_t hi = (int64_t)first + reach;
    int32_t q = lo, seen = 0;
    for (int32_t k = 0; k < size; k++) {
        int32_t p = scratch.entries[first + k].pos;
        for (int32_t end = p < hi ? p : (int32_t)hi; q < end; q++)
            seen += rank_of[q] < first;
        before[k] = (p < lo ? p : lo) + seen;
    }
}

// For every member of a group, replaces its mark by the number of records
// before it in the array whose key is smaller: those ranked below the group.
static void count_smaller_before(int32_t count, int32_t ranked, int32_t groups) {
    int32_t reach = index_ranks(count, ranked);
    // The band costs about 2 reach per group, the tree some 16 steps per record.
    if (ranked < count || (int64_t)groups * (2 * (int64_t)reach + 64) > 16 * (int64_t)count) {
        count_with_tree(count, ranked);
        return;
    }
    const SortEntry* e = scratch.entries;
    for (int32_t g = 0; g < ranked;) {
        int32_t end = g + 1;
        while (end < ranked && e[end].key == e[g].key)
            end++;
        if (end - g > 1)
            count_in_band(g, end - g, reach);
        g = end;
    }
}

// Insertion index of each member into the cyclic list; returns the final head.
static int32_t group_insertions(int32_t first, int32_t size) {
    const int32_t* before = scratch.bucket_start + first;
    int32_t* index = scratch.group_index;
    int32_t head = 0;
    int32_t prev = before[0];
    for (int32_t k = 0; k < size; k++) {
        if (k > 0)
            head = (int32_t)(((int64_t)head + (before[k] - prev)) % k);
        index[k] = head;
        head = head + 1 == k + 1 ? 0 : head + 1;
        prev = before[k];
    }
    // The smaller keys after the last member still rotate the deque.
    return (int32_t)(((int64_t)head + (first - prev)) % size);
}

// Places the members at their insertion indices: directly for a small group,
// for a large one backwards, each member taking the index-th free slot.
static void group_place(int32_t size) {
    const int32_t* index = scratch.group_index;
    int32_t* list = scratch.group_order;
    if (size <= SMALL_GROUP) {
        for (int32_t k = 0; k < size; k++) {
            memmove(list + index[k] + 1, list + index[k], (size_t)(k - index[k]) * sizeof(int32_t));
            list[index[k]] = k;
        }
        return;
    }
    int32_t* tree = scratch.group_tree;  // 1-based, every slot free
    int32_t top = 1;
    for (int32_t i = 1; i <= size; i++)
        tree[i] = i & -i;
    while (top * 2 <= size)
        top *= 2;
    for (int32_t k = size - 1; k >= 0; k--) {
        int32_t slot = 0, left = index[k] + 1;
        for (int32_t step = top; step > 0; step /= 2) {
            if (slot + step <= size && tree[slot + step] < left) {
                slot += step;
                left -= tree[slot];
            }
        }
        list[slot] = k;
        for (int32_t i = slot + 1; i <= size; i += i & -i)
            tree[i]--;
    }
}

// Puts the group of ranks first .. first + size - 1 in its deque order.
static void order_group(int32_t first, int32_t size) {
    int32_t head = group_insertions(first, size);
    group_place(size);
    SortEntry* e = scratch.entries + first;
    int32_t* pos = scratch.group_tree;
    for (int32_t k = 0; k < size; k++)
        pos[k] = e[k].pos;
    for (int32_t i = 0; i < size; i++)
        e[i].pos = pos[scratch.group_order[(head + i) % size]];
}

static void order_groups(int32_t ranked) {
    const SortEntry* e = scratch.entries;
    for (int32_t g = 0; g < ranked;) {
        int32_t end = g + 1;
        while (end < ranked && e[end].key == e[g].key)
            end++;
        if (end - g > 1)
            order_group(g, end - g);
        g = end;
    }
}

// Makes the ring hold records records; returns 0 if it cannot.
static int ring_reserve(int32_t records, int32_t count) {
    if (records <= scratch.ring_capacity)
        return 1;
    int64_t want = 2 * (int64_t)scratch.ring_capacity;
    if (want < records)
        want = records;
    if (want > count)
        want = count;
    free(scratch.ring);
    scratch.ring = (Facet*)alloc_items((size_t)want, sizeof(Facet));
    scratch.ring_capacity = scratch.ring ? (int32_t)want : 0;
    return scratch.ring != NULL;
}

// Moves the records in one pass up the array: each is saved in the ring just
// before its place is written, so a source behind the pass (no farther back
// than the ring is long) is read from the ring, one ahead from the array.
static void apply_in_pass(Facet* facets, int32_t count, const int32_t* source) {
    Facet* ring = scratch.ring;
    int32_t length = scratch.ring_capacity;
    for (int32_t p = 0, slot = 0; p < count; p++, slot = slot + 1 == length ? 0 : slot + 1) {
        if (p + 8 < count)
            __builtin_prefetch(&facets[source[p + 8]]);
        int32_t s = source[p];
        ring[slot] = facets[p];
        if (s > p) {
            facets[p] = facets[s];
        } else if (s < p) {
            int32_t from = slot - (p - s);
            facets[p] = ring[from < 0 ? from + length : from];
        }
    }
}

// Moves the records along the cycles of the permutation, each once, with no
// other memory.
static void apply_by_cycles(Facet* facets, int32_t count, int32_t* source) {
    for (int32_t p = 0; p < count; p++) {
        if (source[p] == p)
            continue;
        Facet held = facets[p];
        int32_t to = p;
        for (;;) {
            int32_t from = source[to];
            source[to] = to;
            if (from == p) {
                facets[to] = held;
                break;
            }
            facets[to] = facets[from];
            to = from;
        }
    }
}

// Moves each record to its place: the ranking fills the non-NaN positions in
// order. After a sort the frame before, records move a short way, and one pass
// with a short ring does it.
static void apply_ranking(Facet* facets, int32_t count) {
    int32_t* source = scratch.rank_of;
    int32_t r = 0, back = 0;
    for (int32_t p = 0; p < count; p++) {
        source[p] = isnan(scratch.keys[p]) ? p : scratch.entries[r++].pos;
        if (p - source[p] > back)
            back = p - source[p];
    }
    if (ring_reserve(back + 1, count))
        apply_in_pass(facets, count, source);
    else
        apply_by_cycles(facets, count, source);
}

void viewer_sort_facets(Model* model) {
    int32_t count = model->count;
    if (count < 2)
        return;
    if (!scratch_reserve(count)) {
        exchange_sort(model->facets, count);
        return;
    }
    KeyScan scan;
    scan_keys(model->facets, count, &scan);
    if (scan.in_order)
        return;
    rank_records(count, &scan);
    int32_t groups = mark_groups(scan.ranked);
    if (groups > 0) {
        count_smaller_before(count, scan.ranked, groups);
        order_groups(scan.ranked);
    }
    apply_ranking(model->facets, count);
}
