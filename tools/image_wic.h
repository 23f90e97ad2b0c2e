// The Windows Imaging Component's encoders, reached through COM: the part
// that every format's writer shares.
#pragma once
#include <objbase.h>
#include <stddef.h>
#include <wincodec.h>
#include <windows.h>

// An encoder writing into a stream in memory; released in reverse by wic_end.
struct WicEncoding {
    IWICImagingFactory* factory;
    IStream* stream;
    IWICBitmapEncoder* encoder;
};

// The factory, a stream in memory and an encoder of the container on it.
// Returns 0 when any of them fails; wic_end releases what was made either way.
int wic_begin(WicEncoding* encoding, const GUID& container);
void wic_end(WicEncoding* encoding);

// The stream's bytes from its start, locked until wic_unlock; null when they
// cannot be had.
const void* wic_lock_bytes(IStream* stream, HGLOBAL* memory, size_t* size);
void wic_unlock(HGLOBAL memory);
