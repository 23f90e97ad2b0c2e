// The text reader: words through one bounded buffer, each facet parsed
// straight into the model's array, which grows by estimates from the file's
// size, never per facet. With several workers, each buffer's worth is cut
// into parts at lines that begin with "facet" and the parts are read at once.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/model.h"
#include "pages/pages.h"
#include "pool/pool.h"

enum {
    BUFFER_BYTES = 1 << 20,    // the read buffer of one worker
    BLOCK_BYTES = 16 << 20,    // the read buffer shared by several workers
    PARALLEL_BYTES = 4 << 20,  // smaller files are read by one worker
    BUFFER_PAD = 48,           // the two sentinels, then room for 16-byte loads from them
    MAX_WORD = 4096,           // a longer word is no number (nor keyword)
    FIRST_FACETS = 4096,       // storage before the file's density is known
    MIN_FACET_TEXT = 85,       // 53 keyword letters, 12 one-digit numbers, 20 spaces
};

// The read buffer and its cursor. data_end[0] is a space, so every word scan
// stops at the end of the data; data_end[1] is not, so every whitespace scan
// stops there too.
struct TextScan {
    ModelSource* source;  // none for a part already in memory
    char* buffer;         // capacity + BUFFER_PAD bytes
    size_t capacity;
    const char* cursor;
    const char* data_end;
    int file_ended;  // no bytes beyond data_end
    int64_t before;  // file bytes before buffer[0]
};

// A word in the buffer; length 0 for a word too long for the buffer.
struct Word {
    const char* text;
    size_t length;
};

// The facets read so far, in one heap block.
struct FacetStore {
    Facet* facets;
    int32_t count;
    int32_t capacity;
    int32_t failed;  // the facet count whose storage could not be had
    int fixed;       // a part's share of the array: never grown
};

// Space, tab, line feed and carriage return, by one shift of a 64-bit mask.
static inline int is_space(char c) {
    unsigned char u = (unsigned char)c;
    return u <= ' ' && (0x100002600ull >> u & 1);
}

// Bit i set when p[i] is whitespace, for the 16 bytes from p. Words and runs
// of whitespace are mostly shorter than that, so a scan is one load and a
// count of trailing bits, not a branch per byte (whose exits mispredict).
static inline uint32_t space_mask(const char* p) {
#if defined(__SSE2__)
    __m128i bytes = _mm_loadu_si128((const __m128i*)p);
    __m128i space = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    __m128i control = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')),
                                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
    return (uint32_t)_mm_movemask_epi8(_mm_or_si128(space, control));
#else
    uint32_t mask = 0;
    for (int i = 0; i < 16; i++)
        mask |= (uint32_t)is_space(p[i]) << i;
    return mask;
#endif
}

// The first whitespace byte from p on; the data's sentinel stops it.
static inline const char* word_end(const char* p) {
    for (;;) {
        uint32_t mask = space_mask(p);
        if (mask)
            return p + __builtin_ctz(mask);
        p += 16;
    }
}

// The first byte from p on that is not whitespace; the sentinel stops it.
static inline const char* space_end(const char* p) {
    for (;;) {
        uint32_t mask = ~space_mask(p) & 0xFFFF;
        if (mask)
            return p + __builtin_ctz(mask);
        p += 16;
    }
}

// ---- The buffer.

static void seal(TextScan* s) {
    char* end = s->buffer + (s->data_end - s->buffer);
    end[0] = ' ';
    end[1] = 'x';
}

// Keeps the bytes from `keep` to the end of the data, moved to the front, and
// reads as many more as fit. Returns 0 when no byte was added.
static int refill(TextScan* s, const char* keep) {
    if (s->file_ended)
        return 0;
    size_t kept = (size_t)(s->data_end - keep);
    s->before += keep - s->buffer;
    memmove(s->buffer, keep, kept);
    size_t room = s->capacity - kept;
    size_t got = model_source_read(s->source, s->buffer + kept, room);
    if (got < room)
        s->file_ended = 1;
    s->cursor = s->buffer;
    s->data_end = s->buffer + kept + got;
    seal(s);
    return got > 0;
}

// The word at p touches the end of the data and the file goes on: the
// word is moved to the front and completed, or, when it fills the whole
// buffer, skipped to its end and handed on as a word of length 0.
static __attribute__((noinline)) int word_across(TextScan* s, const char* p, Word* w) {
    int whole = 1;
    for (;;) {
        if (p == s->buffer) {
            whole = 0;
            p = s->data_end;
        }
        refill(s, p);
        p = s->cursor;
        const char* q = word_end(p);
        if (q < s->data_end || s->file_ended) {
            w->text = p;
            w->length = whole ? (size_t)(q - p) : 0;
            s->cursor = q;
            return 1;
        }
        if (!whole)
            p = s->data_end;
    }
}

