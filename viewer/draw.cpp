// The draw across the frame's workers, with the one thread's picture. The
// facets go in rounds of blocks. Each band of rows is filled round after
// round, block after block, as soon as a round is projected, by one worker
// at a time: its own worker when free, else whichever is (so a worker the OS
// puts aside holds up no band it has not started). Between fills a worker
// projects whichever block comes next, each block's triangles copied out
// band by band, in array order within a band. A pixel has one writer at a
// time, its band's, which paints the triangles in array order, and a band's
// fill stores exactly the whole fill's pixels on its rows: whatever the team,
// the same pixels. The team, a band each, is as large as the facets can keep
// busy; one worker is one band, and its blocks are filled as projected.
// Nothing is allocated here: the scratch is fixed by the largest team.
//
// The rounds are held in a ring, so the projection runs ahead of the slowest
// band by a few rounds: a band with much to fill in one round catches up in
// the next ones instead of keeping the team waiting, and a worker with less
// to fill projects more.
//
// A worker reads only its own band's triangles, each copied once into lines
// of their own: what one core writes and another reads is what costs, so the
// blocks' shared lines are kept few. The bands are cut for equal work by the
// last frame's triangles. In depth order the rows a round reaches follow the
// depth (a tilted model's far side is higher on the screen), so each part of
// the array, a phase, has bands of its own: cut over the whole frame, a run
// of rounds would keep one band busy and leave the others waiting. Where the
// cut changes, a band's new rows were other bands' rows, and it starts the
// phase once those have ended the last one.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "pool/pool.h"
#include "raster/raster.h"
#include "viewer/depth_key.h"
#include "viewer/draw_block.h"
#include "viewer/facing.h"
#include "viewer/motion.h"
#include "viewer/viewer.h"

enum {
    ONE_WORKER_BLOCKS = 2,                // blocks in each round of one worker
    TEAM_ROUND_BLOCKS = 64,               // blocks in each round of a team, shared out
    RING_ROUNDS = 4,                      // rounds held at once: the projection's lead on the fill
    BAND_CAPACITY = 2 * DRAW_BLOCK_SIZE,  // triangles a block holds by band, crossings included
    PHASES = 16,                          // parts of the array with bands of their own
    SETUP_ROWS = 4,                       // a triangle's set-up, in rows of fill, when the bands are balanced
    ROW_WORK_STRIDE = 464,                // FRAME_HEIGHT rows, a whole number of cache lines
    ALIGNMENT = 64,
    CACHE_LINE = 64,
    DRAW_WORKER_FACETS = 32768,  // facets that keep one more band busy long enough to pay off
    DROP_RETRY = 32,             // draws without the drop of overwritten pixels before it is tried again
};

// One block of a round: its triangles by band, or all of them for every band
// when too many reach two bands or more to be copied out.
struct alignas(64) DrawBlock {
    DrawTriangle* triangles;
    int32_t count;
    int32_t every_band;                        // each band fills all count triangles
    int32_t band_start[POOL_MAX_WORKERS + 1];  // else band b's are band_start[b] .. band_start[b + 1] - 1
};

// Where the bands of one phase begin.
struct BandCut {
    int32_t band_first[POOL_MAX_WORKERS + 1];  // first row of each band, then FRAME_HEIGHT
    uint8_t band_of_row[FRAME_HEIGHT];
};

struct DrawScratch {
    int workers;              // the team of the draw: one band of rows each
    int capacity;             // the largest team it is laid out for
    int round_blocks;         // blocks in each round
    int ring_rounds;          // rounds held at once
    DrawBlock* blocks;        // ring_rounds rounds, round r in place r % ring_rounds
    DrawTriangle* projected;  // per worker, DRAW_BLOCK_SIZE: a block as projected, before it is copied out
    int32_t* row_work;        // per worker and phase: the last draw's work by top row
    BandCut cut[PHASES];
    void* memory;  // what the team's parts were carved from
};

