// The COM side: the provider object, its class factory and the counts that
// say when the DLL may unload. The methods check their arguments and call
// the module's free functions; nothing else lives here.
#include <propsys.h>
#include <thumbcache.h>

#include <new>

#include "thumbprovider/thumbprovider.h"

// Takes a caller from the class id to a finished bitmap. DllGetClassObject hands out the static
// factory, whose CreateInstance makes a provider on the heap. Initialize must then store a stream
// before GetThumbnail can pass it to thumb_make. Each provider counts its own references and adds
// one to the module's object count while it lives; DllCanUnloadNow reads that count together with
// the server locks.
const CLSID CLSID_StlThumbnailProvider = {0xeced3c84, 0x3a60, 0x4fde, {0x8b, 0xc1, 0x7b, 0xa3, 0x93, 0xbf, 0x23, 0x4b}};
// Must spell the same GUID as the binary form above: registration writes this text, while
// DllGetClassObject compares the binary one. If they differed, COM would find the DLL and be told
// CLASS_E_CLASSNOTAVAILABLE.
const wchar_t THUMB_CLSID_TEXT[] = L"{eced3c84-3a60-4fde-8bc1-7ba393bf234b}";
const IID IID_IThumbnailProvider_Own = {0xe357fccd, 0xa995, 0x4576, {0xb0, 0x1f, 0x23, 0x46, 0x30, 0x15, 0x4e, 0x96}};
const wchar_t THUMB_PROVIDER_IID_TEXT[] = L"{e357fccd-a995-4576-b01f-234630154e96}";

// Objects alive and LockServer locks: the DLL may unload when both are 0.
struct ThumbModuleState {
    LONG objects;
    LONG locks;
};

static ThumbModuleState module_state;

void thumb_module_add_ref() {
    InterlockedIncrement(&module_state.objects);
}

void thumb_module_release() {
    InterlockedDecrement(&module_state.objects);
}

// One provider per file: the stream from Initialize, a thumbnail from it.
struct ThumbProvider final : IInitializeWithStream, IThumbnailProvider {
    LONG refs;
    IStream* stream;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Both bases derive from IUnknown, so a cast has to pick one. IUnknown always gets the
        // IInitializeWithStream pointer, as COM compares IUnknown pointers to tell whether two
        // interfaces belong to one object.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IInitializeWithStream))
            *out = static_cast<IInitializeWithStream*>(this);
        else if (IsEqualIID(iid, IID_IThumbnailProvider_Own))
            *out = static_cast<IThumbnailProvider*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG left = InterlockedDecrement(&refs);
        if (left == 0) {
            if (stream)
                stream->Release();
            // The count is kept in a local because refs is gone after this. The module's count
            // drops only once the object is destroyed.
            delete this;
            thumb_module_release();
        }
        return (ULONG)left;
    }
    // The shell hands the stream once; it is read only in GetThumbnail.
    STDMETHODIMP Initialize(IStream* given, DWORD) override {
        if (!given)
            return E_INVALIDARG;
        // A second call is refused and the first stream stays, so the one reference taken below
        // matches the one Release gives back.
        if (stream)
            return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        stream = given;
        stream->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetThumbnail(UINT size, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override {
        if (!bitmap || !alpha)
            return E_POINTER;
        *bitmap = nullptr;
        *alpha = WTSAT_ARGB;
        // Without a successful Initialize there is nothing to read; the outputs are already set by
        // then.
        if (!stream)
            return E_UNEXPECTED;
        if (size == 0)
            return E_INVALIDARG;
        return thumb_make(stream, size, bitmap);
    }
};

// The one class factory, static: its references do not count.
struct ThumbFactory final : IClassFactory {
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
            return E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ThumbProvider* provider = new (std::nothrow) ThumbProvider();
        if (!provider)
            return E_OUTOFMEMORY;
        // The creator holds this first reference while asking for the interface. On success the
        // count goes 1, 2, 1 and the caller owns what remains; on E_NOINTERFACE it goes 1, 0, and
        // Release deletes the object and takes back the module count added below.
        provider->refs = 1;
        provider->stream = nullptr;
        thumb_module_add_ref();
        HRESULT hr = provider->QueryInterface(iid, out);
        provider->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&module_state.locks);
        else
            InterlockedDecrement(&module_state.locks);
        return S_OK;
    }
};

static ThumbFactory factory;

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_StlThumbnailProvider))
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, out);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
    return module_state.objects == 0 && module_state.locks == 0 ? S_OK : S_FALSE;
}
