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
// The deque is kept as a cyclic list with a head index: an append inserts just
// before the head and a rotation moves the head, so a group comes down to a
// list of insertion indices, which are placed at the end in one pass.
//
// Records then move in one pass up the array, with a ring holding those
// already overwritten whose new place is further on; the ring is as long as
// the farthest move back, which stays short once a spin runs.
// The frame's sort gives each record its facing value in that pass, as it is
// written, which saves the recompute its own pass over the records.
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

#include "viewer/facing.h"
#include "viewer/viewer.h"

// Records of equal code, sorted exactly: the key and where the record stands.
struct SortEntry {
    double key;
    int32_t pos;
    int32_t unused;
};

struct SortScratch {
    int32_t capacity;         // records the buffers hold
    double* keys;             // key of the record at each position
    uint64_t* ranking;        // code << 32 | position of each non-NaN record, in key order
    uint64_t* radix_buffer;   // the other side of the radix passes
    int32_t* digit_count;     // records per value of each digit of the code, digit by digit
    int32_t* group_first;     // first rank of each group of equal keys (two or more)
    int32_t* group_size;
    int32_t* before;          // per rank in a group: its group's first rank, then the
                              // count of smaller keys before it in the array
    uint64_t* member_bits;    // ranks that are in a group
    int32_t* rank_of;         // rank of the record at each position, then its source
    uint64_t* rank_bits;      // ranks already passed in the counting pass
    int32_t* block_count;     // ranks passed per block of BLOCK_BITS
    int32_t* block_tree;      // the same as a Fenwick tree, when bands are long
    char* arena;              // capacity + 1 records: the settling buffers below, then the ring
    SortEntry* entries;       // one run of equal codes being sorted exactly
    SortEntry* merge_buffer;  // merge sort of a long run
    int32_t* group_index;     // insertion index of each member of a group
    int32_t* group_order;     // the group's cyclic list, as member numbers
    int32_t* group_tree;      // free slots of that list (Fenwick), then member positions
    Facet* ring;              // records already overwritten while the ranking is applied
    int has_range;            // the last sort's finite key range, for this one's codes
    double last_min;
    double last_max;
};

static SortScratch scratch;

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
    SMALL_GROUP = 64,      // groups up to this size are placed by moving entries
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
    void* blocks[] = {scratch.keys, scratch.ranking, scratch.radix_buffer, scratch.digit_count,
                      scratch.group_first, scratch.group_size, scratch.before, scratch.member_bits,
                      scratch.rank_of, scratch.rank_bits, scratch.block_count, scratch.block_tree, scratch.arena};
    for (void* b : blocks)
        free(b);
    scratch = SortScratch{};
}

// Carves the settling buffers out of the arena: 44 bytes a record of its 48.
static void arena_carve(size_t n) {
    scratch.entries = (SortEntry*)scratch.arena;
    scratch.merge_buffer = scratch.entries + n;
    scratch.group_index = (int32_t*)(scratch.merge_buffer + n);
    scratch.group_order = scratch.group_index + n;
    scratch.group_tree = scratch.group_order + n;  // n + 1 of them
    scratch.ring = (Facet*)scratch.arena;
}

// Makes the buffers hold count records; returns 0 if they cannot.
static int scratch_reserve(int32_t count) {
    if (count <= scratch.capacity)
        return 1;
    scratch_release();
    size_t n = (size_t)count + 1;
    size_t words = n / 64 + 2;
    scratch.keys = (double*)alloc_items(n, sizeof(double));
    scratch.ranking = (uint64_t*)alloc_items(n, sizeof(uint64_t));
    scratch.radix_buffer = (uint64_t*)alloc_items(n, sizeof(uint64_t));
    scratch.digit_count = (int32_t*)alloc_items((size_t)DIGITS * DIGIT_VALUES, sizeof(int32_t));
    scratch.group_first = (int32_t*)alloc_items(n / 2 + 1, sizeof(int32_t));
    scratch.group_size = (int32_t*)alloc_items(n / 2 + 1, sizeof(int32_t));
    scratch.before = (int32_t*)alloc_items(n, sizeof(int32_t));
    scratch.member_bits = (uint64_t*)alloc_items(words, sizeof(uint64_t));
    scratch.rank_of = (int32_t*)alloc_items(n, sizeof(int32_t));
    scratch.rank_bits = (uint64_t*)alloc_items(words, sizeof(uint64_t));
    scratch.block_count = (int32_t*)alloc_items(words, sizeof(int32_t));
    scratch.block_tree = (int32_t*)alloc_items(words, sizeof(int32_t));
    scratch.arena = (char*)alloc_items(n + 1, sizeof(Facet));
    if (!scratch.keys || !scratch.ranking || !scratch.radix_buffer || !scratch.digit_count ||
        !scratch.group_first || !scratch.group_size || !scratch.before || !scratch.member_bits ||
        !scratch.rank_of || !scratch.rank_bits || !scratch.block_count || !scratch.block_tree || !scratch.arena) {
        scratch_release();
        return 0;
    }
    arena_carve(n);
    scratch.capacity = count;
    return 1;
}