// The hand-overs of the draw under way, all counted from its start.
struct DrawProgress {
    PoolCount next_block;                        // blocks claimed for projection
    PoolCount blocks_done[RING_ROUNDS];          // by place in the ring: blocks projected into it
    PoolCount bands_done[RING_ROUNDS];           // by place in the ring: bands that filled it
    PoolCount rounds_filled[POOL_MAX_WORKERS];   // by band
    PoolCount rounds_claimed[POOL_MAX_WORKERS];  // by band: one more than filled while a worker fills it
    PoolCount fills_done;                        // rounds filled, of all bands
};

// One worker fills a round as soon as it has projected it: a ring of one.
static DrawTriangle one_worker_triangles[ONE_WORKER_BLOCKS][DRAW_BLOCK_SIZE];
static_assert(ONE_WORKER_BLOCKS == 2, "one block of triangles for each of the one worker's blocks");
static DrawBlock one_worker_blocks[ONE_WORKER_BLOCKS] = {
    {one_worker_triangles[0], 0, 1, {}},
    {one_worker_triangles[1], 0, 1, {}},
};
static DrawScratch one_worker = {1, 1, ONE_WORKER_BLOCKS, 1, one_worker_blocks, nullptr, nullptr, {}, nullptr};
static DrawScratch team;  // for a team of two or more
static DrawProgress progress;

// Whether the draws drop the lone pixels that a later triangle of their
// block overwrites: on while that removes at least half the triangles (a
// model small in the frame), else tried again after DROP_RETRY draws. The
// picture is the same either way; only the work differs.
struct DropTrial {
    int draws_off;  // draws left before the next try; 0 while on
};
static DropTrial drop_trial;

// A worker's triangles in this draw, projected and kept, for the trial.
struct alignas(64) DropCount {
    int64_t projected;
    int64_t kept;
};
static DropCount drop_count[POOL_MAX_WORKERS];

// What a worker finds in the blocks it moves: the greatest facing value it
// gave and the first position that holds it (the blocks come to it in any
// order); whether every key was in order within its block, none NaN, and the
// block edges it looked at were in order too.
struct alignas(64) MovedBlocks {
    float max;
    int64_t at;
    int in_order;
};
static MovedBlocks moved_blocks[POOL_MAX_WORKERS];

// Whether the last draw with keys found them in order. The next draw most
// likely does too, and its sort then moves no record and needs the facing
// values from it; else the sort gives them as it moves the records, where
// they cost nothing, and the draw does not make them.
static int keys_were_in_order = 1;

// What a draw's workers share.
struct DrawJob {
    const Model* model;
    const ViewerMotion* motion;  // moves each block once projected, or NULL
    Facet* moved;                // the model's facets, writable, for the motion and the keys
    double* keys;                // where the keys of the facets as left go, or NULL
    int cull_enabled;
    double zoom;
    float max_facing;
    int64_t rounds;
    DrawScratch* scratch;
    int drop;         // drop the overwritten lone pixels
    int give_facing;  // give the moved facets their facing values
};

// One worker has one band, the whole frame, in every phase.
static int round_phase(const DrawJob* job, int64_t round) {
    return job->scratch->workers > 1 ? (int)(round * PHASES / job->rounds) : 0;
}

static int32_t* phase_row_work(const DrawScratch* s, int worker, int phase) {
    return s->row_work + ((size_t)worker * PHASES + phase) * ROW_WORK_STRIDE;
}

static void map_rows_to_bands(BandCut* cut, int bands) {
    for (int b = 0; b < bands; b++)
        for (int32_t row = cut->band_first[b]; row < cut->band_first[b + 1]; row++)
            cut->band_of_row[row] = (uint8_t)b;
}

// Bands of equal height, for a first draw.
static void even_bands(DrawScratch* s) {
    for (int p = 0; p < PHASES; p++) {
        for (int b = 0; b <= s->workers; b++)
            s->cut[p].band_first[b] = b * FRAME_HEIGHT / s->workers;
        map_rows_to_bands(&s->cut[p], s->workers);
    }
}

