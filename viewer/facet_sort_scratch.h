// The depth sort's own parts, for its files: the buffers they share, and the
// phases that stand in files of their own. facet_sort.cpp ranks the records by
// key and runs the phases; nothing outside the sort uses this.
#pragma once
#include <stdint.h>

#include "model/model.h"

// Records of equal code, sorted exactly: the key and where the record stands.
struct SortEntry {
    double key;
    int32_t pos;
    int32_t unused;
};

// The buffers of the sort, sized once for the largest model sorted so far.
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

extern SortScratch sort_scratch;

// The position that a ranking entry carries under its code.
inline int32_t sort_ranked_pos(uint64_t r) {
    return (int32_t)(uint32_t)r;
}

// Makes the buffers hold count records; returns 0 if they cannot.
int sort_scratch_reserve(int32_t count);

// facet_sort_ties.cpp: puts each group of equal keys, ranks group_first[k]
// onwards, in the order that the exchange procedure leaves.
void sort_order_ties(int32_t count, int32_t ranked, int32_t groups);

// facet_sort_move.cpp: moves every record to its place, the ranking filling
// the positions of the non-NaN keys in order; with max_facing, gives each its
// facing value as it is written.
void sort_move_records(Facet* facets, int32_t count, float* max_facing);
