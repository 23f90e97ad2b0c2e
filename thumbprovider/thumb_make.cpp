// A thumbnail from a stream: the model read and centred, its frame buffers
// reserved, the shared thumbnail made on workers started for this call, and
// the picture handed over as a premultiplied DIB section. The framebuffer,
// the frame's scratch and the pool exist once in the module, so one lock
// covers the whole making.
#include <stdlib.h>

#include "model/model.h"
#include "pool/pool.h"
#include "thumbprovider/thumbprovider.h"
#include "tools/snap_options.h"
#include "tools/snap_view.h"
#include "tools/thumbnail.h"
#include "viewer/viewer.h"

// The lock around the module-wide frame, set up statically: nothing to do
// when the DLL loads, nothing left when it unloads.
struct ThumbFrameState {
    SRWLOCK lock;  // held for the whole of one thumbnail's making
};

static ThumbFrameState frame_state = {SRWLOCK_INIT};

static const int64_t TEAM_BYTES = 8 << 20;  // smaller models are made faster than threads start
static const int TEAM_MOST = 8;             // more gain little: the first sort's moves run on one

// The workers for a model of `bytes`: one for a small model; else
// STLVIEW_THREADS when set, as in the programs, or up to TEAM_MOST of the
// hardware threads. The picture is the same for every team.
static int team_for(int64_t bytes) {
    if (bytes < TEAM_BYTES)
        return 1;
    int setting = pool_threads_setting();
    if (setting > 0)
        return setting;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors < TEAM_MOST ? (int)info.dwNumberOfProcessors : TEAM_MOST;
}

// c scaled by alpha a, both 0..255, rounded to nearest.
static uint32_t premultiplied(uint32_t c, uint32_t a) {
    return (c * a + 127) / 255;
}

// 0xAARRGGBB straight alpha to the DIB's premultiplied B, G, R, A bytes.
static uint32_t dib_pixel(uint32_t argb) {
    uint32_t a = argb >> 24;
    return a << 24 | premultiplied(argb >> 16 & 0xFF, a) << 16 | premultiplied(argb >> 8 & 0xFF, a) << 8 |
           premultiplied(argb & 0xFF, a);
}

// A top-down 32-bit DIB section with the thumbnail's pixels, or null.
static HBITMAP dib_of(const Thumbnail* thumbnail) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = thumbnail->width;
    info.bmiHeader.biHeight = -thumbnail->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        return nullptr;
    uint32_t* out = (uint32_t*)bits;
    size_t count = (size_t)thumbnail->width * (size_t)thumbnail->height;
    for (size_t i = 0; i < count; i++)
        out[i] = dib_pixel(thumbnail->pixels[i]);
    return bitmap;
}

// One transparent pixel is what the crop makes of a frame with nothing drawn.
static int nothing_drawn(const Thumbnail* thumbnail) {
    return thumbnail->width == 1 && thumbnail->height == 1 && thumbnail->pixels[0] >> 24 == 0;
}

static HRESULT load_result(ModelLoadResult result, const ThumbStream* stream, const ModelSource* source) {
    if (source->failed)
        return FAILED(stream->error) ? stream->error : E_FAIL;
    if (result == MODEL_CANNOT_OPEN)
        return E_FAIL;
    if (result == MODEL_CANNOT_ALLOCATE)
        return E_OUTOFMEMORY;
    return S_OK;
}

// The model and its thumbnail, with the lock held and the workers running.
static HRESULT make_locked(ThumbStream* stream, ModelSource* source, int32_t size, Thumbnail* thumbnail) {
    Model model = {nullptr, 0};
    HRESULT hr = load_result(model_read(source, &model), stream, source);
    if (SUCCEEDED(hr)) {
        model_centre(&model);
        if (!viewer_reserve(model.count))
            hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr) && !thumbnail_render(&model, size, snap_three_quarter, SNAP_THREE_QUARTER_TURNS, thumbnail))
        hr = E_OUTOFMEMORY;
    free(model.facets);
    return hr;
}

HRESULT thumb_make(IStream* stream, UINT size, HBITMAP* bitmap) {
    int32_t side = size > THUMBNAIL_MAX ? THUMBNAIL_MAX : (int32_t)size;
    Thumbnail thumbnail = {0, 0, nullptr};
    ThumbStream s = {stream, S_OK};
    ModelSource source;
    HRESULT hr = thumb_stream_source(&s, &source);
    if (FAILED(hr))
        return hr;
    AcquireSRWLockExclusive(&frame_state.lock);
    viewer_workers_start(team_for(source.size));
    hr = make_locked(&s, &source, side, &thumbnail);
    viewer_workers_stop();
    viewer_sort_release();
    ReleaseSRWLockExclusive(&frame_state.lock);
    if (SUCCEEDED(hr) && nothing_drawn(&thumbnail))
        hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        *bitmap = dib_of(&thumbnail);
        if (!*bitmap)
            hr = E_OUTOFMEMORY;
    }
    free(thumbnail.pixels);
    return hr;
}
