// Whether a version of a file reads as a whole model: the test a file that
// another program is writing must pass before it replaces the one shown. A
// binary file is whole when its size is exactly its count's records, a text
// file when its last facet is followed by "endsolid" (model_load_whole then
// asks for a finite facet too).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "model/model.h"

enum {
    HEADER_BYTES = 84,   // a binary's header, its count last
    TAIL_BYTES = 65536,  // the end of a text file that must hold its last "endsolid"
};

static int is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether [word, word + length) is one of the words, of any case.
static int is_one_of(const unsigned char* word, size_t length, const char* const* words) {
    for (; *words; words++) {
        size_t n = strlen(*words);
        if (n != length)
            continue;
        size_t i = 0;
        while (i < n && (word[i] | 0x20) == (unsigned char)(*words)[i])
            i++;
        if (i == n)
            return 1;
    }
    return 0;
}

// The words of a facet or a new solid: none may follow the last "endsolid".
static const char* const body_words[] = {"solid", "facet", "endfacet", "outer", "loop", "endloop", "vertex", nullptr};
static const char* const end_word[] = {"endsolid", nullptr};

// Whether the tail's last "endsolid" is followed by its name alone, on its
// line. The tail's first word is skipped unless the tail starts the file,
// since it may be the end of a longer word.
static int ends_with_endsolid(const unsigned char* tail, size_t size, int starts_file) {
    const unsigned char* end = tail + size;
    const unsigned char* p = tail;
    if (!starts_file)
        while (p < end && !is_space(*p))
            p++;
    int ended = 0;
    while (p < end) {
        while (p < end && is_space(*p))
            p++;
        const unsigned char* word = p;
        while (p < end && !is_space(*p))
            p++;
        size_t length = (size_t)(p - word);
        if (length == 0)
            break;
        if (is_one_of(word, length, end_word)) {
            ended = 1;
            while (p < end && *p != '\n')  // the rest of its line is its name, whatever its words
                p++;
        } else if (is_one_of(word, length, body_words))
            ended = 0;
    }
    return ended;
}

static int check_text(ModelSource* source, ModelCheck* check) {
    int64_t start = source->size > TAIL_BYTES ? source->size - TAIL_BYTES : 0;
    unsigned char* tail = (unsigned char*)malloc(TAIL_BYTES);
    if (!tail)
        return 0;
    size_t got = model_source_seek(source, start) ? model_source_read(source, tail, TAIL_BYTES) : 0;
    if (!ends_with_endsolid(tail, got, start == 0))
        check->problem = MODEL_UNENDED_TEXT;
    free(tail);
    return !source->failed;
}

static int check_binary(ModelSource* source, ModelCheck* check) {
    unsigned char head[HEADER_BYTES];
    size_t got = model_source_seek(source, 0) ? model_source_read(source, head, sizeof head) : 0;
    if (source->failed)
        return 0;
    if (got < sizeof head) {
        check->problem = MODEL_SHORT_BINARY;
        return 1;
    }
    uint64_t count = model_claimed_count(head);
    check->count = (int64_t)count;
    if (!model_holds_count(source->size, count))
        check->problem = MODEL_SHORT_BINARY;
    return 1;
}

int model_check_whole(ModelSource* source, ModelCheck* check) {
    *check = ModelCheck{MODEL_WHOLE, source->size, -1};
    if (source->size < 0)
        return 0;
    if (source->size == 0) {
        check->problem = MODEL_EMPTY;
        return 1;
    }
    ModelFormat format = model_detect_format(source);
    if (source->failed)
        return 0;
    return format == MODEL_TEXT ? check_text(source, check) : check_binary(source, check);
}
