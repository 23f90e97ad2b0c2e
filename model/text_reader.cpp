// The text reader: words through one bounded buffer, each facet parsed
// straight into the model's array, which grows by estimates from the file's
// size, never per facet.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/model.h"

enum {
    BUFFER_BYTES = 1 << 20,  // the read buffer; a longer word is no keyword or number
    BUFFER_PAD = 48,         // the two sentinels, then room for 16-byte loads from them
    FIRST_FACETS = 4096,     // storage before the file's density is known
};

// The read buffer and its cursor. data_end[0] is a space, so every word scan
// stops at the end of the data; data_end[1] is not, so every whitespace scan
// stops there too.
struct TextScan {
    FILE* file;
    char* buffer;          // BUFFER_BYTES + BUFFER_PAD
    const char* cursor;
    const char* data_end;
    int file_ended;        // no bytes beyond data_end
    int64_t before;        // file bytes before buffer[0]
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
    __m128i space = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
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
    size_t room = BUFFER_BYTES - kept;
    size_t got = fread(s->buffer + kept, 1, room, s->file);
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

static inline int number_word(const Word* w, float* value) {
    return w->length > 0 && model_parse_float(w->text, w->length, value);
}

// ---- Facets.

enum FacetRead {
    FACET_READ,
    FACET_BROKEN,    // w holds the word that broke it, to be looked at again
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

// Room for more facets: as many as the rest of the file holds at the density
// read so far, and a little more; at least an eighth more than now.
static int grow(FacetStore* store, const TextScan* s, long size) {
    const int64_t most = smaller(INT32_MAX, (int64_t)(SIZE_MAX / sizeof(Facet)));
    int64_t read = s->before + (s->cursor - s->buffer);
    int64_t least = smaller(most, (int64_t)store->capacity + store->capacity / 8 + FIRST_FACETS);
    int64_t wanted = least;
    if (store->count > 0 && read > 0 && size > read)
        wanted = smaller(most, (int64_t)((double)store->count * (double)size / (double)read * 1.0625) +
                                   FIRST_FACETS);
    if (wanted < least)
        wanted = least;
    if (store->capacity == 0)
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

static long file_size(FILE* file) {
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    fseek(file, 0, SEEK_SET);
    return size;
}

// Every facet of the file into store; 0 when storage runs out.
static int read_facets(TextScan* s, FacetStore* store, long size) {
    Facet spare;  // where facets beyond INT32_MAX are parsed and dropped
    Word w;
    int have = next_word(s, &w);
    while (have) {
        if (WORD_IS(&w, "facet")) {
            if (store->count == store->capacity && store->count < INT32_MAX && !grow(store, s, size))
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

ModelLoadResult model_read_text(FILE* file, Model* model) {
    model->facets = nullptr;
    model->count = 0;
    long size = file_size(file);
    TextScan s;
    s.file = file;
    s.buffer = (char*)malloc(BUFFER_BYTES + BUFFER_PAD);
    if (!s.buffer)
        return MODEL_CANNOT_ALLOCATE;
    s.data_end = s.buffer;
    s.cursor = s.buffer;
    s.file_ended = 0;
    s.before = 0;
    refill(&s, s.buffer);
    if (s.data_end - s.buffer >= 3 && memcmp(s.buffer, "\xEF\xBB\xBF", 3) == 0)
        s.cursor += 3;
    FacetStore store = {nullptr, 0, 0, 0};
    int stored = read_facets(&s, &store, size);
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
