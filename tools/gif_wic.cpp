// GIF through the Windows Imaging Component's encoder: 8-bit indexed frames,
// each with its palette; the loop extension and the delays through the
// encoder's metadata writers. An encoder without them (Wine's) leaves those
// blocks out, so the stream is completed block by block before it is written.
#include <stdlib.h>
#include <string.h>

#include "tools/gif.h"
#include "tools/gif_blocks.h"
#include "tools/image_wic.h"

// What the encoding holds; released in reverse by release_all.
struct GifJob {
    WicEncoding wic;
    IWICPalette* shared;
};

static void release_all(GifJob* job) {
    if (job->shared)
        job->shared->Release();
    wic_end(&job->wic);
}

static IWICPalette* palette_of(IWICImagingFactory* factory, const GifPalette* palette) {
    IWICPalette* wic = nullptr;
    if (FAILED(factory->CreatePalette(&wic)))
        return nullptr;
    WICColor colours[GIF_COLOURS];
    for (int32_t i = 0; i < palette->count; i++)
        colours[i] = 0xFF000000u | palette->colours[i];
    if (SUCCEEDED(wic->InitializeCustom(colours, (UINT)palette->count)))
        return wic;
    wic->Release();
    return nullptr;
}

// A metadata item of bytes; the writer may not have the item (left to the completion).
static void set_bytes(IWICMetadataQueryWriter* writer, const wchar_t* name, const unsigned char* bytes, ULONG count) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UI1 | VT_VECTOR;
    value.caub.cElems = count;
    value.caub.pElems = (unsigned char*)bytes;
    writer->SetMetadataByName(name, &value);
}

// The loop extension: NETSCAPE2.0, sub-block 1, loop count 0 (forever).
static void ask_loop(IWICBitmapEncoder* encoder) {
    IWICMetadataQueryWriter* writer = nullptr;
    if (FAILED(encoder->GetMetadataQueryWriter(&writer)))
        return;
    static const unsigned char application[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const unsigned char loop[5] = {3, 1, 0, 0, 0};
    set_bytes(writer, L"/appext/Application", application, sizeof application);
    set_bytes(writer, L"/appext/Data", loop, sizeof loop);
    writer->Release();
}

static void ask_delay(IWICBitmapFrameEncode* frame, int32_t delay) {
    IWICMetadataQueryWriter* writer = nullptr;
    if (FAILED(frame->GetMetadataQueryWriter(&writer)))
        return;
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UI2;
    value.uiVal = (USHORT)delay;
    writer->SetMetadataByName(L"/grctlext/Delay", &value);
    writer->Release();
}

static int start(GifJob* job, const GifAnimation* animation) {
    if (!wic_begin(&job->wic, GUID_ContainerFormatGif))
        return 0;
    if (animation->palette) {
        job->shared = palette_of(job->wic.factory, animation->palette);
        if (!job->shared || FAILED(job->wic.encoder->SetPalette(job->shared)))
            return 0;
    }
    ask_loop(job->wic.encoder);
    return 1;
}

// One frame of indices with its palette. The encoder may offer another layout: refused.
static int put_frame(GifJob* job, const GifAnimation* animation, const GifFrame* frame) {
    IWICBitmapFrameEncode* encode = nullptr;
    IPropertyBag2* options = nullptr;
    if (FAILED(job->wic.encoder->CreateNewFrame(&encode, &options)))
        return 0;
    IWICPalette* own = frame->palette ? palette_of(job->wic.factory, frame->palette) : nullptr;
    IWICPalette* palette = frame->palette ? own : job->shared;
    GUID format = GUID_WICPixelFormat8bppIndexed;
    UINT stride = (UINT)animation->width;
    int ok = palette && SUCCEEDED(encode->Initialize(options)) &&
             SUCCEEDED(encode->SetSize((UINT)animation->width, (UINT)animation->height)) &&
             SUCCEEDED(encode->SetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed) &&
             SUCCEEDED(encode->SetPalette(palette));
    if (ok)
        ask_delay(encode, animation->delay);
    ok = ok &&
         SUCCEEDED(encode->WritePixels((UINT)animation->height, stride, stride * (UINT)animation->height,
                                       (BYTE*)frame->indices)) &&
         SUCCEEDED(encode->Commit());
    if (own)
        own->Release();
    if (options)
        options->Release();
    encode->Release();
    return ok;
}

// The stream's bytes, completed, into the file.
static int copy_out(IStream* stream, int32_t delay, FILE* file) {
    HGLOBAL memory = nullptr;
    size_t size = 0;
    const uint8_t* bytes = (const uint8_t*)wic_lock_bytes(stream, &memory, &size);
    if (!bytes)
        return 0;
    uint8_t* complete = gif_blocks_complete(bytes, size, delay, &size);
    wic_unlock(memory);
    int ok = complete && fwrite(complete, 1, size, file) == size;
    free(complete);
    return ok;
}

int gif_encode(FILE* file, const GifAnimation* animation) {
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    GifJob job;
    memset(&job, 0, sizeof job);
    int ok = start(&job, animation);
    for (int32_t k = 0; ok && k < animation->frame_count; k++)
        ok = put_frame(&job, animation, &animation->frames[k]);
    ok = ok && SUCCEEDED(job.wic.encoder->Commit()) && copy_out(job.wic.stream, animation->delay, file);
    release_all(&job);
    // A caller's own apartment (RPC_E_CHANGED_MODE) is left as it was.
    if (SUCCEEDED(init))
        CoUninitialize();
    return ok;
}
