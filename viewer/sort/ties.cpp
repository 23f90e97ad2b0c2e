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
// one pass. The counting is a pass up the ranks in parts side by side; the
// groups are then independent, and the workers order them side by side.
//
// Buffers, all per rank or position and free by now: the counts and then the
// insertion indices in the ranking's first half, a group's list in its
// second half, the free slots beside the positions.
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

// A part's counts of marks at each level: per block, then per UPPER_FAN
// entries of the level below, and so on.
struct LevelCounts {
    int32_t* level[1 + UPPER_LEVELS];
};

static void level_counts(int k, int32_t count, LevelCounts* c) {
    int32_t n = count / BLOCK_BITS + 1;
    int32_t* upper = sort_scratch.upper_count[k];
    c->level[0] = sort_scratch.block_count[k];
    memset(c->level[0], 0, (size_t)n * sizeof(int32_t));
    for (int l = 1; l <= UPPER_LEVELS; l++) {
        n = n / UPPER_FAN + 1;
        c->level[l] = upper;
        memset(upper, 0, (size_t)n * sizeof(int32_t));
        upper += n;
    }
}

static void level_mark(const LevelCounts* c, int32_t p) {
    int32_t i = p / BLOCK_BITS;
    for (int l = 0; l <= UPPER_LEVELS; l++, i /= UPPER_FAN)
        c->level[l][i]++;
}

// Marks below p: the block's bits, then at each level the entries before
// p's within its entry of the level above (all of them at the top).
static int32_t level_marks_below(const uint64_t* bits, const LevelCounts* c, int32_t p) {
    int32_t i = p / BLOCK_BITS;
    int32_t n = bits_in(bits, i * BLOCK_BITS, p);
    for (int l = 0; l <= UPPER_LEVELS; l++, i /= UPPER_FAN) {
        int32_t first = l < UPPER_LEVELS ? i / UPPER_FAN * UPPER_FAN : 0;
        for (int32_t e = first; e < i; e++)
            n += c->level[l][e];
    }
    return n;
}

// The count of smaller keys before each member, in passes whose parts the
// workers claim as they come free. First up the ranks, in parts that end
// between groups: a part marks the position of each rank it passes, so when
// it reaches a group's first rank g, the smaller keys of its own before a
// member at p are its marks below p. That is its ranks below g less its marks
// from p to the highest position it marked, when that band is short (records
// moved a short way), else its marks counted per block and per span of
// blocks at a few levels: no member costs more than some dozens of additions,
// however far the records moved. Then the smaller keys of the parts before,
// which are all of their ranks: when members are few, each adds every such
// part's marks below p, from its counts before each block; when they are
// many, one more pass, up the positions in parts that start from the counts
// of the parts before them, adds to each the records passed whose rank lies
// below its part's first.
struct alignas(64) PartsBelow {
    int32_t count[TIE_PARTS];  // records whose rank is below each part's first
};

struct TieJob {
    int32_t count;
    int32_t ranked;
    int parts;                           // one a worker, up to TIE_PARTS
    int32_t first[TIE_PARTS + 1];        // each part's first rank, and the end: never inside a group
    int32_t high[TIE_PARTS];             // each part's highest position
    int by_positions;                    // the parts before are counted up the positions
    int position_parts;                  // the parts of the positions, up to POOL_MAX_WORKERS
    PartsBelow below[POOL_MAX_WORKERS];  // in each part of the positions
};

static TieJob tie_job;

// A band up to this long is counted from the highest position down.
enum { BAND_BITS = 4 * BLOCK_BITS };

static int32_t* rank_at() {
    return ranking_side();
}

// One part's pass: its own smaller keys before each member of its groups,
// then its marks before each block; counting up the positions, the rank of
// each record it passes at that record's position.
static void count_in_part(int k) {
    PoolRange ranks = {tie_job.first[k], tie_job.first[k + 1]};
    uint64_t* bits = sort_scratch.mark_bits[k];
    int32_t* block_count = sort_scratch.block_count[k];
    LevelCounts counts;
    level_counts(k, tie_job.count, &counts);
    memset(bits, 0, ((size_t)tie_job.count / 64 + 1) * sizeof(uint64_t));
    const int32_t* positions = sort_positions();
    int32_t* before = smaller_before();
    int32_t* rank_of = tie_job.by_positions ? rank_at() : NULL;
    int32_t high = -1, r = ranks.begin;
    auto mark_up_to = [&](int32_t g) {
        for (; r < g; r++) {
            int32_t p = positions[r];
            bits[p / 64] |= 1ull << (p % 64);
            level_mark(&counts, p);
            if (rank_of)
                rank_of[p] = r;
            high = p > high ? p : high;
        }
    };
    for (int32_t g = ranks.begin, size; next_group(tie_job.ranked, &g, &size) && g < ranks.end; g += size) {
        mark_up_to(g);
        int32_t own = g - ranks.begin;
        for (int32_t m = g; m < g + size; m++) {
            int32_t p = positions[m];
            if (p > high)
                before[m] = own;
            else if (high - p < BAND_BITS)
                before[m] = own - marks_in(bits, block_count, p, high + 1);
            else
                before[m] = level_marks_below(bits, &counts, p);
        }
    }
    mark_up_to(ranks.end);
    tie_job.high[k] = high;
    for (int32_t b = 0, sum = 0, blocks = tie_job.count / BLOCK_BITS + 1; b < blocks; b++) {
        int32_t n = block_count[b];
        block_count[b] = sum;
        sum += n;
    }
}

