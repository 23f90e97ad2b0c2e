// The depth sort's groups of equal keys, in the order that the exchange
// procedure leaves them: read the records with key v (V) and those with key
// < v (S) in array order; a deque starts with the first run of V, and each
// following S rotates it left by one (if it is not empty) and then appends
// the run of V after that S.
//
// So each member needs only the count of smaller keys before it in the
// array. The deque is kept as a cyclic list with a head index: an append
// inserts just before the head and a rotation moves the head, so a group
// comes down to a list of insertion indices, which are placed at the end in
// one pass.
#include <string.h>

#include "viewer/facet_sort_scratch.h"

enum { SMALL_GROUP = 64 };  // groups up to this size are placed by moving entries

static inline int is_member(int32_t r) {
    return (int)(sort_scratch.member_bits[r / 64] >> (r % 64)) & 1;
}

// Fills rank_of (-1 at NaN keys) and returns the largest distance between a
// record's position and its rank.
static int32_t index_ranks(int32_t count, int32_t ranked) {
    int32_t* rank_of = sort_scratch.rank_of;
    int32_t reach = 0;
    if (ranked < count)
        for (int32_t p = 0; p < count; p++)
            rank_of[p] = -1;
    for (int32_t r = 0; r < ranked; r++) {
        int32_t p = sort_ranked_pos(sort_scratch.ranking[r]);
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
        return bits_in(sort_scratch.rank_bits, lo, hi);
    int32_t n = bits_in(sort_scratch.rank_bits, lo, bl * BLOCK_BITS) +
                bits_in(sort_scratch.rank_bits, bh * BLOCK_BITS, hi);
    for (int32_t b = bl; b < bh; b++)
        n += sort_scratch.block_count[b];
    return n;
}

// Ranks passed below g, from a Fenwick tree of the blocks.
static int32_t passed_below(int32_t g) {
    int32_t n = 0;
    for (int32_t i = g / BLOCK_BITS; i > 0; i -= i & -i)
        n += sort_scratch.block_tree[i];
    return n + bits_in(sort_scratch.rank_bits, g / BLOCK_BITS * BLOCK_BITS, g);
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
    const int32_t* rank_of = sort_scratch.rank_of;
    uint64_t* bits = sort_scratch.rank_bits;
    int32_t blocks = ranked / BLOCK_BITS + 1;
    memset(bits, 0, ((size_t)ranked / 64 + 1) * sizeof(uint64_t));
    memset(sort_scratch.block_count, 0, (size_t)(blocks + 1) * sizeof(int32_t));
    memset(sort_scratch.block_tree, 0, (size_t)(blocks + 1) * sizeof(int32_t));
    for (int32_t p = 0; p < count; p++) {
        int32_t r = rank_of[p];
        if (r < 0)
            continue;
        if (is_member(r)) {
            int32_t g = sort_scratch.before[r];
            int32_t lo = p > reach ? p - reach : 0;
            if (g <= p - reach)
                sort_scratch.before[r] = g;
            else if (use_tree)
                sort_scratch.before[r] = passed_below(g);
            else
                sort_scratch.before[r] = lo + passed_in(lo, g);
        }
        bits[r / 64] |= 1ull << (r % 64);
        if (use_tree) {
            for (int32_t i = r / BLOCK_BITS + 1; i <= blocks; i += i & -i)
                sort_scratch.block_tree[i]++;
        } else {
            sort_scratch.block_count[r / BLOCK_BITS]++;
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
    uint64_t* bits = sort_scratch.rank_bits;  // here by position
    int32_t* block_count = sort_scratch.block_count;
    memset(bits, 0, ((size_t)count / 64 + 1) * sizeof(uint64_t));
    memset(block_count, 0, ((size_t)count / BLOCK_BITS + 1) * sizeof(int32_t));
    const uint64_t* ranking = sort_scratch.ranking;
    int64_t cost = 0, budget = 4 * (int64_t)count + 4096;
    int32_t high = -1, r = 0;
    for (int32_t k = 0; k < groups; k++) {
        int32_t g = sort_scratch.group_first[k];
        for (; r < g; r++) {
            int32_t p = sort_ranked_pos(ranking[r]);
            bits[p / 64] |= 1ull << (p % 64);
            block_count[p / BLOCK_BITS]++;
            high = p > high ? p : high;
        }
        for (int32_t m = g; m < g + sort_scratch.group_size[k]; m++) {
            int32_t p = sort_ranked_pos(ranking[m]);
            if (p > high) {
                sort_scratch.before[m] = g;
                continue;
            }
            cost += (high - p) / BLOCK_BITS + 2;
            if (cost > budget)
                return 0;
            sort_scratch.before[m] = g - passed_in(p, high + 1);
        }
    }
    return 1;
}

// Insertion index of each member into the cyclic list; returns the final head.
static int32_t group_insertions(int32_t first, int32_t size) {
    const int32_t* before = sort_scratch.before + first;
    int32_t* index = sort_scratch.group_index;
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
    const int32_t* index = sort_scratch.group_index;
    int32_t* list = sort_scratch.group_order;
    if (size <= SMALL_GROUP) {
        for (int32_t k = 0; k < size; k++) {
            memmove(list + index[k] + 1, list + index[k], (size_t)(k - index[k]) * sizeof(int32_t));
            list[index[k]] = k;
        }
        return;
    }
    int32_t* tree = sort_scratch.group_tree;  // 1-based, every slot free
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
    uint64_t* ranking = sort_scratch.ranking + first;
    uint64_t* held = sort_scratch.radix_buffer;
    for (int32_t k = 0; k < size; k++)
        held[k] = ranking[k];
    for (int32_t i = 0; i < size; i++)
        ranking[i] = held[sort_scratch.group_order[(head + i) % size]];
}

void sort_order_ties(int32_t count, int32_t ranked, int32_t groups) {
    if (!count_smaller_by_ranks(count, groups)) {
        int32_t members = 0;
        for (int32_t k = 0; k < groups; k++) {
            members += sort_scratch.group_size[k];
            int32_t g = sort_scratch.group_first[k];
            for (int32_t m = g; m < g + sort_scratch.group_size[k]; m++)
                sort_scratch.before[m] = g;
        }
        count_smaller_before(count, ranked, members);
    }
    for (int32_t g = 0; g < groups; g++)
        order_group(sort_scratch.group_first[g], sort_scratch.group_size[g]);
}
