// GIF through giflib's sequential writer: the screen with the shared
// palette, the loop extension, then each frame's delay and its rows.
#include <gif_lib.h>
#include <stdlib.h>

#include "tools/gif.h"

static int write_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
    return (int)fwrite(bytes, 1, (size_t)count, (FILE*)gif->UserData);
}

// giflib's colour map of the palette, padded to a power of two as GIF wants; null without memory.
static ColorMapObject* colour_map(const GifPalette* palette) {
    int size = 2;
    while (size < palette->count)
        size *= 2;
    GifColorType colours[GIF_COLOURS] = {};
    for (int32_t i = 0; i < palette->count; i++) {
        colours[i].Red = (GifByteType)(palette->colours[i] >> 16);
        colours[i].Green = (GifByteType)(palette->colours[i] >> 8);
        colours[i].Blue = (GifByteType)palette->colours[i];
    }
    return GifMakeMapObject(size, colours);
}

// NETSCAPE2.0's block: sub-block 1, loop count 0 (forever).
static int put_loop(GifFileType* gif) {
    static const GifByteType application[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[3] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof application, application) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

// The graphic control block: no transparency, the frame left in place, the delay.
static int put_delay(GifFileType* gif, int32_t delay) {
    GifByteType control[4] = {1 << 2, (GifByteType)(delay & 0xFF), (GifByteType)(delay >> 8 & 0xFF), 0};
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control) == GIF_OK;
}

static int put_frame(GifFileType* gif, const GifAnimation* animation, const GifFrame* frame) {
    ColorMapObject* own = frame->palette ? colour_map(frame->palette) : nullptr;
    int ok = (!frame->palette || own) && put_delay(gif, animation->delay) &&
             EGifPutImageDesc(gif, 0, 0, animation->width, animation->height, false, own) == GIF_OK;
    for (int32_t y = 0; ok && y < animation->height; y++) {
        GifPixelType* row = (GifPixelType*)frame->indices + (size_t)y * (size_t)animation->width;
        ok = EGifPutLine(gif, row, animation->width) == GIF_OK;
    }
    GifFreeMapObject(own);
    return ok;
}

int gif_encode(FILE* file, const GifAnimation* animation) {
    int error = 0;
    GifFileType* gif = EGifOpen(file, write_bytes, &error);
    if (!gif)
        return 0;
    EGifSetGifVersion(gif, true);
    ColorMapObject* shared = animation->palette ? colour_map(animation->palette) : nullptr;
    int ok = (!animation->palette || shared) &&
             EGifPutScreenDesc(gif, animation->width, animation->height, 8, 0, shared) == GIF_OK && put_loop(gif);
    for (int32_t k = 0; ok && k < animation->frame_count; k++)
        ok = put_frame(gif, animation, &animation->frames[k]);
    GifFreeMapObject(shared);
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = 0;
    return ok;
}
