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
// one pass. The counting is one pass up the ranks; the groups are then
// independent, and the workers order them side by side.
//
// Buffers, all per rank or position and free by now: the counts and then the
// insertion indices in the ranking's first half, a group's list in its
// second half (the record at each position's rank before that, when counting
// over the whole array), the free slots beside the positions.
#include <string.h>

#include "viewer/sort/scratch.h"

enum { SMALL_GROUP = 64 };  // groups up to this size are placed by moving entries

static int32_t* smaller_before() {
    return (int32_t*)sort_scratch.ranking;
}

static int32_t* ranking_side() {
    return sort_ranking_side();
}

// The next group from rank *first on, found by its start bit: sets *first
// and *size, or returns 0 when there is none.
static int next_group(int32_t ranked, int32_t* first, int32_t* size) {
    const uint32_t* starts = sort_scratch.start_bits;
    int32_t words = ranked / 32 + (ranked % 32 != 0);
    int32_t w = *first / 32;
    if (w >= words)
        return 0;
    uint32_t word = starts[w] & (~0u << (*first % 32));
    while (!word) {
        if (++w >= words)
            return 0;
        word = starts[w];
    }
    int32_t g = w * 32 + __builtin_ctz(word);
    if (g >= ranked)
        return 0;
    int32_t end = g + 1;
    while (end < ranked && sort_bit(sort_scratch.member_bits, end) && !sort_bit(starts, end))
        end++;
    *first = g;
    *size = end - g;
    return 1;
}