// Each phase's bands cut for equal work by its triangles in the last draw:
// the model moves little from one frame to the next. The cut decides nothing
// but who does the work.
static void balance_bands(DrawScratch* s) {
    int bands = s->workers;
    for (int p = 0; p < PHASES; p++) {
        BandCut* cut = &s->cut[p];
        int64_t work[FRAME_HEIGHT], total = 0;
        for (int32_t row = 0; row < FRAME_HEIGHT; row++) {
            work[row] = 0;
            for (int w = 0; w < bands; w++)
                work[row] += phase_row_work(s, w, p)[row];
            total += work[row];
        }
        if (total == 0)
            continue;
        int b = 1;
        int64_t before = 0;
        for (int32_t row = 0; row < FRAME_HEIGHT; row++) {
            while (b < bands && before * bands >= total * b)
                cut->band_first[b++] = row;
            before += work[row];
        }
        while (b < bands)
            cut->band_first[b++] = FRAME_HEIGHT;
        map_rows_to_bands(cut, bands);
    }
}

// The first and last band a triangle's rows reach; first > last when it lies
// beside the frame and stores nothing (every pixel of the fill lies in the
// points' bounding box). Adds its work to the worker's rows: a set-up and a
// span per row, all on its top row.
static void triangle_bands(const BandCut* cut, const DrawTriangle* t, int32_t* row_work, int* first, int* last) {
    ScreenPoint p0 = t->points[0], p1 = t->points[1], p2 = t->points[2];
    int32_t top = p0.y < p1.y ? p0.y : p1.y, bottom = p0.y < p1.y ? p1.y : p0.y;
    int32_t left = p0.x < p1.x ? p0.x : p1.x, right = p0.x < p1.x ? p1.x : p0.x;
    top = p2.y < top ? p2.y : top;
    bottom = p2.y > bottom ? p2.y : bottom;
    left = p2.x < left ? p2.x : left;
    right = p2.x > right ? p2.x : right;
    if (bottom < 0 || top > FRAME_HEIGHT - 1 || right < 0 || left > FRAME_WIDTH - 1) {
        *first = 1;
        *last = 0;
        return;
    }
    top = top < 0 ? 0 : top;
    bottom = bottom > FRAME_HEIGHT - 1 ? FRAME_HEIGHT - 1 : bottom;
    row_work[top] += SETUP_ROWS + (bottom - top + 1);
    *first = cut->band_of_row[top];
    *last = cut->band_of_row[bottom];
}

// Copies the projected triangles into the block band by band, each under
// every band its rows reach, in order: a counting sort by band.
static void copy_by_band(const BandCut* cut, int bands, const DrawTriangle* projected, int32_t count, DrawBlock* block,
                         int32_t* row_work) {
    uint8_t first[DRAW_BLOCK_SIZE], last[DRAW_BLOCK_SIZE];
    int32_t at[POOL_MAX_WORKERS + 1] = {};
    int32_t listed = 0;
    for (int32_t j = 0; j < count; j++) {
        int f, l;
        triangle_bands(cut, &projected[j], row_work, &f, &l);
        first[j] = (uint8_t)f;
        last[j] = (uint8_t)l;
        for (int b = f; b <= l; b++)
            at[b + 1]++;
        listed += l - f + 1 > 0 ? l - f + 1 : 0;
    }
    block->every_band = listed > BAND_CAPACITY;
    block->count = count;
    if (block->every_band) {
        memcpy(block->triangles, projected, (size_t)count * sizeof projected[0]);
        return;
    }
    for (int b = 0; b < bands; b++)
        at[b + 1] += at[b];
    memcpy(block->band_start, at, (size_t)(bands + 1) * sizeof at[0]);
    for (int32_t j = 0; j < count; j++)
        for (int b = first[j]; b <= last[j]; b++)
            block->triangles[at[b]++] = projected[j];
}

