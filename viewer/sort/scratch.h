// The depth sort's own parts, for its files: the buffers they share, and the
// phases that stand in files of their own. sort.cpp ranks the records by
// key and runs the phases; nothing outside the sort uses this.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "model/model.h"
#include "pool/pool.h"
#include "viewer/depth_key.h"

enum {
    DIGIT_BITS = 8,  // the codes are sorted by four digits of 8 bits, the top one first
    DIGIT_VALUES = 1 << DIGIT_BITS,
    DIGITS = 4,
    BLOCK_BITS = 512,                   // marks per counted block in the counting of smaller keys
    UPPER_FAN = 16,                     // entries of a level per entry of the level above
    UPPER_LEVELS = 3,                   // levels of counts above the blocks
    RING_SLACK = 8 * POOL_MAX_WORKERS,  // entries beyond the records: a ring of one record for every worker
    TIE_PARTS = 16,                     // parts of the ranks the tie counting takes side by side, at most
    SORT_WORKER_RECORDS = 65536,        // records that keep one more worker busy long enough to pay off
    SORT_PARTS_PER_WORKER = 4,
};

// The buffers of the sort, sized once for the largest model reserved so far:
// about 18.5 bytes a record, and 320 KB for the workers' counts. Two arrays
// of 8 bytes a record, the halves of one block, serve every phase in turn
// (the top digit's pass and the buckets' swap their names):
//   ranking  code << 32 | position of each non-NaN record, in key order;
//            then the tie groups' counts and lists; then the ring of the move,
//            or the far move's slots
//   other    the passes' other side; the exact keys of runs of equal codes;
//            then the positions in key order (4 bytes a record) and, in its
//            half next to the ranking, a tie group's free slots, the move's
//            sources when NaN keys stay, else more of the ring or slots
// and bit arrays of one bit a record each: the tie counting has one for each
// part of the ranks it counts side by side, and the far move claims the
// positions in the member bits.
struct SortScratch {
    int32_t capacity;   // records the buffers hold
    uint64_t* block;    // the two arrays
    int32_t half;       // entries in each: capacity + 1 + RING_SLACK
    uint64_t* ranking;  // one half of the block, other the other (they change places)
    uint64_t* other;
    uint32_t* nan_bits;     // positions whose key is NaN
    uint32_t* member_bits;  // ranks in a group of two or more equal keys
    uint32_t* start_bits;   // the first rank of each such group
    // The counting of smaller keys: each part's marks of the ranks passed, its
    // marks per block of BLOCK_BITS, and the levels above: per UPPER_FAN
    // blocks, per UPPER_FAN of those, and so on.
    uint64_t* mark_bits[TIE_PARTS];
    int32_t* block_count[TIE_PARTS];
    int32_t* upper_count[TIE_PARTS];
    int has_range;  // the last sort's finite key range, for this one's codes
    double last_min;
    double last_max;
    // Records per value of each digit of the code: the top digit's for each
    // worker's part of the records, the others for the bucket it sorts.
    int32_t digit_count[POOL_MAX_WORKERS][DIGITS][DIGIT_VALUES];
    int32_t digit_start[POOL_MAX_WORKERS][DIGIT_VALUES];  // where each worker's next entry of each value goes
};

extern SortScratch sort_scratch;
// The workers of the sort under way: as many as its records can use.
extern int sort_team;

// Parts for a pass that anyone free may take and whose parts need no counts
// of their own: a few a worker, run on the sort's team, so that a worker
// slowed by another program leaves its share to the others.
inline int sort_parts() {
    int parts = sort_team > 1 ? SORT_PARTS_PER_WORKER * sort_team : 1;
    return parts < POOL_MAX_WORKERS ? parts : POOL_MAX_WORKERS;
}

// Bytes the buffers may take in all (no limit at start): the tests lower it
// to see a sort whose buffers cannot be had.
extern size_t sort_scratch_limit;

// The position that a ranking entry carries under its code.
inline int32_t sort_ranked_pos(uint64_t r) {
    return (int32_t)(uint32_t)r;
}

// The positions in key order, once the runs of equal codes are settled: in
// the half of the other array away from the ranking.
inline int32_t* sort_positions() {
    int32_t* other = (int32_t*)sort_scratch.other;
    return sort_scratch.other > sort_scratch.ranking ? other + sort_scratch.half : other;
}

// The other array's half next to the ranking, as many ints.
inline int32_t* sort_positions_side() {
    int32_t* other = (int32_t*)sort_scratch.other;
    return sort_scratch.other > sort_scratch.ranking ? other : other + sort_scratch.half;
}

// The ranking's second half, as many ints.
inline int32_t* sort_ranking_side() {
    return (int32_t*)sort_scratch.ranking + sort_scratch.half;
}

inline int sort_bit(const uint32_t* bits, int32_t i) {
    return (int)(bits[i / 32] >> (i % 32)) & 1;
}

// Sets a bit that another worker may be setting in the same word.
inline void sort_set_bit(uint32_t* bits, int32_t i) {
    __atomic_fetch_or(&bits[i / 32], 1u << (i % 32), __ATOMIC_RELAXED);
}

// Sets a bit that other workers may be setting too; returns 1 when it was
// set already, so that of all who set it one alone sees 0.
inline int sort_claim_bit(uint32_t* bits, int32_t i) {
    uint32_t bit = 1u << (i % 32);
    return (__atomic_fetch_or(&bits[i / 32], bit, __ATOMIC_RELAXED) & bit) != 0;
}

// A bit that other workers may be setting meanwhile.
inline int sort_bit_seen(const uint32_t* bits, int32_t i) {
    return (int)(__atomic_load_n(&bits[i / 32], __ATOMIC_RELAXED) >> (i % 32)) & 1;
}

// ties.cpp: puts each group of equal keys in the order that the
// exchange procedure leaves, in the positions; ranked records have a non-NaN
// key, members of the groups there are.
void sort_order_ties(int32_t count, int32_t ranked, int32_t members);

// move.cpp: moves every record to its place, the positions filling
// those of the non-NaN keys in order; with max_facing, gives each its facing
// value as it is written (given: the records hold their values already) and
// their maximum.
void sort_move_records(Facet* facets, int32_t count, int32_t ranked, int given, float* max_facing);

// cycles.cpp: moves the record at source[p] to each position p, in place,
// on the sort's team, whatever the distances; source is overwritten, and
// area (bytes long, at least RING_SLACK entries) and the member bits serve
// as the walks' scratch. With max_facing, gives each record its facing value
// as it is written (given: takes the one it holds), and their running
// maximum in array order.
void sort_move_by_cycles(Facet* facets, int32_t count, int32_t* source, void* area, int64_t bytes, int given,
                         float* max_facing);
// Records from which a team's sort with facing values writes the places
// past the cache: the tests lower it to see that path on small arrays.
extern int32_t sort_stream_records;
// Slots a worker's walks may hold at once (no limit at start): the tests
// lower it to see the walks run out of them.
extern int32_t sort_walk_slots;
// Rounds of walks that the far moves took, all told: more than one for a
// move shows that its walks ran out of slots. For the tests.
extern int64_t sort_walk_rounds;