// The next word, or 0 at the end of the file.
static inline int next_word(TextScan* s, Word* w) {
    const char* p = s->cursor;
    for (;;) {
        p = space_end(p);
        if (p < s->data_end)
            break;
        if (!refill(s, s->data_end)) {
            s->cursor = s->data_end;
            return 0;
        }
        p = s->cursor;
    }
    const char* q = word_end(p);
    if (q == s->data_end && !s->file_ended)
        return word_across(s, p, w);
    w->text = p;
    w->length = (size_t)(q - p);
    s->cursor = q;
    return 1;
}

// Past the next line feed, or to the end of the file.
static void skip_line(TextScan* s) {
    for (;;) {
        const char* p = s->cursor;
        const char* lf = (const char*)memchr(p, '\n', (size_t)(s->data_end - p));
        if (lf) {
            s->cursor = lf + 1;
            return;
        }
        if (!refill(s, s->data_end)) {
            s->cursor = s->data_end;
            return;
        }
    }
}

// ---- Words.

// A keyword of up to 8 letters as one little-endian 64-bit value.
static constexpr uint64_t keyword(const char* text) {
    uint64_t value = 0;
    for (int i = 0; text[i]; i++)
        value |= (uint64_t)(unsigned char)text[i] << (8 * i);
    return value;
}

static constexpr size_t keyword_length(const char* text) {
    size_t n = 0;
    while (text[n])
        n++;
    return n;
}

// Whether the word is the lowercase keyword in any case. Setting bit 5 of
// every byte maps exactly the upper and lower case of a letter to the lower.
static inline int word_is(const Word* w, uint64_t key, size_t length) {
    if (w->length != length)
        return 0;
    uint64_t bytes;
    memcpy(&bytes, w->text, 8);  // within the buffer's padding
    uint64_t mask = length >= 8 ? ~0ull : (1ull << (8 * length)) - 1;
    return ((bytes | 0x2020202020202020ull) & mask) == key;
}

#define WORD_IS(w, text) word_is(w, keyword(text), keyword_length(text))

// Words longer than MAX_WORD are no number however they are cut, so every
// buffer size and split reads the same facets.
static inline int number_word(const Word* w, float* value) {
    return w->length > 0 && w->length <= MAX_WORD && model_parse_float(w->text, w->length, value);
}

// ---- Facets.

enum FacetRead {
    FACET_READ,
    FACET_BROKEN,  // w holds the word that broke it, to be looked at again
    FACET_FILE_END,
};

// The words after "facet": normal, three numbers, outer loop, three vertices
// of three numbers, endloop, endfacet.
static FacetRead read_facet(TextScan* s, Facet* f, Word* w) {
    if (!next_word(s, w))
        return FACET_FILE_END;
    if (!WORD_IS(w, "normal"))
        return FACET_BROKEN;
    for (int a = 0; a < 3; a++) {
        if (!next_word(s, w))
            return FACET_FILE_END;
        if (!number_word(w, &f->normal[a]))
            return FACET_BROKEN;
    }
    if (!next_word(s, w))
        return FACET_FILE_END;
    if (!WORD_IS(w, "outer"))
        return FACET_BROKEN;
    if (!next_word(s, w))
        return FACET_FILE_END;
    if (!WORD_IS(w, "loop"))
        return FACET_BROKEN;
    for (int k = 0; k < 3; k++) {
        if (!next_word(s, w))
            return FACET_FILE_END;
        if (!WORD_IS(w, "vertex"))
            return FACET_BROKEN;
        for (int a = 0; a < 3; a++) {
            if (!next_word(s, w))
                return FACET_FILE_END;
            if (!number_word(w, &f->vertex[k][a]))
                return FACET_BROKEN;
        }
    }
    if (!next_word(s, w))
        return FACET_FILE_END;
    if (!WORD_IS(w, "endloop"))
        return FACET_BROKEN;
    if (!next_word(s, w))
        return FACET_FILE_END;
    if (!WORD_IS(w, "endfacet"))
        return FACET_BROKEN;
    return FACET_READ;
}

// ---- Storage.

static int64_t smaller(int64_t a, int64_t b) {
    return a < b ? a : b;
}

