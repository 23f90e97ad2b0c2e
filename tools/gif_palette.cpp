// Palettes of the colours that frames use: counted in an open hash table of
// the 24-bit colours, then looked up once more for each pixel's index.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "tools/gif.h"

enum : uint32_t { NO_COLOUR = 0xFFFFFFFFu };  // an empty slot: colours have a zero top byte

// The colours met so far, their counts and, once a palette is made, their index.
struct ColourTable {
    uint32_t* colours;
    uint64_t* counts;
    uint8_t* index;
    uint32_t mask;  // slots - 1, slots a power of two
    uint32_t used;
};

static uint32_t slot_of(uint32_t colour, uint32_t mask) {
    return (colour * 2654435761u) >> 8 & mask;
}

static int table_init(ColourTable* table, uint32_t slots) {
    table->colours = (uint32_t*)malloc(slots * sizeof(uint32_t));
    table->counts = (uint64_t*)calloc(slots, sizeof(uint64_t));
    table->index = (uint8_t*)calloc(slots, 1);
    table->mask = slots - 1;
    table->used = 0;
    if (!table->colours || !table->counts || !table->index)
        return 0;
    memset(table->colours, 0xFF, slots * sizeof(uint32_t));
    return 1;
}

static void table_free(ColourTable* table) {
    free(table->colours);
    free(table->counts);
    free(table->index);
}

// The slot of colour, or the empty one where it would go.
static uint32_t find(const ColourTable* table, uint32_t colour) {
    uint32_t s = slot_of(colour, table->mask);
    while (table->colours[s] != colour && table->colours[s] != NO_COLOUR)
        s = (s + 1) & table->mask;
    return s;
}

// Doubles the slots, keeping every colour and its count.
static int grow(ColourTable* table) {
    ColourTable bigger;
    if (!table_init(&bigger, (table->mask + 1) * 2)) {
        table_free(&bigger);
        return 0;
    }
    for (uint32_t s = 0; s <= table->mask; s++) {
        if (table->colours[s] == NO_COLOUR)
            continue;
        uint32_t t = find(&bigger, table->colours[s]);
        bigger.colours[t] = table->colours[s];
        bigger.counts[t] = table->counts[s];
    }
    bigger.used = table->used;
    table_free(table);
    *table = bigger;
    return 1;
}

// Counts the pixels' colours, stopping once more than limit are found;
// runs of one colour cost one lookup.
static int count_colours(ColourTable* table, const uint32_t* pixels, size_t count, uint32_t limit) {
    size_t i = 0;
    while (i < count && table->used <= limit) {
        uint32_t colour = pixels[i] & 0xFFFFFFu;
        size_t run = 1;
        while (i + run < count && (pixels[i + run] & 0xFFFFFFu) == colour)
            run++;
        uint32_t s = find(table, colour);
        if (table->colours[s] == NO_COLOUR) {
            if (2 * (table->used + 1) > table->mask + 1) {
                if (!grow(table))
                    return 0;
                s = find(table, colour);
            }
            table->colours[s] = colour;
            table->used++;
        }
        table->counts[s] += run;
        i += run;
    }
    return 1;
}

struct Counted {
    uint32_t colour;
    uint64_t count;
};

static uint32_t distance(uint32_t a, uint32_t b) {
    int32_t dr = (int32_t)(a >> 16 & 0xFF) - (int32_t)(b >> 16 & 0xFF);
    int32_t dg = (int32_t)(a >> 8 & 0xFF) - (int32_t)(b >> 8 & 0xFF);
    int32_t db = (int32_t)(a & 0xFF) - (int32_t)(b & 0xFF);
    return (uint32_t)(dr * dr + dg * dg + db * db);
}

// The index of the palette colour nearest to colour; ties to the smaller value,
// which comes first in the ascending palette.
static uint8_t nearest(const GifPalette* palette, uint32_t colour) {
    int32_t best = 0;
    for (int32_t i = 1; i < palette->count; i++) {
        if (distance(palette->colours[i], colour) < distance(palette->colours[best], colour))
            best = i;
    }
    return (uint8_t)best;
}