static DrawBlock* round_blocks(const DrawScratch* s, int64_t round) {
    return s->blocks + (round % s->ring_rounds) * s->round_blocks;
}

// Every block of the round is projected: the last of them has been counted in
// its place in the ring, once for each earlier round held there.
static int round_projected(const DrawScratch* s, int64_t round) {
    int32_t needed = (int32_t)(round / s->ring_rounds + 1) * s->round_blocks;
    return pool_count_read(&progress.blocks_done[round % s->ring_rounds]) >= needed;
}

// The round's place in the ring may be written: every band has filled the
// round held there before.
static int round_place_free(const DrawScratch* s, int64_t round) {
    int32_t needed = (int32_t)(round / s->ring_rounds) * s->workers;
    return pool_count_read(&progress.bands_done[round % s->ring_rounds]) >= needed;
}

// The band's rows in the round were another band's in the round before when
// the two lie in different phases: the band goes on once those have filled
// it, so that each pixel is still painted round after round.
static int rows_handed_over(const DrawJob* job, int64_t round, int band) {
    const DrawScratch* s = job->scratch;
    int phase = round_phase(job, round);
    if (round == 0 || phase == round_phase(job, round - 1))
        return 1;
    const BandCut* now = &s->cut[phase];
    const BandCut* before = &s->cut[round_phase(job, round - 1)];
    int32_t first = now->band_first[band], last = now->band_first[band + 1] - 1;
    if (first > last)
        return 1;
    for (int b = before->band_of_row[first]; b <= before->band_of_row[last]; b++)
        if (b != band && pool_count_read(&progress.rounds_filled[b]) < round)
            return 0;
    return 1;
}

// Stores the keys of the facets of [begin, end) as moved, and gives them
// their facing values, which the frame's sort then need not make again; and
// whether the keys stand in order, which spares it its pass over them too.
static void give_keys_and_facing(const DrawJob* job, int64_t begin, int64_t end, MovedBlocks* found) {
    double* keys = job->keys;
    MovedBlocks b = *found;
    if (!job->give_facing) {
        for (int64_t i = begin; i < end; i++)
            keys[i] = sort_key(&job->moved[i]);
    } else {
        for (int64_t i = begin; i < end; i++) {
            Facet* f = &job->moved[i];
            keys[i] = sort_key(f);
            float facing = facet_facing(f);
            f->normal[2] = facing;
            if (facing > b.max || (facing == b.max && i < b.at)) {
                b.max = facing;
                b.at = i;
            }
        }
    }
    // Apart, over the keys in the cache: a comparison with NaN fails.
    int in_order = keys[begin] == keys[begin];
    for (int64_t i = begin + 1; i < end; i++)
        in_order &= keys[i] >= keys[i - 1];
    b.in_order &= in_order;
    *found = b;
}

// Once every block is moved: the edges between blocks worker, worker +
// workers, ... and the ones before them.
static void check_block_edges(const DrawJob* job, int worker, int workers) {
    const double* keys = job->keys;
    int64_t count = job->model->count;
    int in_order = 1;
    for (int64_t at = (int64_t)(worker + 1) * DRAW_BLOCK_SIZE; at < count; at += (int64_t)workers * DRAW_BLOCK_SIZE)
        in_order &= keys[at] >= keys[at - 1];
    moved_blocks[worker].in_order &= in_order;
}

// The maximum of the facing values the draw gave, as one pass in array order
// finds it: NaN when the first value is, else the greatest value's first
// place, whose bits tell +0 from -0. And whether the keys are in order.
static void join_moved_blocks(const Facet* facets, int workers, int faced, ViewerDrawn* drawn) {
    MovedBlocks best = moved_blocks[0];
    drawn->keys_in_order = 1;
    for (int w = 0; w < workers; w++) {
        const MovedBlocks* b = &moved_blocks[w];
        if (b->max > best.max || (b->max == best.max && b->at < best.at))
            best = *b;
        drawn->keys_in_order &= b->in_order;
    }
    drawn->facing_given = faced;
    drawn->max_facing = !faced ? 0.0f : isnan(facets[0].normal[2]) ? facets[0].normal[2] : facets[best.at].normal[2];
    keys_were_in_order = drawn->keys_in_order;
}