// Room for at least `need` more facets: as many as the rest of the file
// holds at the density read so far, a little more, and room for one more
// buffer's worth of parts; at least an eighth more than now.
static int grow(FacetStore* store, const TextScan* s, int64_t size, int64_t need) {
    if (store->fixed)
        return 0;
    const int64_t most = smaller(INT32_MAX, (int64_t)(SIZE_MAX / sizeof(Facet)));
    int64_t read = s->before + (s->cursor - s->buffer);
    int64_t least = (int64_t)store->capacity + store->capacity / 8 + FIRST_FACETS;
    if (least < store->count + need)
        least = store->count + need;
    least = smaller(most, least);
    int64_t wanted = least;
    if (store->count > 0 && read > 0 && size > read)
        wanted = smaller(most, (int64_t)((double)store->count * (double)size / (double)read * 1.0625) +
                                   (need > FIRST_FACETS ? need : (int64_t)FIRST_FACETS));
    if (wanted < least)
        wanted = least;
    if (store->capacity == 0 && wanted > FIRST_FACETS && need <= FIRST_FACETS)
        wanted = FIRST_FACETS;
    // The estimate, or if that cannot be had the least growth.
    Facet* facets = nullptr;
    for (int attempt = 0; attempt < 2 && !facets; attempt++) {
        if (attempt == 1)
            wanted = least;
        facets = (Facet*)realloc(store->facets, (size_t)wanted * sizeof(Facet));
    }
    if (!facets) {
        store->failed = (int32_t)wanted;
        return 0;
    }
    pages_advise(facets, (size_t)wanted * sizeof(Facet));  // the part still to be written
    store->facets = facets;
    store->capacity = (int32_t)wanted;
    return 1;
}

// The block cut to the facets kept; none, no block.
static void finish(FacetStore* store) {
    if (store->count == 0) {
        free(store->facets);
        store->facets = nullptr;
        return;
    }
    Facet* facets = (Facet*)realloc(store->facets, (size_t)store->count * sizeof(Facet));
    if (facets)
        store->facets = facets;
}

// Every facet of the file into store; 0 when storage runs out.
static int read_facets(TextScan* s, FacetStore* store, int64_t size) {
    Facet spare;  // where facets beyond INT32_MAX are parsed and dropped
    Word w;
    int have = next_word(s, &w);
    while (have) {
        if (WORD_IS(&w, "facet")) {
            if (store->count == store->capacity && store->count < INT32_MAX && !grow(store, s, size, 1))
                return 0;
            Facet* slot = store->count < INT32_MAX ? &store->facets[store->count] : &spare;
            FacetRead read = read_facet(s, slot, &w);
            if (read == FACET_READ) {
                if (store->count < INT32_MAX)
                    store->count++;
                have = next_word(s, &w);
            } else {
                have = read == FACET_BROKEN;
            }
        } else if (WORD_IS(&w, "solid") || WORD_IS(&w, "endsolid")) {
            skip_line(s);  // the name: any bytes
            have = next_word(s, &w);
        } else {
            have = next_word(s, &w);
        }
    }
    return 1;
}

// ---- Parts read at once.

// A line that begins with "facet": a line feed, spaces, tabs or carriage
// returns, then the word. Nothing before it on its line can be a solid's
// name, so reading from one word on gives every facet from there exactly as
// reading the whole file does: the facet before it is complete, or broken by
// this word either way. Returns the word, or null.
static const char* facet_after_line_feed(const char* lf, const char* end) {
    const char* p = lf + 1;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
        p++;
    if (end - p < 6 || !is_space(p[5]))
        return nullptr;
    Word w = {p, 5};
    return WORD_IS(&w, "facet") ? p : nullptr;
}

// The first such word after `from` and before `end`, or `end`.
static const char* next_facet_line(const char* from, const char* end) {
    for (;;) {
        const char* lf = (const char*)memchr(from, '\n', (size_t)(end - from));
        if (!lf)
            return end;
        const char* word = facet_after_line_feed(lf, end);
        if (word)
            return word;
        from = lf + 1;
    }
}

// The last such word after `begin`, or null.
static const char* last_facet_line(const char* begin, const char* end) {
    for (const char* p = end - 1; p > begin; p--) {
        if (*p != '\n')
            continue;
        const char* word = facet_after_line_feed(p, end);
        if (word)
            return word;
    }
    return nullptr;
}

// One buffer's worth cut into parts, each read into its own stretch of the
// array, large enough for the most facets its bytes can hold.
struct PartsJob {
    const char* start[POOL_MAX_WORKERS + 1];  // part w is [start[w], start[w + 1])
    const char* data_end;                     // the sealed end of the last part, if it ends the data
    Facet* facets;                            // the array after the facets kept so far
    int32_t first[POOL_MAX_WORKERS];          // part w's stretch of it
    int32_t room[POOL_MAX_WORKERS];
    int32_t read[POOL_MAX_WORKERS];  // facets read by part w
    int overflowed;                  // a stretch was too small: never, by its size
};

