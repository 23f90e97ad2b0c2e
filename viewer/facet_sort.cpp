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
// sorted by stable counting passes over 8-bit digits, low first, with the
// counts made while reading: branch-free (an insertion pass over nearly sorted
// codes mispredicts at every step back), and few enough buckets that the
// scattered writes stay in cache and in the TLB. Entries carry their position
// under the code, so equal codes stay in array order.
//
// facet_sort_ties.cpp then orders each group of equal keys by that deque,
// and facet_sort_move.cpp moves the records to their places.
//
// Scratch: module-wide buffers sized on the first sort of a model larger
// than any before, never freed; nothing is allocated per frame. About 84
// bytes a record: 8 for the keys, 16 for the codes and their other side, 12
// for the groups and ranks, and an arena of 48 that holds the settling
// buffers and later the ring (which so can hold every record).
// If the buffers cannot be had, the exchange procedure itself runs (the same
// result, slowly).
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "viewer/facet_sort_scratch.h"
#include "viewer/viewer.h"

SortScratch sort_scratch;

// What one pass over the records finds.
struct KeyScan {
    int32_t ranked;  // records with a non-NaN key
    double min;      // least and greatest finite key
    double max;
    int in_order;    // the non-NaN keys are already non-decreasing
};

// The linear map of keys to 32-bit codes: code = (key - low) * scale, clamped.
struct CodeRange {
    double low;
    double scale;
};

enum {
    INSERTION_LIMIT = 24,  // runs up to this long are insertion sorted
    DIGIT_BITS = 8,        // the codes are sorted by four digits of 8 bits (count_digits)
    DIGIT_VALUES = 1 << DIGIT_BITS,
    DIGITS = 4,
};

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
    void* blocks[] = {sort_scratch.keys, sort_scratch.ranking, sort_scratch.radix_buffer, sort_scratch.digit_count,
                      sort_scratch.group_first, sort_scratch.group_size, sort_scratch.before, sort_scratch.member_bits,
                      sort_scratch.rank_of, sort_scratch.rank_bits, sort_scratch.block_count, sort_scratch.block_tree, sort_scratch.arena};
    for (void* b : blocks)
        free(b);
    sort_scratch = SortScratch{};
}

// Carves the settling buffers out of the arena: 44 bytes a record of its 48.
static void arena_carve(size_t n) {
    sort_scratch.entries = (SortEntry*)sort_scratch.arena;
    sort_scratch.merge_buffer = sort_scratch.entries + n;
    sort_scratch.group_index = (int32_t*)(sort_scratch.merge_buffer + n);
    sort_scratch.group_order = sort_scratch.group_index + n;
    sort_scratch.group_tree = sort_scratch.group_order + n;  // n + 1 of them
    sort_scratch.ring = (Facet*)sort_scratch.arena;
}

