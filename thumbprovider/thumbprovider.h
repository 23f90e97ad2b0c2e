// The desktop's thumbnail provider: a COM in-process server that reads an
// STL model from the stream the shell gives it and answers with the picture
// that `stlsnap --thumbnail` makes of it. The COM object (thumb_com.cpp) only
// checks arguments and calls the free functions below.
#pragma once
#include <objidl.h>
#include <stdint.h>
#include <windows.h>

#include "model/model.h"

// {eced3c84-3a60-4fde-8bc1-7ba393bf234b}
extern const CLSID CLSID_StlThumbnailProvider;
extern const wchar_t THUMB_CLSID_TEXT[];
// {e357fccd-a995-4576-b01f-234630154e96}: MinGW's libuuid lacks it.
extern const IID IID_IThumbnailProvider_Own;
extern const wchar_t THUMB_PROVIDER_IID_TEXT[];

// ---- thumb_stream.cpp

// A model source on a COM stream, sized by Stat. The stream's own failure
// code of the first failed call is kept in error. A stream that cannot tell
// its size is refused with Stat's code: the binary reader trusts the count
// only as far as the size bears it out.
struct ThumbStream {
    IStream* stream;
    HRESULT error;  // S_OK until a call fails
};
HRESULT thumb_stream_source(ThumbStream* stream, ModelSource* source);

// ---- thumb_make.cpp

// The thumbnail of the stream's model, at most size x size pixels (size 1 or
// more; beyond the largest thumbnail size it is made at that size), as a
// top-down 32-bit premultiplied-alpha DIB section. One call at a time makes
// a picture: the frame's module-wide state is taken under one lock, and the
// workers started for the call are joined before it returns. A stream that
// fails gives its failure code; a model that cannot be held gives
// E_OUTOFMEMORY; one of which nothing is drawn (no facets, none finite),
// E_FAIL.
HRESULT thumb_make(IStream* stream, UINT size, HBITMAP* bitmap);

// ---- thumb_register.cpp

// Writes or removes the class's keys under root's Software\Classes: the
// in-process server (this DLL's path, apartment threaded) and the .stl
// type's thumbnail handler, the latter removed only while it names us.
HRESULT thumb_register(HKEY root);
HRESULT thumb_unregister(HKEY root);

// ---- thumb_com.cpp

// Objects alive and server locks held: the DLL may unload when both are 0.
void thumb_module_add_ref();
void thumb_module_release();
