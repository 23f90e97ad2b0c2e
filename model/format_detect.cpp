// Telling the text form from binary records. Conservative: many binary
// exporters begin the header with "solid", so a size that fits the count
// decides for binary, and text needs a facet or the solid's end to follow.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "model/model.h"

enum {
    PROBE_BYTES = 16384,  // the first line and the word after it must lie within
    RECORDS_OFFSET = 84,
    RECORD_BYTES = 50,
};

static int is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

uint64_t model_claimed_count(const unsigned char* head) {
    return (uint64_t)head[80] | (uint64_t)head[81] << 8 | (uint64_t)head[82] << 16 | (uint64_t)head[83] << 24;
}

int model_holds_count(int64_t size, uint64_t count) {
    return size >= 0 && (uint64_t)size == RECORDS_OFFSET + RECORD_BYTES * count;
}

// A size of exactly 84 + 50 x the count the header claims.
static int size_fits_count(int64_t size, const unsigned char* probe, size_t got) {
    return got >= RECORDS_OFFSET && model_holds_count(size, model_claimed_count(probe));
}

// Whether the word at *at, of any case, is `word` followed by whitespace or
// the end of the file (when the probe ends there); moves *at past it if so.
static int take_word(const unsigned char** at, const unsigned char* end, int file_ends, const char* word) {
    size_t length = strlen(word);
    const unsigned char* p = *at;
    if ((size_t)(end - p) < length)
        return 0;
    for (size_t i = 0; i < length; i++)
        if ((p[i] | 0x20) != (unsigned char)word[i])
            return 0;
    if (p + length < end ? !is_space(p[length]) : !file_ends)
        return 0;
    *at = p + length;
    return 1;
}

static const unsigned char* skip_space(const unsigned char* p, const unsigned char* end) {
    while (p < end && is_space(*p))
        p++;
    return p;
}

// "solid", the rest of its line, then "facet" or "endsolid" as the next word.
static int looks_like_text(const unsigned char* p, const unsigned char* end, int file_ends) {
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    p = skip_space(p, end);
    if (!take_word(&p, end, file_ends, "solid"))
        return 0;
    const unsigned char* line_end = (const unsigned char*)memchr(p, '\n', (size_t)(end - p));
    if (!line_end)
        return 0;
    p = skip_space(line_end + 1, end);
    return take_word(&p, end, file_ends, "facet") || take_word(&p, end, file_ends, "endsolid");
}

ModelFormat model_detect_format(ModelSource* source) {
    unsigned char probe[PROBE_BYTES];
    int64_t size = source->size;
    size_t got = model_source_seek(source, 0) ? model_source_read(source, probe, sizeof probe) : 0;
    if (size_fits_count(size, probe, got))
        return MODEL_BINARY;
    return looks_like_text(probe, probe + got, got < sizeof probe) ? MODEL_TEXT : MODEL_BINARY;
}