// Asks for the lines from..to in the cache, to be read.
static void ask_to_read(const void* from, const void* to) {
    for (const char* line = (const char*)from; line < (const char*)to; line += CACHE_LINE)
        __builtin_prefetch(line);
}

// Block number block of the draw (a round's last blocks may lie past the
// facets, and are empty), projected, and for a team copied out by band.
static void project_block(const DrawJob* job, int64_t block, int worker) {
    const DrawScratch* s = job->scratch;
    int64_t round = block / s->round_blocks;
    int64_t count = job->model->count;
    DrawBlock* into = round_blocks(s, round) + block % s->round_blocks;
    int phase = round_phase(job, round);
    int64_t begin = block * DRAW_BLOCK_SIZE;
    int64_t end = begin + DRAW_BLOCK_SIZE < count ? begin + DRAW_BLOCK_SIZE : count;
    DrawTriangle* out = s->workers > 1 ? s->projected + (intptr_t)worker * DRAW_BLOCK_SIZE : into->triangles;
    int32_t n = 0;
    if (begin < count)
        n = draw_project_block(job->model, (int32_t)begin, (int32_t)end, job->cull_enabled, job->zoom, job->max_facing,
                               out);
    if (job->drop) {
        drop_count[worker].projected += n;
        n = draw_drop_overwritten(out, n);
        drop_count[worker].kept += n;
    }
    into->count = n;
    into->every_band = 1;
    if (s->workers > 1)
        copy_by_band(&s->cut[phase], s->workers, out, n, into, phase_row_work(s, worker, phase));
    if (begin >= count)
        return;
    if (job->motion)
        motion_apply_range(job->motion, job->moved + begin, job->moved + end);
    if (job->keys)
        give_keys_and_facing(job, begin, end, &moved_blocks[worker]);
}

// The band's triangles in a block.
static const DrawTriangle* band_triangles(const DrawBlock* block, int band, int32_t* n) {
    int32_t begin = block->every_band ? 0 : block->band_start[band];
    int32_t end = block->every_band ? block->count : block->band_start[band + 1];
    *n = end - begin;
    return block->triangles + begin;
}

// The band's rows of every triangle of the round that reaches them, block
// after block. Other cores wrote the blocks: each block's triangles are asked
// for while the one before is filled, and its counts a block earlier.
static void fill_round(const DrawJob* job, int64_t round, int band) {
    const DrawScratch* s = job->scratch;
    const BandCut* cut = &s->cut[round_phase(job, round)];
    int32_t first = cut->band_first[band], last = cut->band_first[band + 1] - 1;
    if (s->workers == 1) {
        first = 0;
        last = FRAME_HEIGHT - 1;
    }
    if (first > last)
        return;
    const DrawBlock* blocks = round_blocks(s, round);
    int32_t n;
    for (int q = 0; q < s->round_blocks; q++) {
        if (q + 2 < s->round_blocks) {
            const int32_t* counts = &blocks[q + 2].band_start[band];
            __builtin_prefetch(counts);
            __builtin_prefetch(counts + 1);  // the pair may straddle two lines
        }
        if (q + 1 < s->round_blocks) {
            const DrawTriangle* next = band_triangles(&blocks[q + 1], band, &n);
            ask_to_read(next, next + n);
        }
        const DrawTriangle* t = band_triangles(&blocks[q], band, &n);
        for (int32_t j = 0; j < n; j++)
            gfx_fill_triangle_rows(t[j].points, t[j].colour, first, last);
    }
}

