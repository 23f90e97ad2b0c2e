// The depth sort's record move, in chunks of destinations taken in order.
// Before a chunk is written, its records are copied into a ring; then each
// place of the chunk takes its record from the ring, or from the array when
// the record stands beyond the chunk, still untouched. A record is wanted at
// most the farthest move towards the end after its chunk, so the ring needs
// only a chunk and that many slots, and the workers share each chunk in
// parts claimed by whoever is free: no two
// write one slot or one place.
// The frame's sort gives each record its facing value as it is written,
// which saves the recompute its own pass over the records. On a model
// larger than the shared cache a team writes its places past the cache:
// each would be evicted before the next frame reads it, and a plain store
// would first read the line it overwrites whole.
//
// Ring and sources live in the buffers the ranking used, free by now: the
// ring has 8 or 12 bytes a record, a sixth or a quarter of the records. When
// the farthest move is too long for the ring (the first sort of a model, for
// one), the workers follow the permutation's cycles in place instead
// (cycles.cpp), giving the facing values as they go.
#include <math.h>
#include <stdint.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "viewer/facing.h"
#include "viewer/sort/scratch.h"

enum {
    // Records of a worker's share of a chunk at most. The larger the chunk,
    // the more records come from the ring, fewer from far ahead in the array,
    // until the ring outgrows the shared cache.
    SHARE_LARGEST = 131072,
    CHUNK_LEAST = 64,  // below this the ring is too short to be worth a pass per chunk
};

// One worker's share of a chunk: where it lies and the running maximum of
// its facing values.
struct alignas(64) ChunkPart {
    int32_t begin;
    int32_t end;
    float max;
};

// What a worker finds in its part of the positions.
struct alignas(64) SourcePart {
    int32_t nans;  // NaN keys in the part
    int32_t back;  // farthest move towards the end (destination - source)
};

struct MoveJob {
    Facet* facets;
    int32_t count;
    int32_t ranked;
    int32_t* source;  // position of the record that goes to each position
    Facet* ring;
    int32_t slots;  // ring length: the chunk and the farthest move
    int32_t chunk;
    int faced;      // give the facing values
    int given;      // the records hold them already: only their maximum is made
    int streaming;  // write the places past the cache
    float max;      // running maximum of the chunks written so far
    SourcePart sources[POOL_MAX_WORKERS];
    ChunkPart parts[POOL_MAX_WORKERS];  // the chunk's, by part
};

static MoveJob job;

int32_t sort_stream_records = 1 << 19;  // 24 MB: three quarters of a large shared cache

static int32_t nans_in(int32_t lo, int32_t hi) {
    int32_t n = 0;
    for (int32_t p = lo; p < hi;) {
        if (p % 32 == 0 && p + 32 <= hi) {
            n += __builtin_popcount(sort_scratch.nan_bits[p / 32]);
            p += 32;
        } else {
            n += sort_bit(sort_scratch.nan_bits, p);
            p++;
        }
    }
    return n;
}

// The sources and the farthest move of each part.
// Without NaN keys the positions in key order are the sources; else the NaN
// positions keep their records and the ranked positions fill the others in
// order, each part starting after the ranks of the parts before.
static void find_sources(void* unused, int worker, int workers) {
    (void)unused;
    SourcePart* part = &job.sources[worker];
    PoolRange r = pool_split(job.count, worker, workers);
    int32_t* source = job.source;
    if (job.ranked < job.count) {
        const int32_t* positions = sort_positions();
        part->nans = nans_in(r.begin, r.end);
        pool_barrier();
        int32_t rank = r.begin;
        for (int w = 0; w < worker; w++)
            rank -= job.sources[w].nans;
        for (int32_t p = r.begin; p < r.end; p++)
            source[p] = sort_bit(sort_scratch.nan_bits, p) ? p : positions[rank++];
    }
    int32_t back = 0;
    for (int32_t p = r.begin; p < r.end; p++)
        back = p - source[p] > back ? p - source[p] : back;
    part->back = back;
}

// Copies n records by the processor's string move, which writes whole lines
// without first reading them: Linux's C library does so for a copy this
// large, and the Windows build's did not, at half the speed.
static void copy_records(Facet* to, const Facet* from, int32_t n) {
    size_t bytes = (size_t)n * sizeof(Facet);
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
#else
    memcpy(to, from, bytes);
#endif
}

// Copies the records of the worker's share of the chunk into the ring, the
// record at q in slot q mod slots (c's slot given).
static void save_share(PoolRange r, int32_t c, int32_t c_slot) {
    int32_t slot = c_slot + (r.begin - c);
    slot -= slot >= job.slots ? job.slots : 0;
    for (int32_t q = r.begin; q < r.end;) {
        int32_t run = job.slots - slot < r.end - q ? job.slots - slot : r.end - q;
        copy_records(&job.ring[slot], &job.facets[q], run);
        q += run;
        slot = 0;
    }
}

// Writes a record to its place past the cache, when the machine can: in
// three aligned stores of 16 bytes, which a whole run of places turns into
// whole lines written out.
static inline void store_past_cache(Facet* to, const Facet* from) {
    static_assert(sizeof(Facet) == 48, "a record is three stores");
#if defined(__SSE2__)
    __m128i* out = (__m128i*)to;
    const __m128i* in = (const __m128i*)from;
    _mm_stream_si128(out, _mm_loadu_si128(in));
    _mm_stream_si128(out + 1, _mm_loadu_si128(in + 1));
    _mm_stream_si128(out + 2, _mm_loadu_si128(in + 2));
#else
    *to = *from;
#endif
}

