// The encoders' shared part: a factory and an encoder on a growing stream in
// memory, whose bytes the writer then hands to the file.
#include "tools/image_wic.h"

#include <string.h>

// Sets up a WIC encoder over a memory stream, lends out the finished bytes and tears everything
// down. The handles are cleared first, so wic_end can tell what was made after a failure at any
// step. The stream owns its memory, so the bytes must be used and unlocked before wic_end.
int wic_begin(WicEncoding* encoding, const GUID& container) {
    memset(encoding, 0, sizeof *encoding);
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                (void**)&encoding->factory)))
        return 0;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &encoding->stream)))
        return 0;
    if (FAILED(encoding->factory->CreateEncoder(container, nullptr, &encoding->encoder)))
        return 0;
    return SUCCEEDED(encoding->encoder->Initialize(encoding->stream, WICBitmapEncoderNoCache));
}

void wic_end(WicEncoding* encoding) {
    if (encoding->encoder)
        encoding->encoder->Release();
    if (encoding->stream)
        encoding->stream->Release();
    if (encoding->factory)
        encoding->factory->Release();
    memset(encoding, 0, sizeof *encoding);
}

const void* wic_lock_bytes(IStream* stream, HGLOBAL* memory, size_t* size) {
    STATSTG stat;
    // The size comes from Stat because the memory block can be larger than the stream's content.
    if (FAILED(GetHGlobalFromStream(stream, memory)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME)))
        return nullptr;
    *size = (size_t)stat.cbSize.QuadPart;
    return GlobalLock(*memory);
}

void wic_unlock(HGLOBAL memory) {
    GlobalUnlock(memory);
}