// Makes the buffers hold count records; returns 0 if they cannot.
int sort_scratch_reserve(int32_t count) {
    if (count <= sort_scratch.capacity)
        return 1;
    scratch_release();
    size_t n = (size_t)count + 1;
    size_t words = n / 64 + 2;
    sort_scratch.keys = (double*)alloc_items(n, sizeof(double));
    sort_scratch.ranking = (uint64_t*)alloc_items(n, sizeof(uint64_t));
    sort_scratch.radix_buffer = (uint64_t*)alloc_items(n, sizeof(uint64_t));
    sort_scratch.digit_count = (int32_t*)alloc_items((size_t)DIGITS * DIGIT_VALUES, sizeof(int32_t));
    sort_scratch.group_first = (int32_t*)alloc_items(n / 2 + 1, sizeof(int32_t));
    sort_scratch.group_size = (int32_t*)alloc_items(n / 2 + 1, sizeof(int32_t));
    sort_scratch.before = (int32_t*)alloc_items(n, sizeof(int32_t));
    sort_scratch.member_bits = (uint64_t*)alloc_items(words, sizeof(uint64_t));
    sort_scratch.rank_of = (int32_t*)alloc_items(n, sizeof(int32_t));
    sort_scratch.rank_bits = (uint64_t*)alloc_items(words, sizeof(uint64_t));
    sort_scratch.block_count = (int32_t*)alloc_items(words, sizeof(int32_t));
    sort_scratch.block_tree = (int32_t*)alloc_items(words, sizeof(int32_t));
    sort_scratch.arena = (char*)alloc_items(n + 1, sizeof(Facet));
    if (!sort_scratch.keys || !sort_scratch.ranking || !sort_scratch.radix_buffer || !sort_scratch.digit_count ||
        !sort_scratch.group_first || !sort_scratch.group_size || !sort_scratch.before || !sort_scratch.member_bits ||
        !sort_scratch.rank_of || !sort_scratch.rank_bits || !sort_scratch.block_count || !sort_scratch.block_tree || !sort_scratch.arena) {
        scratch_release();
        return 0;
    }
    arena_carve(n);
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

// Counts the code's value of each digit, written out: the compiler keeps a
// loop over four digits.
static inline void count_digits(int32_t* counts, uint32_t code) {
    counts[code & 0xFF]++;
    counts[DIGIT_VALUES + (code >> 8 & 0xFF)]++;
    counts[2 * DIGIT_VALUES + (code >> 16 & 0xFF)]++;
    counts[3 * DIGIT_VALUES + (code >> 24)]++;
}

// One pass over the records: their keys, the codes of the non-NaN ones in
// array order, the bucket counts, the finite range and whether the keys are
// in order already.
static void read_keys(const Facet* facets, int32_t count, const CodeRange* range, KeyScan* scan) {
    int32_t* counts = sort_scratch.digit_count;
    memset(counts, 0, (size_t)DIGITS * DIGIT_VALUES * sizeof(int32_t));
    // Locals, not *scan: the stores to the buffers could alias its fields.
    double* keys = sort_scratch.keys;
    uint64_t* out = sort_scratch.ranking;
    double last = -INFINITY, min = INFINITY, max = -INFINITY;
    int in_order = 1;
    for (int32_t p = 0; p < count; p++) {
        double k = facet_key(&facets[p]);
        keys[p] = k;
        if (isnan(k))
            continue;
        uint32_t code = key_code(k, range);
        *out++ = (uint64_t)code << 32 | (uint32_t)p;
        count_digits(counts, code);
        in_order &= !(k < last);
        last = k;
        if (isinf(k))
            continue;
        min = k < min ? k : min;
        max = k > max ? k : max;
    }
    *scan = KeyScan{(int32_t)(out - sort_scratch.ranking), min, max, in_order};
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

// Codes and bucket counts again, from the keys, over their own range.
static void recode(int32_t count, const KeyScan* scan, CodeRange* range) {
    range->low = scan->min;
    range->scale = scan->max > scan->min ? 4294967295.0 / (scan->max - scan->min) : 0.0;
    int32_t* counts = sort_scratch.digit_count;
    memset(counts, 0, (size_t)DIGITS * DIGIT_VALUES * sizeof(int32_t));
    uint64_t* out = sort_scratch.ranking;
    for (int32_t p = 0; p < count; p++) {
        double k = sort_scratch.keys[p];
        if (isnan(k))
            continue;
        uint32_t code = key_code(k, range);
        *out++ = (uint64_t)code << 32 | (uint32_t)p;
        count_digits(counts, code);
    }
}

// Sorts the entries by code, positions in array order among equal codes:
// four stable counting passes, low digit first, each skipped when all codes
// share its digit. Branch-free, unlike an insertion pass over the near-sorted
// codes, whose exits mispredict.
static void sort_codes(int32_t ranked) {
    for (int d = 0; d < DIGITS; d++) {
        int32_t* start = sort_scratch.digit_count + (intptr_t)d * DIGIT_VALUES;
        int32_t sum = 0;
        int one_value = 0;
        for (int32_t v = 0; v < DIGIT_VALUES; v++) {
            int32_t n = start[v];
            one_value |= n == ranked;
            start[v] = sum;
            sum += n;
        }
        if (one_value)
            continue;
        int shift = 32 + d * DIGIT_BITS;
        const uint64_t* from = sort_scratch.ranking;
        uint64_t* to = sort_scratch.radix_buffer;
        for (int32_t i = 0; i < ranked; i++) {
            uint64_t x = from[i];
            to[start[(x >> shift) & (DIGIT_VALUES - 1)]++] = x;
        }
        sort_scratch.radix_buffer = sort_scratch.ranking;
        sort_scratch.ranking = to;
    }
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
    SortEntry* to = sort_scratch.merge_buffer;
    for (int32_t width = INSERTION_LIMIT; width < len; width = (width > len / 2) ? len : width * 2) {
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

// Sorts one run of equal codes by the exact keys (stably) and notes its groups
// of equal keys. Returns the new number of groups.
static int32_t settle_run(int32_t first, int32_t len, int32_t groups) {
    uint64_t* ranking = sort_scratch.ranking + first;
    SortEntry* e = sort_scratch.entries;
    for (int32_t i = 0; i < len; i++) {
        e[i].pos = sort_ranked_pos(ranking[i]);
        e[i].key = sort_scratch.keys[e[i].pos];
    }
    sort_range(e, len);
    for (int32_t i = 0; i < len; i++)
        ranking[i] = (ranking[i] & 0xFFFFFFFF00000000ull) | (uint32_t)e[i].pos;
    for (int32_t g = 0; g < len;) {
        int32_t end = g + 1;
        while (end < len && e[end].key == e[g].key)
            end++;
        if (end - g > 1) {
            sort_scratch.group_first[groups] = first + g;
            sort_scratch.group_size[groups] = end - g;
            groups++;
            for (int32_t r = first + g; r < first + end; r++) {
                sort_scratch.before[r] = first + g;
                sort_scratch.member_bits[r / 64] |= 1ull << (r % 64);
            }
        }
        g = end;
    }
    return groups;
}

// Puts every run of equal codes in exact key order; returns the number of
// groups of two or more equal keys.
static int32_t settle_equal_codes(int32_t ranked) {
    const uint64_t* ranking = sort_scratch.ranking;
    memset(sort_scratch.member_bits, 0, ((size_t)ranked / 64 + 1) * sizeof(uint64_t));
    int32_t groups = 0;
    for (int32_t r = 1; r < ranked; r++) {
        if ((ranking[r] ^ ranking[r - 1]) >> 32)
            continue;  // the common case: a code of its own
        int32_t first = r - 1;
        while (r + 1 < ranked && !((ranking[r + 1] ^ ranking[first]) >> 32))
            r++;
        groups = settle_run(first, r + 1 - first, groups);
    }
    return groups;
}

// Codes over a range guessed from the last sort, or over the keys' own range
// when the guess did not serve. Returns 0 when the keys are in order already.
static int rank_by_code(const Facet* facets, int32_t count, KeyScan* scan) {
    CodeRange range;
    guess_range(&range);
    read_keys(facets, count, &range, scan);
    sort_scratch.has_range = scan->max >= scan->min;
    sort_scratch.last_min = scan->min;
    sort_scratch.last_max = scan->max;
    if (scan->in_order)
        return 0;
    if (!range_served(&range, scan))
        recode(count, scan, &range);
    sort_codes(scan->ranked);
    return 1;
}

// The sort; with max_facing, the records are given their facing values as
// they move. Returns 0 when no record was moved (and so none given one).
static int sort_facets(Model* model, float* max_facing) {
    int32_t count = model->count;
    if (count < 2)
        return 0;
    if (!sort_scratch_reserve(count)) {
        exchange_sort(model->facets, count);
        return 0;
    }
    KeyScan scan;
    if (!rank_by_code(model->facets, count, &scan))
        return 0;
    int32_t groups = settle_equal_codes(scan.ranked);
    if (groups > 0)
        sort_order_ties(count, scan.ranked, groups);
    sort_move_records(model->facets, count, max_facing);
    return 1;
}

void viewer_sort_facets(Model* model) {
    sort_facets(model, NULL);
}

void viewer_sort_and_update_facing(Model* model, float* max_facing) {
    if (!sort_facets(model, max_facing))
        viewer_update_facing(model, max_facing);
}