// Makes the stores past the cache seen before the share is handed in.
static inline void stores_done() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Writes the worker's share of the chunk [c, end): each place's record from
// the ring, or from the array when it stands at end or beyond; with the
// facing values and their running maximum.
static float write_share(PoolRange r, int32_t c, int32_t end, int32_t c_slot) {
    Facet* facets = job.facets;
    const int32_t* source = job.source;
    const Facet* ring = job.ring;
    int32_t slots = job.slots;
    int faced = job.faced;
    int given = job.given;
    int streaming = job.streaming;
    // Where the record from s stands now: s is at most the farthest move
    // behind c, so its slot is within one turn of the ring.
    auto record = [&](int32_t s) {
        int32_t slot = s - c + c_slot;
        slot += slot < 0 ? slots : 0;
        slot -= slot >= slots ? slots : 0;
        return s >= end ? &facets[s] : &ring[slot];
    };
    float max = FACING_PART_START;
    for (int32_t p = r.begin; p < r.end; p++) {
        if (p + 16 < r.end) {
            const char* ahead = (const char*)record(source[p + 16]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(Facet) - 1);
        }
        int32_t s = source[p];
        if (streaming) {
            Facet f = *record(s);
            max = facing_maximum(max, facing_of_moved(&f, given), p == 0);
            store_past_cache(&facets[p], &f);
            continue;
        }
        if (s != p)
            facets[p] = *record(s);
        if (faced)
            max = facing_maximum(max, facing_of_moved(&facets[p], given), p == 0);
    }
    if (streaming)
        stores_done();
    return max;
}

// Folds a chunk's shares into the running maximum, in order: the first
// share's as it is (a NaN first value included), then any strictly greater
// one. A later share starts below every value, so its maximum is its first
// greatest value, the one that one pass over the array would keep.
static void join_maxima(const ChunkPart* parts, int workers) {
    for (int w = 0; w < workers; w++) {
        if (parts[w].begin == parts[w].end)
            continue;
        job.max = parts[w].begin == 0 ? parts[w].max : facing_maximum(job.max, parts[w].max, false);
    }
}

// The chunk under way, [c, end) with c in slot c_slot of the ring.
struct ChunkAt {
    int32_t c;
    int32_t end;
    int32_t c_slot;
};

static ChunkAt chunk_at;

static PoolRange chunk_share(int part, int parts) {
    PoolRange share = pool_split(chunk_at.end - chunk_at.c, part, parts);
    return PoolRange{share.begin + chunk_at.c, share.end + chunk_at.c};
}

static void save_part(void* unused, int part, int parts) {
    (void)unused;
    save_share(chunk_share(part, parts), chunk_at.c, chunk_at.c_slot);
}

static void write_part(void* unused, int part, int parts) {
    (void)unused;
    PoolRange share = chunk_share(part, parts);
    ChunkPart* out = &job.parts[part];
    out->begin = share.begin;
    out->end = share.end;
    out->max = write_share(share, chunk_at.c, chunk_at.end, chunk_at.c_slot);
}

// The chunks in order, each shared out in parts that whoever is free takes:
// every part saved, then every part written, then the chunk's maxima folded.
static void move_chunks(int parts) {
    for (int32_t c = 0, c_slot = 0; c < job.count; c += job.chunk) {
        chunk_at = ChunkAt{c, job.count - c < job.chunk ? job.count : c + job.chunk, c_slot};
        pool_run_parts_on(save_part, NULL, parts, sort_team);
        pool_run_parts_on(write_part, NULL, parts, sort_team);
        if (job.faced)
            join_maxima(job.parts, parts);
        c_slot = (int32_t)(((int64_t)c_slot + job.chunk) % job.slots);
    }
}

// Moves each record to its place: the positions in key order fill the
// non-NaN positions in order.
void sort_move_records(Facet* facets, int32_t count, int32_t ranked, int given, float* max_facing) {
    int workers = sort_team;
    job.facets = facets;
    job.count = count;
    job.ranked = ranked;
    job.faced = max_facing != NULL;
    job.given = given;
    // Places 16-byte aligned, and a team's frame of a large model.
    job.streaming = job.faced && workers > 1 && count >= sort_stream_records && (uintptr_t)facets % 16 == 0;
    job.source = ranked < count ? sort_positions_side() : sort_positions();
    pool_run_team(find_sources, NULL, sort_team);
    int32_t back = 0;
    for (int w = 0; w < workers; w++)
        back = job.sources[w].back > back ? job.sources[w].back : back;
    // The ranking's half of the block, and the other half's part next to it
    // unless the sources are there.
    int64_t bytes = (int64_t)sort_scratch.half * (int64_t)sizeof(uint64_t);
    char* area = (char*)sort_scratch.ranking;
    if (ranked == count) {
        if (sort_scratch.other < sort_scratch.ranking)
            area = (char*)sort_positions_side();
        bytes += (int64_t)sort_scratch.half * (int64_t)sizeof(int32_t);
    }
    int64_t room = bytes / (int64_t)sizeof(Facet);
    // Chunks as large as the ring allows: more records then come from slots
    // that their own worker saved, fewer through another core's cache.
    int64_t largest = (int64_t)workers * SHARE_LARGEST;
    int64_t chunk = room - back < largest ? room - back : largest;
    job.ring = (Facet*)area;
    if (chunk < CHUNK_LEAST) {
        sort_move_by_cycles(facets, count, job.source, area, bytes, given, max_facing);
        return;
    }
    job.chunk = (int32_t)chunk;
    job.slots = (int32_t)chunk + back;
    job.max = 0.0f;
    move_chunks(sort_parts());
    if (max_facing)
        *max_facing = job.max;
}
