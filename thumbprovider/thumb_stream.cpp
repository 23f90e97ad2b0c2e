// The model readers' byte source on a COM stream: Stat for the size, Seek
// and Read for the bytes, in requests of at most 1 GB (Read counts in ULONG).
#include "thumbprovider/thumbprovider.h"

enum : ULONG { MOST_PER_READ = 1u << 30 };

static int64_t stream_read(void* context, void* into, size_t size) {
    ThumbStream* s = (ThumbStream*)context;
    ULONG ask = size < MOST_PER_READ ? (ULONG)size : MOST_PER_READ;
    ULONG got = 0;
    HRESULT hr = s->stream->Read(into, ask, &got);
    if (FAILED(hr)) {
        if (s->error == S_OK)
            s->error = hr;
        return -1;
    }
    return got <= ask ? (int64_t)got : -1;
}

static int stream_seek(void* context, int64_t offset) {
    ThumbStream* s = (ThumbStream*)context;
    LARGE_INTEGER to;
    to.QuadPart = offset;
    HRESULT hr = s->stream->Seek(to, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr) && s->error == S_OK)
        s->error = hr;
    return SUCCEEDED(hr);
}

HRESULT thumb_stream_source(ThumbStream* stream, ModelSource* source) {
    STATSTG stat;
    source->read = stream_read;
    source->seek = stream_seek;
    source->context = stream;
    source->size = -1;
    source->failed = 0;
    HRESULT hr = stream->stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    if (stat.cbSize.QuadPart > (ULONGLONG)INT64_MAX)
        return E_OUTOFMEMORY;
    source->size = (int64_t)stat.cbSize.QuadPart;
    return S_OK;
}
