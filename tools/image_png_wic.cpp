// PNG through the Windows Imaging Component's encoder, a system component
// reached through COM: rows in its 24-bit BGR or 32-bit BGRA (straight alpha)
// layout into a stream in memory, whose bytes then go to the file.
#include <stdlib.h>
#include <string.h>

#include "tools/image_png.h"
#include "tools/image_wic.h"

// What the encoding holds; released in reverse by release_all.
struct PngJob {
    WicEncoding wic;
    IWICBitmapFrameEncode* frame;
    IPropertyBag2* options;
};

static void release_all(PngJob* job) {
    if (job->options)
        job->options->Release();
    if (job->frame)
        job->frame->Release();
    wic_end(&job->wic);
}

// One row as B, G, R (and A) bytes.
static void pack_row(const uint32_t* row, int width, int alpha, BYTE* out) {
    int step = alpha ? 4 : 3;
    for (int x = 0; x < width; x++) {
        BYTE* o = out + (size_t)step * (size_t)x;
        o[0] = (BYTE)row[x];
        o[1] = (BYTE)(row[x] >> 8);
        o[2] = (BYTE)(row[x] >> 16);
        if (alpha)
            o[3] = (BYTE)(row[x] >> 24);
    }
}

// An encoder with one frame of the size and layout, writing into a new stream
// in memory. The encoder may offer another layout than the one asked: refused.
static int start_frame(PngJob* job, int width, int height, int alpha) {
    if (!wic_begin(&job->wic, GUID_ContainerFormatPng))
        return 0;
    if (FAILED(job->wic.encoder->CreateNewFrame(&job->frame, &job->options)))
        return 0;
    if (FAILED(job->frame->Initialize(job->options)))
        return 0;
    if (FAILED(job->frame->SetSize((UINT)width, (UINT)height)))
        return 0;
    const GUID want = alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    GUID format = want;
    return SUCCEEDED(job->frame->SetPixelFormat(&format)) && IsEqualGUID(format, want);
}

static int write_rows(PngJob* job, const uint32_t* pixels, int width, int height, int alpha) {
    UINT stride = (UINT)width * (alpha ? 4u : 3u);
    BYTE* row = (BYTE*)malloc(stride);
    int ok = row != nullptr;
    for (int y = 0; ok && y < height; y++) {
        pack_row(pixels + (size_t)y * (size_t)width, width, alpha, row);
        ok = SUCCEEDED(job->frame->WritePixels(1, stride, stride, row));
    }
    free(row);
    return ok && SUCCEEDED(job->frame->Commit()) && SUCCEEDED(job->wic.encoder->Commit());
}

// The stream's bytes, from its start to its end, into the file.
static int copy_out(IStream* stream, FILE* file) {
    HGLOBAL memory = nullptr;
    size_t size = 0;
    const void* bytes = wic_lock_bytes(stream, &memory, &size);
    if (!bytes)
        return 0;
    int ok = fwrite(bytes, 1, size, file) == size;
    wic_unlock(memory);
    return ok;
}

int image_png_encode(FILE* file, const uint32_t* pixels, int width, int height, int alpha) {
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    PngJob job;
    memset(&job, 0, sizeof job);
    int ok = start_frame(&job, width, height, alpha) && write_rows(&job, pixels, width, height, alpha) &&
             copy_out(job.wic.stream, file);
    release_all(&job);
    // A caller's own apartment (RPC_E_CHANGED_MODE) is left as it was.
    if (SUCCEEDED(init))
        CoUninitialize();
    return ok;
}