// Fills the band's next round if it is projected, its rows are handed over
// and no other worker is filling the band; returns whether it did. A band's
// rounds are claimed one at a time, in order, so each pixel is still painted
// round after round, by whichever worker is free.
static int fill_next_round(const DrawJob* job, int band) {
    const DrawScratch* s = job->scratch;
    int32_t round = pool_count_read(&progress.rounds_filled[band]);
    if (round >= job->rounds || !round_projected(s, round) || !rows_handed_over(job, round, band) ||
        !pool_count_take(&progress.rounds_claimed[band], round))
        return 0;
    fill_round(job, round, band);
    pool_count_add(&progress.bands_done[round % s->ring_rounds], 1);
    pool_count_add(&progress.rounds_filled[band], 1);
    pool_count_add(&progress.fills_done, 1);
    return 1;
}

// One worker's draw: the next round of its own band or, failing that, of any
// band, as soon as it may be filled; else the next block whose place in the
// ring is free; else a wait, until every band has filled every round. A
// round is projected before any band fills it, and filled by every band
// before its place is projected again. The band that has filled the fewest
// rounds can always go on or have its round projected, so the draw never
// stalls, and a worker that starts late finds the work done.
static void draw_part(void* job_ptr, int worker, int workers) {
    const DrawJob* job = (const DrawJob*)job_ptr;
    const DrawScratch* s = job->scratch;
    if (workers > 1)
        memset(phase_row_work(s, worker, 0), 0, (size_t)PHASES * ROW_WORK_STRIDE * sizeof(int32_t));
    int64_t blocks = job->rounds * s->round_blocks;
    int64_t fills = job->rounds * s->workers;
    int turns = 0;
    while (pool_count_read(&progress.fills_done) < fills) {
        int filled = 0;
        for (int b = 0; b < s->workers && !filled; b++)
            filled = fill_next_round(job, (worker + b) % s->workers);
        if (filled) {
            turns = 0;
            continue;
        }
        int32_t block = pool_count_read(&progress.next_block);
        if (block < blocks && round_place_free(s, block / s->round_blocks) &&
            pool_count_take(&progress.next_block, block)) {
            project_block(job, block, worker);
            pool_count_add(&progress.blocks_done[(block / s->round_blocks) % s->ring_rounds], 1);
            turns = 0;
            continue;
        }
        pool_wait_turn(&turns);
    }
    // Every block is filled, so every block was moved before.
    if (job->keys)
        check_block_edges(job, worker, workers);
}

// Before the workers start: their start publishes it.
static void reset_progress(void) {
    progress.next_block.value.store(0, std::memory_order_relaxed);
    for (int r = 0; r < RING_ROUNDS; r++) {
        progress.blocks_done[r].value.store(0, std::memory_order_relaxed);
        progress.bands_done[r].value.store(0, std::memory_order_relaxed);
    }
    for (int b = 0; b < POOL_MAX_WORKERS; b++) {
        progress.rounds_filled[b].value.store(0, std::memory_order_relaxed);
        progress.rounds_claimed[b].value.store(0, std::memory_order_relaxed);
    }
    progress.fills_done.value.store(0, std::memory_order_relaxed);
}

// The trial's verdict on a draw that dropped: on again if it removed at
// least half the triangles.
static void judge_drop(int workers) {
    int64_t projected = 0, kept = 0;
    for (int w = 0; w < workers; w++) {
        projected += drop_count[w].projected;
        kept += drop_count[w].kept;
    }
    drop_trial.draws_off = kept * 2 <= projected ? 0 : DROP_RETRY;
}

