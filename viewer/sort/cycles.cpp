// The depth sort's far record move: the permutation's cycles followed in
// place by every worker at once, for a move too long for the ring.
//
// Each worker starts walks from the positions of its own part that nobody
// has claimed, and claims each position it comes to with an atomic bit: a
// walk at q claims source[q], copies that record to q and goes on there. A
// position has one predecessor, so when source[q] is claimed already, it is
// the start of another walk, whose record that walk may have overwritten:
// every walk keeps its start's record in a slot, and the walk that met it
// takes it from there once all have stopped. A walk that comes back to its
// start closes its cycle and needs its slot no longer; only walks that met
// another keep theirs, and a worker that could not keep one more stops
// starting walks until the walks met are joined. A cycle is then claimed
// wholly or not at all, and the next round goes on with the ones left.
//
// A worker takes its walks a step each in turn: each step's record is
// fetched while the other walks' steps are copied, so that a walk's chain
// of reads does not wait on memory alone.
//
// Who walks what differs with the team, the records each position takes do
// not: the result is the permutation's, whatever the team. So is the
// running maximum of the facing values, made as the records are written:
// the first value when it is NaN, else the greatest value, which is the
// first of its equals in array order; only zeros differ among equals, so
// each worker keeps the first zero it wrote.
#include <math.h>

#include "viewer/facing.h"
#include "viewer/sort/scratch.h"

enum { LANES = 8 };  // walks a worker takes in turn, at most

int32_t sort_walk_slots = INT32_MAX;
int64_t sort_walk_rounds;

// A walk's start: its first record as it stood, and where the walk stopped
// when it met another walk's start.
struct WalkSlot {
    Facet record;
    int32_t end;   // the walk's last position, which takes the record at next
    int32_t next;  // the start of the walk met
};

// A walk under way: its start, the position q it writes next, and q's source
// s, whose record and source are on their way into the cache.
struct Lane {
    int32_t start;
    int32_t q;
    int32_t s;
};

// One worker's walks: the first slots of its own are its lanes', the next
// ones are kept by the walks that met another.
struct alignas(64) WalkPart {
    Lane lane[LANES];
    int live[LANES];
    int32_t kept;
    int more;         // positions of its part are left unclaimed
    float max;        // the greatest facing value it wrote (NaN never is)
    int32_t zero_at;  // the first position where it wrote a zero facing value
    float zero;       // that zero, +0 or -0
};