// The codes' range: the last sort's keys with a margin, or (without one) the
// whole float range. Any range is correct, since codes only group keys.
static void guess_range(CodeRange* range) {
    double low = -1e39, high = 1e39;
    if (scratch.has_range) {
        double margin = (scratch.last_max - scratch.last_min) / 16;
        low = scratch.last_min - margin;
        high = scratch.last_max + margin;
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
    int32_t* counts = scratch.digit_count;
    memset(counts, 0, (size_t)DIGITS * DIGIT_VALUES * sizeof(int32_t));
    // Locals, not *scan: the stores to the buffers could alias its fields.
    double* keys = scratch.keys;
    uint64_t* out = scratch.ranking;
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
    *scan = KeyScan{(int32_t)(out - scratch.ranking), min, max, in_order};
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
    int32_t* counts = scratch.digit_count;
    memset(counts, 0, (size_t)DIGITS * DIGIT_VALUES * sizeof(int32_t));
    uint64_t* out = scratch.ranking;
    for (int32_t p = 0; p < count; p++) {
        double k = scratch.keys[p];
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
        int32_t* start = scratch.digit_count + d * DIGIT_VALUES;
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
        const uint64_t* from = scratch.ranking;
        uint64_t* to = scratch.radix_buffer;
        for (int32_t i = 0; i < ranked; i++) {
            uint64_t x = from[i];
            to[start[(x >> shift) & (DIGIT_VALUES - 1)]++] = x;
        }
        scratch.radix_buffer = scratch.ranking;
        scratch.ranking = to;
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

static inline int32_t ranked_pos(uint64_t r) {
    return (int32_t)(uint32_t)r;
}

// Sorts one run of equal codes by the exact keys (stably) and notes its groups
// of equal keys. Returns the new number of groups.
static int32_t settle_run(int32_t first, int32_t len, int32_t groups) {
    uint64_t* ranking = scratch.ranking + first;
    SortEntry* e = scratch.entries;
    for (int32_t i = 0; i < len; i++) {
        e[i].pos = ranked_pos(ranking[i]);
        e[i].key = scratch.keys[e[i].pos];
    }
    sort_range(e, len);
    for (int32_t i = 0; i < len; i++)
        ranking[i] = (ranking[i] & 0xFFFFFFFF00000000ull) | (uint32_t)e[i].pos;
    for (int32_t g = 0; g < len;) {
        int32_t end = g + 1;
        while (end < len && e[end].key == e[g].key)
            end++;
        if (end - g > 1) {
            scratch.group_first[groups] = first + g;
            scratch.group_size[groups] = end - g;
            groups++;
            for (int32_t r = first + g; r < first + end; r++) {
                scratch.before[r] = first + g;
                scratch.member_bits[r / 64] |= 1ull << (r % 64);
            }
        }
        g = end;
    }
    return groups;
}

// Puts every run of equal codes in exact key order; returns the number of
// groups of two or more equal keys.
static int32_t settle_equal_codes(int32_t ranked) {
    const uint64_t* ranking = scratch.ranking;
    memset(scratch.member_bits, 0, ((size_t)ranked / 64 + 1) * sizeof(uint64_t));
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

static inline int is_member(int32_t r) {
    return (int)(scratch.member_bits[r / 64] >> (r % 64)) & 1;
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
        int32_t p = ranked_pos(scratch.ranking[r]);
        rank_of[p] = r;
        int32_t d = p > r ? p - r : r - p;
        if (d > reach)
            reach = d;
    }
    return reach;
}

static inline int32_t popcount64(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (int32_t)((x * 0x0101010101010101ull) >> 56);
}

// Set bits in [lo, hi) of a bit array, word by word.
static int32_t bits_in(const uint64_t* bits, int32_t lo, int32_t hi) {
    if (lo >= hi)
        return 0;
    int32_t wl = lo / 64, wh = hi / 64;
    uint64_t first = ~0ull << (lo % 64);
    uint64_t last = (1ull << (hi % 64)) - 1;
    if (wl == wh)
        return popcount64(bits[wl] & first & last);
    int32_t n = popcount64(bits[wl] & first);
    for (int32_t w = wl + 1; w < wh; w++)
        n += popcount64(bits[w]);
    return hi % 64 ? n + popcount64(bits[wh] & last) : n;
}

enum { BLOCK_BITS = 512 };  // ranks per counted block

// Marks in [lo, hi): whole blocks from their counts, the ends from the bits.
static int32_t passed_in(int32_t lo, int32_t hi) {
    int32_t bl = (lo + BLOCK_BITS - 1) / BLOCK_BITS, bh = hi / BLOCK_BITS;
    if (bl >= bh)
        return bits_in(scratch.rank_bits, lo, hi);
    int32_t n = bits_in(scratch.rank_bits, lo, bl * BLOCK_BITS) +
                bits_in(scratch.rank_bits, bh * BLOCK_BITS, hi);
    for (int32_t b = bl; b < bh; b++)
        n += scratch.block_count[b];
    return n;
}

// Ranks passed below g, from a Fenwick tree of the blocks.
static int32_t passed_below(int32_t g) {
    int32_t n = 0;
    for (int32_t i = g / BLOCK_BITS; i > 0; i -= i & -i)
        n += scratch.block_tree[i];
    return n + bits_in(scratch.rank_bits, g / BLOCK_BITS * BLOCK_BITS, g);
}

// The count of smaller keys before each member: one pass over the positions,
// marking the rank of each record passed. At position p every rank below
// p - reach has been passed and none from p + reach on, so a member of group
// g counts g when g <= p - reach, else p - reach plus the ranks passed in
// [p - reach, g): counted in the band when it is short, with a Fenwick tree
// of the blocks when many members meet long bands.
static void count_smaller_before(int32_t count, int32_t ranked, int32_t members) {
    int32_t reach = index_ranks(count, ranked);
    int use_tree = (int64_t)members * (reach / (BLOCK_BITS / 2) + 16) > 16 * (int64_t)count;
    const int32_t* rank_of = scratch.rank_of;
    uint64_t* bits = scratch.rank_bits;
    int32_t blocks = ranked / BLOCK_BITS + 1;
    memset(bits, 0, ((size_t)ranked / 64 + 1) * sizeof(uint64_t));
    memset(scratch.block_count, 0, (size_t)(blocks + 1) * sizeof(int32_t));
    memset(scratch.block_tree, 0, (size_t)(blocks + 1) * sizeof(int32_t));
    for (int32_t p = 0; p < count; p++) {
        int32_t r = rank_of[p];
        if (r < 0)
            continue;
        if (is_member(r)) {
            int32_t g = scratch.before[r];
            int32_t lo = p > reach ? p - reach : 0;
            if (g <= p - reach)
                scratch.before[r] = g;
            else if (use_tree)
                scratch.before[r] = passed_below(g);
            else
                scratch.before[r] = lo + passed_in(lo, g);
        }
        bits[r / 64] |= 1ull << (r % 64);
        if (use_tree) {
            for (int32_t i = r / BLOCK_BITS + 1; i <= blocks; i += i & -i)
                scratch.block_tree[i]++;
        } else {
            scratch.block_count[r / BLOCK_BITS]++;
        }
    }
}

// The count of smaller keys before each member, from a pass up the ranks
// that stops at the last group. Each rank passed is marked at its position,
// so when the pass reaches a group's first rank g, the smaller keys before a
// member at p are g less the marks at p and beyond, which lie no further than
// the highest position marked: a short span when records moved a short way.
// Returns 0 when the spans come to more than a few passes over the records
// (many members far from their places); the counts are then incomplete.
static int count_smaller_by_ranks(int32_t count, int32_t groups) {
    uint64_t* bits = scratch.rank_bits;  // here by position
    int32_t* block_count = scratch.block_count;
    memset(bits, 0, ((size_t)count / 64 + 1) * sizeof(uint64_t));
    memset(block_count, 0, ((size_t)count / BLOCK_BITS + 1) * sizeof(int32_t));
    const uint64_t* ranking = scratch.ranking;
    int64_t cost = 0, budget = 4 * (int64_t)count + 4096;
    int32_t high = -1, r = 0;
    for (int32_t k = 0; k < groups; k++) {
        int32_t g = scratch.group_first[k];
        for (; r < g; r++) {
            int32_t p = ranked_pos(ranking[r]);
            bits[p / 64] |= 1ull << (p % 64);
            block_count[p / BLOCK_BITS]++;
            high = p > high ? p : high;
        }
        for (int32_t m = g; m < g + scratch.group_size[k]; m++) {
            int32_t p = ranked_pos(ranking[m]);
            if (p > high) {
                scratch.before[m] = g;
                continue;
            }
            cost += (high - p) / BLOCK_BITS + 2;
            if (cost > budget)
                return 0;
            scratch.before[m] = g - passed_in(p, high + 1);
        }
    }
    return 1;
}

// Insertion index of each member into the cyclic list; returns the final head.
static int32_t group_insertions(int32_t first, int32_t size) {
    const int32_t* before = scratch.before + first;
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
    uint64_t* ranking = scratch.ranking + first;
    uint64_t* held = scratch.radix_buffer;
    for (int32_t k = 0; k < size; k++)
        held[k] = ranking[k];
    for (int32_t i = 0; i < size; i++)
        ranking[i] = held[scratch.group_order[(head + i) % size]];
}

// a when mask is all ones, b when it is 0: a branch here would be a coin toss.
static inline const Facet* pick(int32_t mask, const Facet* a, const Facet* b) {
    uintptr_t m = (uintptr_t)(intptr_t)mask;
    return (const Facet*)(((uintptr_t)a & m) | ((uintptr_t)b & ~m));
}

// Moves the records in one pass up the array. Each is saved in the ring just
// before its place is written, so a source behind the pass (at most length - 1
// back) is read from the ring, one ahead from the array. Branch-free: the
// sources' directions follow no pattern. The shortest ring keeps it in cache.
// With max_facing, each record's facing value is made as it is written, in
// the order and by the rule of viewer_update_facing.
static void apply_in_pass(Facet* facets, int32_t count, const int32_t* source, int32_t length, float* max_facing) {
    Facet* ring = scratch.ring;
    float max = 0.0f;
    for (int32_t p = 0, slot = 0; p < count; p++, slot = slot + 1 == length ? 0 : slot + 1) {
        if (p + 16 < count) {
            const char* ahead = (const char*)&facets[source[p + 16]];
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(Facet) - 1);
        }
        int32_t s = source[p];
        ring[slot] = facets[p];
        int32_t behind = -(int32_t)(s < p);  // all ones when the source is behind
        int32_t back = slot - (p - s);
        back += back < 0 ? length : 0;
        facets[p] = *pick(behind, &ring[back & behind], &facets[s]);
        if (max_facing) {
            float facing = facet_facing(&facets[p]);
            facets[p].normal[2] = facing;
            max = facing_maximum(max, facing, p == 0);
        }
    }
    if (max_facing)
        *max_facing = max;
}

// Moves each record to its place: the ranking fills the non-NaN positions in
// order. The ring holds the whole model if need be; after a sort the frame
// before, records move a short way and the ring used is short.
static void apply_ranking(Facet* facets, int32_t count, float* max_facing) {
    int32_t* source = scratch.rank_of;
    int32_t r = 0, back = 0;
    for (int32_t p = 0; p < count; p++) {
        int32_t s = isnan(scratch.keys[p]) ? p : ranked_pos(scratch.ranking[r++]);
        source[p] = s;
        back = p - s > back ? p - s : back;
    }
    apply_in_pass(facets, count, source, back + 1, max_facing);
}

// Codes over a range guessed from the last sort, or over the keys' own range
// when the guess did not serve. Returns 0 when the keys are in order already.
static int rank_by_code(const Facet* facets, int32_t count, KeyScan* scan) {
    CodeRange range;
    guess_range(&range);
    read_keys(facets, count, &range, scan);
    scratch.has_range = scan->max >= scan->min;
    scratch.last_min = scan->min;
    scratch.last_max = scan->max;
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
    if (!scratch_reserve(count)) {
        exchange_sort(model->facets, count);
        return 0;
    }
    KeyScan scan;
    if (!rank_by_code(model->facets, count, &scan))
        return 0;
    int32_t groups = settle_equal_codes(scan.ranked);
    if (groups > 0) {
        if (!count_smaller_by_ranks(count, groups)) {
            int32_t members = 0;
            for (int32_t k = 0; k < groups; k++) {
                members += scratch.group_size[k];
                int32_t g = scratch.group_first[k];
                for (int32_t m = g; m < g + scratch.group_size[k]; m++)
                    scratch.before[m] = g;
            }
            count_smaller_before(count, scan.ranked, members);
        }
        for (int32_t g = 0; g < groups; g++)
            order_group(scratch.group_first[g], scratch.group_size[g]);
    }
    apply_ranking(model->facets, count, max_facing);
    return 1;
}

void viewer_sort_facets(Model* model) {
    sort_facets(model, NULL);
}

void viewer_sort_and_update_facing(Model* model, float* max_facing) {
    if (!sort_facets(model, max_facing))
        viewer_update_facing(model, max_facing);
}