// Reads part `worker`. A part that ends where the next begins ends at the
// whitespace byte before that part's "facet", which is not whitespace, so
// the two sentinels are already there.
static void read_part(void* job_data, int worker, int workers) {
    (void)workers;
    PartsJob* job = (PartsJob*)job_data;
    const char* begin = job->start[worker];
    const char* end = job->start[worker + 1];
    job->read[worker] = 0;
    if (begin == end)
        return;
    TextScan s;
    s.source = nullptr;
    s.buffer = (char*)begin;
    s.capacity = (size_t)(end - begin);
    s.cursor = begin;
    s.data_end = end == job->data_end ? end : end - 1;
    s.file_ended = 1;
    s.before = 0;
    FacetStore part = {job->facets + job->first[worker], 0, job->room[worker], 0, 1};
    if (!read_facets(&s, &part, -1))
        job->overflowed = 1;
    job->read[worker] = part.count;
}

// Reads [begin, end) in `workers` parts of about equal size into the array,
// facets in file order. end is a line beginning with "facet", or the data's
// sealed end.
static int read_parts(const char* begin, const char* end, const char* data_end, FacetStore* store, int workers) {
    PartsJob job;
    job.start[0] = begin;
    for (int w = 1; w < workers; w++) {
        const char* target = begin + (end - begin) * (int64_t)w / workers;
        if (target < job.start[w - 1])
            target = job.start[w - 1];
        job.start[w] = next_facet_line(target, end);
    }
    job.start[workers] = end;
    job.data_end = data_end;
    job.facets = store->facets + store->count;
    job.overflowed = 0;
    int32_t first = 0;
    for (int w = 0; w < workers; w++) {
        job.first[w] = first;
        job.room[w] = (int32_t)((job.start[w + 1] - job.start[w]) / MIN_FACET_TEXT + 1);
        first += job.room[w];
    }
    pool_run_parts(read_part, &job, workers);
    if (job.overflowed)
        return 0;
    for (int w = 0; w < workers; w++) {
        memmove(store->facets + store->count, job.facets + job.first[w], (size_t)job.read[w] * sizeof(Facet));
        store->count += job.read[w];
    }
    return 1;
}

// Buffer after buffer, each read in parts up to its last line that begins
// with "facet"; the rest moves to the front of the next. A buffer without
// such a line is read on by one worker to the end of the file.
static int read_blocks(TextScan* s, FacetStore* store, int64_t size, int workers) {
    for (;;) {
        const char* end = s->file_ended ? s->data_end : last_facet_line(s->cursor, s->data_end);
        if (!end)
            return read_facets(s, store, size);
        int64_t need = (end - s->cursor) / MIN_FACET_TEXT + workers;
        if (store->count + need > INT32_MAX)
            return read_facets(s, store, size);  // the last facets: the one reader keeps the count
        if ((!store->facets || store->capacity - store->count < need) && !grow(store, s, size, need))
            return 0;
        if (!read_parts(s->cursor, end, s->data_end, store, workers)) {
            store->failed = store->count;
            return 0;
        }
        s->cursor = end;
        if (s->file_ended)
            return 1;
        refill(s, end);
    }
}

ModelLoadResult model_read_text(ModelSource* source, Model* model) {
    model->facets = nullptr;
    model->count = 0;
    int64_t size = source->size;
    if (!model_source_seek(source, 0))
        return MODEL_CANNOT_OPEN;
    int workers = pool_workers();
    int parallel = workers > 1 && size >= PARALLEL_BYTES;
    TextScan s;
    s.source = source;
    s.capacity = parallel ? BLOCK_BYTES : BUFFER_BYTES;
    s.buffer = (char*)malloc(s.capacity + BUFFER_PAD);
    if (!s.buffer)
        return MODEL_CANNOT_ALLOCATE;
    s.data_end = s.buffer;
    s.cursor = s.buffer;
    s.file_ended = 0;
    s.before = 0;
    refill(&s, s.buffer);
    if (s.data_end - s.buffer >= 3 && memcmp(s.buffer, "\xEF\xBB\xBF", 3) == 0)
        s.cursor += 3;
    FacetStore store = {nullptr, 0, 0, 0, 0};
    int stored = parallel ? read_blocks(&s, &store, size, workers) : read_facets(&s, &store, size);
    free(s.buffer);
    if (!stored) {
        free(store.facets);
        model->count = store.failed;
        return MODEL_CANNOT_ALLOCATE;
    }
    finish(&store);
    model->facets = store.facets;
    model->count = store.count;
    return MODEL_LOADED;
}