struct CycleJob {
    Facet* facets;
    int32_t count;
    int32_t* source;  // a walk's start holds the index of its kept slot here
    WalkSlot* slots;
    int32_t slots_each;  // a worker's slots, after the workers before
    int lanes;           // walks a worker takes in turn: at most half its slots
    int32_t rounds;      // rounds of walks so far, counted by the first worker
    int faced;           // give the facing values
    int given;           // the records hold them already: only their maximum is made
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

// Gives a record its facing value, to be written at p, or takes the one it
// holds.
static inline void give_facing(WalkPart* part, int32_t p, Facet* f) {
    float facing = facing_of_moved(f, cycles.given);
    part->max = facing > part->max ? facing : part->max;
    if (facing == 0.0f && p < part->zero_at) {
        part->zero_at = p;
        part->zero = facing;
    }
}

// Puts a record at p, with its facing value when they are given.
static inline void place(WalkPart* part, int32_t p, const Facet* record) {
    Facet f = *record;
    if (cycles.faced)
        give_facing(part, p, &f);
    cycles.facets[p] = f;
}

// Claims beforehand the positions that keep their records, giving those
// their facing values when they are given.
static void claim_fixed(WalkPart* part, PoolRange r) {
    uint32_t* bits = sort_scratch.member_bits;
    const int32_t* source = cycles.source;
    for (int32_t p = r.begin; p < r.end; p += 32) {
        uint32_t word = 0;
        int32_t n = r.end - p < 32 ? r.end - p : 32;
        for (int32_t i = 0; i < n; i++)
            word |= (uint32_t)(source[p + i] == p + i) << i;
        bits[p / 32] = word;
        for (uint32_t w = cycles.faced ? word : 0; w; w &= w - 1)
            give_facing(part, p + __builtin_ctz(w), &cycles.facets[p + __builtin_ctz(w)]);
    }
}

static void fetch(int32_t s) {
    const char* record = (const char*)&cycles.facets[s];
    __builtin_prefetch(record);
    __builtin_prefetch(record + sizeof(Facet) - 1);
    __builtin_prefetch(&cycles.source[s]);
    __builtin_prefetch(&sort_scratch.member_bits[s / 32], 1);
}

// Starts lane i at start, which the caller has claimed.
static void lane_start(WalkPart* part, WalkSlot* slots, int i, int32_t start) {
    slots[i].record = cycles.facets[start];
    part->lane[i] = Lane{start, start, cycles.source[start]};
    part->live[i] = 1;
    fetch(part->lane[i].s);
}

// One step of lane i: q takes its source's record, or the walk ends, having
// closed its cycle or met another walk's start.
static void lane_step(WalkPart* part, WalkSlot* slots, int32_t first, int i) {
    Facet* facets = cycles.facets;
    Lane* lane = &part->lane[i];
    if (lane->s == lane->start) {
        place(part, lane->q, &slots[i].record);
        part->live[i] = 0;
        return;
    }
    if (sort_claim_bit(sort_scratch.member_bits, lane->s)) {
        int32_t k = cycles.lanes + part->kept++;
        slots[k] = slots[i];
        slots[k].end = lane->q;
        slots[k].next = lane->s;
        cycles.source[lane->start] = first + k;  // read by nobody else before the walks stop
        part->live[i] = 0;
        return;
    }
    place(part, lane->q, &facets[lane->s]);
    lane->q = lane->s;
    lane->s = cycles.source[lane->q];
    fetch(lane->s);
}

// Claims the first unclaimed position of [*p, end) and moves *p past it;
// returns it, or -1 when there is none.
static int32_t next_start(int32_t* p, int32_t end) {
    uint32_t* bits = sort_scratch.member_bits;
    for (; *p < end; (*p)++)
        if (!sort_bit_seen(bits, *p) && !sort_claim_bit(bits, *p))
            return (*p)++;
    return -1;
}

// Walks from the unclaimed positions of [p, end) while every walk under way
// could keep a slot; returns where the starts stopped.
static int32_t walk_from(int32_t p, int32_t end, int worker) {
    WalkPart* part = &cycles.parts[worker];
    int32_t first = worker * cycles.slots_each;
    WalkSlot* slots = &cycles.slots[first];
    int lanes = cycles.lanes;
    int32_t room = cycles.slots_each - lanes;  // slots to keep
    part->kept = 0;
    for (int i = 0; i < lanes; i++)
        part->live[i] = 0;
    for (int live = 0;;) {
        for (int i = 0; i < lanes; i++) {
            if (part->live[i] || part->kept + live >= room)
                continue;
            int32_t start = next_start(&p, end);
            if (start < 0)
                break;
            lane_start(part, slots, i, start);
            live++;
        }
        if (live == 0)
            return p;
        for (int i = 0; i < lanes; i++) {
            if (!part->live[i])
                continue;
            lane_step(part, slots, first, i);
            live -= !part->live[i];
        }
    }
}

// Gives the last position of each of the worker's walks that met another
// the record kept for the start it met.
static void join_walks(WalkPart* part, int worker) {
    const WalkSlot* kept = &cycles.slots[worker * cycles.slots_each + cycles.lanes];
    for (int32_t k = 0; k < part->kept; k++)
        place(part, kept[k].end, &cycles.slots[cycles.source[kept[k].next]].record);
}

// Rounds of walks, then joins, until every position is claimed.
static void follow_cycles(void* unused, int worker, int workers) {
    (void)unused;
    WalkPart* part = &cycles.parts[worker];
    part->max = -INFINITY;
    part->zero_at = INT32_MAX;
    PoolRange r = claim_part(worker, workers);
    claim_fixed(part, r);
    pool_barrier();
    for (int32_t p = r.begin;;) {
        p = walk_from(p, r.end, worker);
        part->more = p < r.end;
        if (worker == 0)
            cycles.rounds++;
        pool_barrier();
        join_walks(part, worker);
        int more = 0;
        for (int w = 0; w < workers; w++)
            more |= cycles.parts[w].more;
        if (!more)
            return;
        pool_barrier();  // the slots read by the joins are free again
    }
}

// The running maximum of the facing values in array order, from the parts'.
static float join_maxima(int workers) {
    float first = cycles.facets[0].normal[2];
    if (isnan(first))
        return first;
    float max = -INFINITY, zero = 0.0f;
    int32_t zero_at = INT32_MAX;
    for (int w = 0; w < workers; w++) {
        const WalkPart* part = &cycles.parts[w];
        max = part->max > max ? part->max : max;
        if (part->zero_at < zero_at) {
            zero_at = part->zero_at;
            zero = part->zero;
        }
    }
    return max == 0.0f ? zero : max;
}

void sort_move_by_cycles(Facet* facets, int32_t count, int32_t* source, void* area, int64_t bytes, int given,
                         float* max_facing) {
    cycles.facets = facets;
    cycles.count = count;
    cycles.source = source;
    cycles.slots = (WalkSlot*)area;
    // At least a lane and a slot to keep for each worker: a small area walks
    // on fewer workers.
    int64_t slots = bytes / (int64_t)sizeof(WalkSlot);
    int workers = sort_team < slots / 2 ? sort_team : (int)(slots / 2);
    int64_t each = slots / workers;
    each = each < sort_walk_slots ? each : sort_walk_slots;
    cycles.slots_each = each > 2 ? (int32_t)each : 2;
    cycles.lanes = cycles.slots_each / 2 < LANES ? cycles.slots_each / 2 : LANES;
    cycles.rounds = 0;
    cycles.faced = max_facing != NULL;
    cycles.given = given;
    pool_run_team(follow_cycles, NULL, workers);
    sort_walk_rounds += cycles.rounds;
    if (max_facing)
        *max_facing = join_maxima(workers);
}
