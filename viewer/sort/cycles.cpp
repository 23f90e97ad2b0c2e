// The depth sort's far record move: the permutation's cycles followed in
// place by every worker at once, for a move too long for the ring.
//
// Each worker starts walks from the positions of its own part that nobody
// has claimed, and claims each position it comes to with an atomic bit: a
// walk at q claims source[q], copies that record to q and goes on there. A
// position has one predecessor, so when source[q] is claimed already, it is
// the start of another walk, whose record that walk may have overwritten:
// every walk keeps its start's record in a slot of its own, and the walk
// that met it takes it from there once all have stopped. A walk that comes
// back to its start closes its cycle and frees its slot at once; only walks
// that met another hold one, and a worker whose slots are all held stops
// starting walks until the walks met are joined. A cycle is then claimed
// wholly or not at all, and the next round goes on with the ones left.
//
// Who walks what differs with the team, the records each position takes do
// not: the result is the permutation's, whatever the team.
#include "viewer/sort/scratch.h"

int32_t sort_walk_slots = INT32_MAX;

// A walk's start: its first record as it stood, and where the walk stopped
// when it met another walk's start.
struct WalkSlot {
    Facet record;
    int32_t end;   // the walk's last position, which takes the record at next
    int32_t next;  // the start of the walk met
};
static_assert(RING_SLACK * sizeof(uint64_t) >= POOL_MAX_WORKERS * sizeof(WalkSlot), "a slot for every worker");

// One worker's walks: the slots its walks that met another hold, and
// whether positions of its part are left unclaimed.
struct alignas(64) WalkPart {
    int32_t held;
    int more;
};

struct CycleJob {
    Facet* facets;
    int32_t count;
    int32_t* source;  // a walk's start holds its slot here once read
    WalkSlot* slots;
    int32_t slots_each;  // a worker's slots, after the workers before
    WalkPart parts[POOL_MAX_WORKERS];
};

static CycleJob cycles;

// The worker's part of the positions, in whole words of the claim bits.
static PoolRange claim_part(int worker, int workers) {
    int32_t words = cycles.count / 32 + (cycles.count % 32 != 0);
    PoolRange w = pool_split(words, worker, workers);
    int64_t begin = (int64_t)w.begin * 32, end = (int64_t)w.end * 32;
    return PoolRange{(int32_t)(begin < cycles.count ? begin : cycles.count),
                     (int32_t)(end < cycles.count ? end : cycles.count)};
}

// Claims beforehand the positions that keep their records.
static void claim_fixed(PoolRange r) {
    uint32_t* bits = sort_scratch.member_bits;
    const int32_t* source = cycles.source;
    for (int32_t p = r.begin; p < r.end; p += 32) {
        uint32_t word = 0;
        int32_t n = r.end - p < 32 ? r.end - p : 32;
        for (int32_t i = 0; i < n; i++)
            word |= (uint32_t)(source[p + i] == p + i) << i;
        bits[p / 32] = word;
    }
}

// Follows the cycle from start, which the caller has claimed, with the given
// slot. Returns 1 when the walk met another walk's start and so holds its slot.
static int walk(int32_t start, WalkSlot* slot, int32_t slot_index) {
    Facet* facets = cycles.facets;
    int32_t* source = cycles.source;
    slot->record = facets[start];
    int32_t q = start;
    for (;;) {
        int32_t s = source[q];
        if (s == start) {
            facets[q] = slot->record;
            return 0;
        }
        __builtin_prefetch(&facets[s]);
        __builtin_prefetch(&source[s]);
        if (sort_claim_bit(sort_scratch.member_bits, s)) {
            slot->end = q;
            slot->next = s;
            source[start] = slot_index;  // read by nobody else before the walks stop
            return 1;
        }
        facets[q] = facets[s];
        q = s;
    }
}

// Starts walks from the unclaimed positions of [p, end) while the worker has
// a free slot; returns where it stopped.
static int32_t walk_from(int32_t p, int32_t end, int worker) {
    int32_t first = worker * cycles.slots_each, held = 0;
    for (; p < end && held < cycles.slots_each; p++) {
        if (sort_bit_seen(sort_scratch.member_bits, p) || sort_claim_bit(sort_scratch.member_bits, p))
            continue;
        held += walk(p, &cycles.slots[first + held], first + held);
    }
    cycles.parts[worker].held = held;
    return p;
}

// Gives the last position of each of the worker's walks that met another
// the record saved at the start it met.
static void join_walks(int worker) {
    const WalkSlot* own = &cycles.slots[worker * cycles.slots_each];
    for (int32_t k = 0; k < cycles.parts[worker].held; k++)
        cycles.facets[own[k].end] = cycles.slots[cycles.source[own[k].next]].record;
}

// Rounds of walks, then joins, until every position is claimed.
static void follow_cycles(void* unused, int worker, int workers) {
    (void)unused;
    PoolRange r = claim_part(worker, workers);
    claim_fixed(r);
    pool_barrier();
    for (int32_t p = r.begin;;) {
        p = walk_from(p, r.end, worker);
        cycles.parts[worker].more = p < r.end;
        pool_barrier();
        join_walks(worker);
        int more = 0;
        for (int w = 0; w < workers; w++)
            more |= cycles.parts[w].more;
        if (!more)
            return;
        pool_barrier();  // the slots read by the joins are free again
    }
}

void sort_move_by_cycles(Facet* facets, int32_t count, int32_t* source, void* area, int64_t bytes) {
    int workers = sort_team;
    cycles.facets = facets;
    cycles.count = count;
    cycles.source = source;
    cycles.slots = (WalkSlot*)area;
    int64_t each = bytes / (int64_t)sizeof(WalkSlot) / workers;
    cycles.slots_each = each < sort_walk_slots ? (int32_t)each : sort_walk_slots;
    cycles.slots_each = cycles.slots_each > 1 ? cycles.slots_each : 1;
    pool_run_team(follow_cycles, NULL, workers);
}