// Draws every facet that passes the back-face test (when culling: facing >= 0,
// NaN fails) and the near test (600 > zoom * zsum strictly, NaN fails), in
// array order, as one flat grey triangle; with a motion, each block of facets
// moved by it once it is projected, and with keys each facet's key stored.
static void draw_facets(const Model* model, int cull_enabled, int32_t zoom, float max_facing,
                        const ViewerMotion* motion, Facet* moved, double* keys, ViewerDrawn* drawn) {
    int64_t count = model->count > 0 ? model->count : 0;
    int workers = pool_team_for(count, DRAW_WORKER_FACETS);
    DrawScratch* s = workers > 1 && team.capacity >= workers ? &team : &one_worker;
    if (s == &team && team.workers != workers) {
        team.workers = workers;  // a team of another size: its bands start even
        even_bands(&team);
    }
    int64_t per_round = (int64_t)s->round_blocks * DRAW_BLOCK_SIZE;
    int64_t rounds = (count + per_round - 1) / per_round;
    DrawJob job = {model,      motion, moved, keys, cull_enabled,      (double)zoom,
                   max_facing, rounds, s,     0,    keys_were_in_order};
    job.drop = drop_trial.draws_off == 0;
    if (job.drop)
        memset(drop_count, 0, (size_t)s->workers * sizeof drop_count[0]);
    else
        drop_trial.draws_off--;
    for (int w = 0; w < s->workers; w++)
        moved_blocks[w] = MovedBlocks{-INFINITY, INT64_MAX, 1};
    gfx_fill_prepare();
    reset_progress();
    if (s->workers == 1)
        draw_part(&job, 0, 1);
    else
        pool_run_parts(draw_part, &job, s->workers);
    if (keys && count > 0)
        join_moved_blocks(moved, s->workers, job.give_facing, drawn);
    if (job.drop)
        judge_drop(s->workers);
    if (s->workers > 1)
        balance_bands(s);
}

void viewer_draw_facets(const Model* model, int cull_enabled, int32_t zoom, float max_facing) {
    draw_facets(model, cull_enabled, zoom, max_facing, NULL, NULL, NULL, NULL);
}

void viewer_draw_and_move_facets(Model* model, int cull_enabled, int32_t zoom, float max_facing,
                                 const ViewerMotion* motion, double* keys, ViewerDrawn* drawn) {
    draw_facets(model, cull_enabled, zoom, max_facing, motion->passes > 0 ? motion : NULL, model->facets, keys, drawn);
}

static size_t round_up(size_t n) {
    return (n + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
}

// The team's scratch, in one allocation: the blocks of the ring's rounds with
// their triangles, each worker's projected block and its work by row.
int viewer_draw_reserve(int workers) {
    free(team.memory);
    team = DrawScratch{};
    if (workers <= 1)
        return 1;
    int per_worker = TEAM_ROUND_BLOCKS / workers > 0 ? TEAM_ROUND_BLOCKS / workers : 1;
    size_t blocks = (size_t)RING_ROUNDS * workers * per_worker;
    size_t triangle_bytes = round_up(BAND_CAPACITY * sizeof(DrawTriangle));
    size_t projected_bytes = round_up(DRAW_BLOCK_SIZE * sizeof(DrawTriangle));
    size_t work_bytes = (size_t)PHASES * ROW_WORK_STRIDE * sizeof(int32_t);
    size_t bytes = blocks * (sizeof(DrawBlock) + triangle_bytes) + workers * (projected_bytes + work_bytes);
    char* memory = (char*)malloc(ALIGNMENT + bytes);
    if (!memory)
        return 0;
    char* at = memory + (ALIGNMENT - (uintptr_t)memory % ALIGNMENT);
    team.memory = memory;
    team.workers = workers;
    team.capacity = workers;
    team.round_blocks = workers * per_worker;
    team.ring_rounds = RING_ROUNDS;
    team.blocks = (DrawBlock*)at;
    at += blocks * sizeof(DrawBlock);
    for (size_t i = 0; i < blocks; i++, at += triangle_bytes)
        team.blocks[i].triangles = (DrawTriangle*)at;
    team.projected = (DrawTriangle*)at;
    at += workers * projected_bytes;  // a multiple of ALIGNMENT: DRAW_BLOCK_SIZE triangles
    team.row_work = (int32_t*)at;
    even_bands(&team);
    return 1;
}