// Fills the rank of the record at each position (-1 at NaN keys) and returns
// the largest distance between a record's position and its rank.
static int32_t index_ranks(int32_t count, int32_t ranked, int32_t* rank_of) {
    const int32_t* positions = sort_positions();
    int32_t reach = 0;
    if (ranked < count)
        for (int32_t p = 0; p < count; p++)
            rank_of[p] = -1;
    for (int32_t r = 0; r < ranked; r++) {
        int32_t p = positions[r];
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

// Marks in [lo, hi): whole blocks from their counts, the ends from the bits.
static int32_t marks_in(const uint64_t* bits, const int32_t* block_count, int32_t lo, int32_t hi) {
    int32_t bl = (lo + BLOCK_BITS - 1) / BLOCK_BITS, bh = hi / BLOCK_BITS;
    if (bl >= bh)
        return bits_in(bits, lo, hi);
    int32_t n = bits_in(bits, lo, bl * BLOCK_BITS) + bits_in(bits, bh * BLOCK_BITS, hi);
    for (int32_t b = bl; b < bh; b++)
        n += block_count[b];
    return n;
}

static int32_t passed_in(int32_t lo, int32_t hi) {
    return marks_in(sort_scratch.mark_bits[0], sort_scratch.block_count[0], lo, hi);
}

// Ranks passed below g, from a Fenwick tree of the blocks.
static int32_t passed_below(int32_t g) {
    int32_t n = 0;
    for (int32_t i = g / BLOCK_BITS; i > 0; i -= i & -i)
        n += sort_scratch.block_tree[i];
    return n + bits_in(sort_scratch.mark_bits[0], g / BLOCK_BITS * BLOCK_BITS, g);
}

// The count of smaller keys before each member: one pass over the positions,
// marking the rank of each record passed. At position p every rank below
// p - reach has been passed and none from p + reach on, so a member of group
// g counts g when g <= p - reach, else p - reach plus the ranks passed in
// [p - reach, g): counted in the band when it is short, with a Fenwick tree
// of the blocks when many members meet long bands.
static void count_smaller_before(int32_t count, int32_t ranked) {
    int32_t* before = smaller_before();
    int32_t members = 0;
    for (int32_t g = 0, size; next_group(ranked, &g, &size); g += size) {
        members += size;
        for (int32_t m = g; m < g + size; m++)
            before[m] = g;
    }
    int32_t* rank_of = ranking_side();
    int32_t reach = index_ranks(count, ranked, rank_of);
    int use_tree = (int64_t)members * (reach / (BLOCK_BITS / 2) + 16) > 16 * (int64_t)count;
    uint64_t* bits = sort_scratch.mark_bits[0];
    int32_t blocks = ranked / BLOCK_BITS + 1;
    memset(bits, 0, ((size_t)ranked / 64 + 1) * sizeof(uint64_t));
    memset(sort_scratch.block_count[0], 0, (size_t)(blocks + 1) * sizeof(int32_t));
    memset(sort_scratch.block_tree, 0, (size_t)(blocks + 1) * sizeof(int32_t));
    for (int32_t p = 0; p < count; p++) {
        int32_t r = rank_of[p];
        if (r < 0)
            continue;
        if (sort_bit(sort_scratch.member_bits, r)) {
            int32_t g = before[r];
            int32_t lo = p > reach ? p - reach : 0;
            if (g <= p - reach)
                before[r] = g;
            else if (use_tree)
                before[r] = passed_below(g);
            else
                before[r] = lo + passed_in(lo, g);
        }
        bits[r / 64] |= 1ull << (r % 64);
        if (use_tree) {
            for (int32_t i = r / BLOCK_BITS + 1; i <= blocks; i += i & -i)
                sort_scratch.block_tree[i]++;
        } else {
            sort_scratch.block_count[0][r / BLOCK_BITS]++;
        }
    }
}

// The count of smaller keys before each member, from passes up the ranks
// that the workers take side by side, each over parts of its own. A part
// marks each rank it passes at its position, so when it reaches a group's
// first rank g, the smaller keys of its own before a member at p are its
// ranks below g less its marks at p and beyond, which lie no further than
// the highest position it marked: a short span when records moved a short
// way. Then each member adds, for every part before, that part's marks below
// p: all of them when p lies beyond its highest, else from its counts before
// each block. A part gives up when its spans come to more than a few passes
// over its ranks (many members far from their places), and the counts are
// then incomplete.
struct TiePart {
    int32_t begin;  // its ranks
    int32_t end;
    int32_t high;  // its highest position
};

struct TieJob {
    int32_t count;
    int32_t ranked;
    int parts;  // one a worker, up to TIE_PARTS
    int over;
    TiePart parts_of[TIE_PARTS];
};

static TieJob tie_job;

// One part's pass: its own smaller keys before each member of its groups,
// and its marks, then its marks before each block.
static void count_in_part(int k) {
    TiePart* part = &tie_job.parts_of[k];
    PoolRange ranks = pool_split(tie_job.ranked, k, tie_job.parts);
    uint64_t* bits = sort_scratch.mark_bits[k];
    int32_t* block_count = sort_scratch.block_count[k];
    int32_t blocks = tie_job.count / BLOCK_BITS + 1;
    memset(bits, 0, ((size_t)tie_job.count / 64 + 1) * sizeof(uint64_t));
    memset(block_count, 0, (size_t)blocks * sizeof(int32_t));
    const int32_t* positions = sort_positions();
    int32_t* before = smaller_before();
    int64_t cost = 0, budget = 4 * (int64_t)(ranks.end - ranks.begin) + 4096;
    int32_t high = -1, r = ranks.begin;
    auto mark_up_to = [&](int32_t g) {
        for (; r < g; r++) {
            int32_t p = positions[r];
            bits[p / 64] |= 1ull << (p % 64);
            block_count[p / BLOCK_BITS]++;
            high = p > high ? p : high;
        }
    };
    for (int32_t g = ranks.begin, size; next_group(tie_job.ranked, &g, &size) && g < ranks.end; g += size) {
        mark_up_to(g);
        int32_t own = g - ranks.begin;
        for (int32_t m = g; m < g + size; m++) {
            int32_t p = positions[m];
            if (p > high) {
                before[m] = own;
                continue;
            }
            cost += (high - p) / BLOCK_BITS + 2;
            if (cost > budget) {
                __atomic_store_n(&tie_job.over, 1, __ATOMIC_RELAXED);
                return;
            }
            before[m] = own - marks_in(bits, block_count, p, high + 1);
        }
    }
    mark_up_to(ranks.end);
    part->begin = ranks.begin;
    part->end = ranks.end;
    part->high = high;
    int32_t sum = 0;
    for (int32_t b = 0; b < blocks; b++) {
        int32_t n = block_count[b];
        block_count[b] = sum;
        sum += n;
    }
}

// The marks of part k below position p.
static int32_t part_marks_below(int k, int32_t p) {
    const TiePart* part = &tie_job.parts_of[k];
    if (p > part->high)
        return part->end - part->begin;
    int32_t b = p / BLOCK_BITS;
    return sort_scratch.block_count[k][b] + bits_in(sort_scratch.mark_bits[k], b * BLOCK_BITS, p);
}

// Adds to each member of part k's groups the smaller keys of the parts before.
static void add_parts_before(int k) {
    PoolRange ranks = pool_split(tie_job.ranked, k, tie_job.parts);
    const int32_t* positions = sort_positions();
    int32_t* before = smaller_before();
    for (int32_t g = ranks.begin, size; next_group(tie_job.ranked, &g, &size) && g < ranks.end; g += size) {
        for (int32_t m = g; m < g + size; m++) {
            int32_t n = 0;
            for (int j = 0; j < k; j++)
                n += part_marks_below(j, positions[m]);
            before[m] += n;
        }
    }
}

static void count_parts(void* unused, int worker, int workers) {
    (void)unused;
    for (int k = worker; k < tie_job.parts; k += workers)
        count_in_part(k);
    pool_barrier();
    if (__atomic_load_n(&tie_job.over, __ATOMIC_RELAXED))
        return;
    for (int k = worker; k < tie_job.parts; k += workers)
        add_parts_before(k);
}

// Returns 0 when the counts are incomplete.
static int count_smaller_by_ranks(int32_t count, int32_t ranked) {
    tie_job.count = count;
    tie_job.ranked = ranked;
    tie_job.parts = sort_team < TIE_PARTS ? sort_team : TIE_PARTS;
    tie_job.over = 0;
    pool_run_team(count_parts, NULL, sort_team);
    return !__atomic_load_n(&tie_job.over, __ATOMIC_RELAXED);
}

// Turns the group's counts into insertion indices into the cyclic list, in
// place; returns the final head.
static int32_t group_insertions(int32_t first, int32_t size) {
    int32_t* index = smaller_before() + first;
    int32_t head = 0;
    int32_t prev = index[0];
    for (int32_t k = 0; k < size; k++) {
        int32_t before = index[k];
        if (k > 0)
            head = (int32_t)(((int64_t)head + (before - prev)) % k);
        index[k] = head;
        head = head + 1 == k + 1 ? 0 : head + 1;
        prev = before;
    }
    // The smaller keys after the last member still rotate the deque.
    return (int32_t)(((int64_t)head + (first - prev)) % size);
}

// Places the members at their insertion indices: directly for a small group,
// for a large one backwards, each member taking the index-th free slot.
static void group_place(const int32_t* index, int32_t* list, int32_t* tree, int32_t size) {
    if (size <= SMALL_GROUP) {
        for (int32_t k = 0; k < size; k++) {
            memmove(list + index[k] + 1, list + index[k], (size_t)(k - index[k]) * sizeof(int32_t));
            list[index[k]] = k;
        }
        return;
    }
    tree--;  // 1-based, every slot free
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
    int32_t* list = ranking_side() + first;
    group_place(smaller_before() + first, list, sort_positions_side() + first, size);
    int32_t* positions = sort_positions() + first;
    int32_t* held = smaller_before() + first;  // the indices are placed
    for (int32_t k = 0; k < size; k++)
        held[k] = positions[k];
    for (int32_t i = 0; i < size; i++)
        positions[i] = held[list[(head + i) % size]];
}

static int32_t ties_ranked;

// Each worker orders the groups that start in its part of the ranks.
static void order_part(void* unused, int worker, int workers) {
    (void)unused;
    PoolRange r = pool_split(ties_ranked, worker, workers);
    for (int32_t g = r.begin, size; g < r.end && next_group(ties_ranked, &g, &size) && g < r.end; g += size)
        order_group(g, size);
}

void sort_order_ties(int32_t count, int32_t ranked) {
    if (!count_smaller_by_ranks(count, ranked))
        count_smaller_before(count, ranked);
    ties_ranked = ranked;
    pool_run_parts(order_part, NULL, sort_team);
}