// The palette of the table's colours (the most frequent GIF_COLOURS of them),
// ascending, and every colour's index in the table.
static int make_palette(ColourTable* table, GifPalette* palette) {
    Counted* all = (Counted*)malloc((table->used + 1) * sizeof(Counted));
    if (!all)
        return 0;
    uint32_t n = 0;
    for (uint32_t s = 0; s <= table->mask; s++) {
        if (table->colours[s] != NO_COLOUR)
            all[n++] = Counted{table->colours[s], table->counts[s]};
    }
    if (n > GIF_COLOURS) {
        std::sort(all, all + n, [](const Counted& a, const Counted& b) {
            return a.count != b.count ? a.count > b.count : a.colour < b.colour;
        });
    }
    palette->count = n < GIF_COLOURS ? (int32_t)n : GIF_COLOURS;
    for (int32_t i = 0; i < palette->count; i++)
        palette->colours[i] = all[i].colour;
    free(all);
    std::sort(palette->colours, palette->colours + palette->count);
    for (uint32_t s = 0; s <= table->mask; s++) {
        if (table->colours[s] != NO_COLOUR)
            table->index[s] = nearest(palette, table->colours[s]);
    }
    return 1;
}

static void index_pixels(const ColourTable* table, const uint32_t* pixels, size_t count, uint8_t* out) {
    uint32_t last = NO_COLOUR;
    uint8_t last_index = 0;
    for (size_t i = 0; i < count; i++) {
        uint32_t colour = pixels[i] & 0xFFFFFFu;
        if (colour != last) {
            last = colour;
            last_index = table->index[find(table, colour)];
        }
        out[i] = last_index;
    }
}

// The frames' colours counted in table, from its start, up to more than limit.
static int count_frames(ColourTable* table, const uint32_t* pixels, size_t count, uint32_t limit) {
    return table_init(table, 1024) && count_colours(table, pixels, count, limit);
}

// One palette for all frames when the colours fit in it; returns -1 when they do not.
static int index_shared(const uint32_t* pixels, size_t frame_size, int32_t frame_count, GifIndexed* owned) {
    ColourTable table;
    int ok = count_frames(&table, pixels, frame_size * (size_t)frame_count, GIF_COLOURS);
    if (ok && table.used > GIF_COLOURS) {
        table_free(&table);
        return -1;
    }
    ok = ok && make_palette(&table, &owned->palettes[0]);
    if (ok)
        index_pixels(&table, pixels, frame_size * (size_t)frame_count, owned->indices);
    table_free(&table);
    return ok;
}

// A palette for each frame.
static int index_each(const uint32_t* pixels, size_t frame_size, int32_t frame_count, GifIndexed* owned) {
    for (int32_t k = 0; k < frame_count; k++) {
        ColourTable table;
        const uint32_t* frame = pixels + frame_size * (size_t)k;
        int ok = count_frames(&table, frame, frame_size, UINT32_MAX) && make_palette(&table, &owned->palettes[k]);
        if (ok)
            index_pixels(&table, frame, frame_size, owned->indices + frame_size * (size_t)k);
        table_free(&table);
        if (!ok)
            return 0;
    }
    return 1;
}

int gif_index(const uint32_t* pixels, int32_t width, int32_t height, int32_t frame_count, GifAnimation* animation,
              GifIndexed* owned) {
    size_t frame_size = (size_t)width * (size_t)height;
    owned->palettes = (GifPalette*)malloc((size_t)frame_count * sizeof(GifPalette));
    owned->frames = (GifFrame*)malloc((size_t)frame_count * sizeof(GifFrame));
    owned->indices = (uint8_t*)malloc(frame_size * (size_t)frame_count);
    if (!owned->palettes || !owned->frames || !owned->indices)
        return 0;
    int shared = index_shared(pixels, frame_size, frame_count, owned);
    if (shared == 0 || (shared < 0 && !index_each(pixels, frame_size, frame_count, owned)))
        return 0;
    for (int32_t k = 0; k < frame_count; k++)
        owned->frames[k] = GifFrame{owned->indices + frame_size * (size_t)k,
                                    shared > 0 ? nullptr : &owned->palettes[k]};
    animation->width = width;
    animation->height = height;
    animation->frame_count = frame_count;
    animation->palette = shared > 0 ? &owned->palettes[0] : nullptr;
    animation->frames = owned->frames;
    return 1;
}

void gif_free(GifIndexed* owned) {
    free(owned->palettes);
    free(owned->frames);
    free(owned->indices);
    *owned = GifIndexed{nullptr, nullptr, nullptr};
}