// The marks of part k below position p.
static int32_t part_marks_below(int k, int32_t p) {
    if (p > tie_job.high[k])
        return tie_job.first[k + 1] - tie_job.first[k];
    int32_t b = p / BLOCK_BITS;
    return sort_scratch.block_count[k][b] + bits_in(sort_scratch.mark_bits[k], b * BLOCK_BITS, p);
}

// Adds to each member of part k's groups the marks of the parts before.
static void add_marks_before(void* unused, int k, int parts) {
    (void)unused;
    (void)parts;
    const int32_t* positions = sort_positions();
    int32_t* before = smaller_before();
    for (int32_t g = tie_job.first[k], size; next_group(tie_job.ranked, &g, &size) && g < tie_job.first[k + 1];
         g += size) {
        for (int32_t m = g; m < g + size; m++) {
            int32_t n = 0;
            for (int j = 0; j < k; j++)
                n += part_marks_below(j, positions[m]);
            before[m] += n;
        }
    }
}

// Adds the rank r to the counts of records below each part's first rank;
// returns r's part.
static inline int count_below_parts(int32_t* below, int32_t r) {
    int part = -1;
    for (int k = 0; k < tie_job.parts; k++) {
        below[k] += r < tie_job.first[k];
        part += r >= tie_job.first[k];
    }
    return part;
}

// A part of the positions' counts of records below each part's first rank.
static void count_positions_below(void* unused, int part, int parts) {
    (void)unused;
    PoolRange r = pool_split(tie_job.count, part, parts);
    const int32_t* rank_of = rank_at();
    int32_t below[TIE_PARTS] = {0};
    for (int32_t p = r.begin; p < r.end; p++)
        if (!sort_bit(sort_scratch.nan_bits, p))
            count_below_parts(below, rank_of[p]);
    memcpy(tie_job.below[part].count, below, sizeof below);
}

// Adds to each member in a part of the positions the smaller keys of the
// parts of the ranks before its own, from the counts of the positions before.
static void add_positions_below(void* unused, int part, int parts) {
    (void)unused;
    PoolRange r = pool_split(tie_job.count, part, parts);
    const int32_t* rank_of = rank_at();
    int32_t* before = smaller_before();
    int32_t below[TIE_PARTS] = {0};
    for (int before_part = 0; before_part < part; before_part++)
        for (int k = 0; k < tie_job.parts; k++)
            below[k] += tie_job.below[before_part].count[k];
    for (int32_t p = r.begin; p < r.end; p++) {
        if (sort_bit(sort_scratch.nan_bits, p))
            continue;
        int32_t rank = rank_of[p];
        int own = count_below_parts(below, rank);  // a rank is not below its own part's first
        if (sort_bit(sort_scratch.member_bits, rank))
            before[rank] += below[own];
    }
}

static void count_part(void* unused, int part, int parts) {
    (void)unused;
    (void)parts;
    count_in_part(part);
}

static void count_smaller_before(int32_t count, int32_t ranked, int32_t members) {
    tie_job.count = count;
    tie_job.ranked = ranked;
    tie_job.parts = sort_team < TIE_PARTS ? sort_team : TIE_PARTS;
    for (int k = 0; k <= tie_job.parts; k++) {
        int32_t r = pool_split(ranked, k, tie_job.parts).begin;
        while (r > 0 && r < ranked && sort_bit(sort_scratch.member_bits, r) && !sort_bit(sort_scratch.start_bits, r))
            r++;
        tie_job.first[k] = r;
    }
    // Up the positions costs two passes over them; each member otherwise
    // costs a look at every part before.
    tie_job.by_positions = tie_job.parts > 1 && (int64_t)members * tie_job.parts > 4 * (int64_t)count;
    pool_run_parts(count_part, NULL, tie_job.parts);
    if (tie_job.parts == 1)
        return;
    if (!tie_job.by_positions) {
        pool_run_parts(add_marks_before, NULL, tie_job.parts);
        return;
    }
    tie_job.position_parts = sort_parts();
    pool_run_parts_on(count_positions_below, NULL, tie_job.position_parts, sort_team);
    pool_run_parts_on(add_positions_below, NULL, tie_job.position_parts, sort_team);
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
            head = (int32_t)(((uint32_t)head + (uint32_t)(before - prev)) % (uint32_t)k);  // both below 2^31
        index[k] = head;
        head = head + 1 == k + 1 ? 0 : head + 1;
        prev = before;
    }
    // The smaller keys after the last member still rotate the deque.
    return (int32_t)(((uint32_t)head + (uint32_t)(first - prev)) % (uint32_t)size);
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
    for (int32_t i = 0, at = head; i < size; i++, at = at + 1 == size ? 0 : at + 1)
        positions[i] = held[list[at]];
}

static int32_t ties_ranked;

// Each part orders the groups that start in its part of the ranks.
static void order_part(void* unused, int part, int parts) {
    (void)unused;
    PoolRange r = pool_split(ties_ranked, part, parts);
    for (int32_t g = r.begin, size; g < r.end && next_group(ties_ranked, &g, &size) && g < r.end; g += size)
        order_group(g, size);
}

void sort_order_ties(int32_t count, int32_t ranked, int32_t members) {
    count_smaller_before(count, ranked, members);
    ties_ranked = ranked;
    pool_run_parts_on(order_part, NULL, sort_parts(), sort_team);
}
