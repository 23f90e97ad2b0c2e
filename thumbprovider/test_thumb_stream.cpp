// test_thumb_stream DLL BINARY.stl TEXT.stl: the provider on streams of the
// test's own making. A stream that hands back a few bytes a read gives the
// same pixels as the file's stream; one that fails (in a read, in a seek, or
// to tell its size) gives that failure's code and no bitmap; the interface
// rules (one Initialize, GetThumbnail after it, pointers checked) and the
// unload count hold. Prints ok/FAIL lines; exits 1 on a failure.
#include <objbase.h>
#include <propsys.h>
#include <shlwapi.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <thumbcache.h>
#include <windows.h>

#include <string>
#include <vector>

// Passed straight to the DLL's own DllGetClassObject, so the provider is reached without being
// registered on the machine.
static const CLSID provider_clsid = {0xeced3c84, 0x3a60, 0x4fde, {0x8b, 0xc1, 0x7b, 0xa3, 0x93, 0xbf, 0x23, 0x4b}};
static const IID provider_iid = {0xe357fccd, 0xa995, 0x4576, {0xb0, 0x1f, 0x23, 0x46, 0x30, 0x15, 0x4e, 0x96}};
// These are function types, not pointers to functions, which is why each use adds a `*`.
typedef HRESULT(WINAPI ClassObjectGetter)(REFCLSID, REFIID, void**);
typedef HRESULT(WINAPI UnloadAsker)();

static int failures;

// Counts a failure and carries on, so one run reports every case it reaches; wmain turns the count
// into the exit code.
static void check(int ok, const char* what) {
    printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    failures += !ok;
}

// A stream over bytes in memory: at most `chunk` bytes a read, a read error
// at byte fail_read, and Stat or Seek failing when asked.
struct TestStream final : IStream {
    // The creator holds the first reference. interface_cases reads this field directly to see
    // whether the provider let go.
    LONG refs = 1;
    std::vector<char> bytes;
    ULONGLONG position = 0;
    ULONG chunk = 0xFFFFFFFFu;
    // The largest value, which position + n cannot exceed, so by default no read fails.
    ULONGLONG fail_read = ~0ull;
    int fail_stat = 0;
    int fail_seek = 0;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream) || IsEqualIID(iid, IID_ISequentialStream)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because the object, refs included, is gone after `delete
        // this`.
        LONG left = InterlockedDecrement(&refs);
        if (left == 0)
            delete this;
        return (ULONG)left;
    }
    STDMETHODIMP Read(void* into, ULONG size, ULONG* got) override {
        // Cuts the request to chunk, then to what is left. The position is compared with the size
        // first because Seek may go past the end, where the subtraction would wrap round.
        ULONG n = size < chunk ? size : chunk;
        if (position >= bytes.size())
            n = 0;
        else if (n > bytes.size() - position)
            n = (ULONG)(bytes.size() - position);
        // Fails a read that would reach beyond the first fail_read bytes, handing over nothing and
        // leaving the position alone. With fail_read 100, a read of 80 from 0 succeeds; another 80
        // would end at 160 and fails.
        if (position + n > fail_read) {
            if (got)
                *got = 0;
            return STG_E_READFAULT;
        }
        memcpy(into, bytes.data() + position, n);
        position += n;
        if (got)
            *got = n;
        // A short read is S_FALSE, still a success code, even in mid-stream: with chunk 7, a
        // request for 50 gives 7 bytes. The caller has to go by the count and ask again.
        return n < size ? S_FALSE : S_OK;
    }
    STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* at) override {
        if (fail_seek)
            return STG_E_SEEKERROR;
        // An origin other than SET or CUR counts from the end. A target before byte 0 is refused
        // with the position unchanged; one past the end is accepted, and reads there give no
        // bytes.
        LONGLONG base = origin == STREAM_SEEK_SET   ? 0
                        : origin == STREAM_SEEK_CUR ? (LONGLONG)position
                                                    : (LONGLONG)bytes.size();
        if (base + move.QuadPart < 0)
            return STG_E_INVALIDFUNCTION;
        position = (ULONGLONG)(base + move.QuadPart);
        if (at)
            at->QuadPart = position;
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD) override {
        if (fail_stat)
            return E_NOTIMPL;
        // Clearing the structure also leaves the name pointer null, so the caller gets no string
        // to free.
        memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = bytes.size();
        return S_OK;
    }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }
};

// Set by wmain before any case runs; thumbnail and interface_cases call it without a null check.
static ClassObjectGetter* get_class_object;

// The provider's thumbnail of stream at size: its hr, and the pixels, top
// row first, with the width and height in front.
static HRESULT thumbnail(IStream* stream, UINT size, std::vector<uint32_t>* pixels) {
    // Callers reuse one vector from case to case. Emptying it first is what lets got.empty() mean
    // that this call gave no bitmap.
    pixels->clear();
    IClassFactory* factory = nullptr;
    IInitializeWithStream* init = nullptr;
    IThumbnailProvider* provider = nullptr;
    // Each step runs only if the one before succeeded, so the hr returned is the first failure's.
    // The pointers start null, so the releases at the end touch only what was obtained.
    HRESULT hr = get_class_object(provider_clsid, IID_IClassFactory, (void**)&factory);
    if (SUCCEEDED(hr))
        hr = factory->CreateInstance(nullptr, IID_IInitializeWithStream, (void**)&init);
    if (SUCCEEDED(hr))
        hr = init->Initialize(stream, STGM_READ);
    if (SUCCEEDED(hr))
        hr = init->QueryInterface(provider_iid, (void**)&provider);
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha;
    if (SUCCEEDED(hr))
        hr = provider->GetThumbnail(size, &bitmap, &alpha);
    // Replacing the code makes a check for a particular error fail too. The bitmap is still read
    // and deleted below.
    if (FAILED(hr) && bitmap)
        hr = E_UNEXPECTED;  // a failure hands over no bitmap
    BITMAP bm;
    if (bitmap && GetObjectW(bitmap, sizeof bm, &bm)) {
        BITMAPINFO info = {};
        // The negative height asks for rows from the top down. At 32 bits a pixel is one uint32_t
        // and rows need no padding, so a 96 by 96 bitmap fills 2 + 9216 elements.
        info.bmiHeader = {sizeof info.bmiHeader, bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        pixels->assign(2 + (size_t)bm.bmWidth * (size_t)bm.bmHeight, 0);
        (*pixels)[0] = (uint32_t)bm.bmWidth;
        (*pixels)[1] = (uint32_t)bm.bmHeight;
        HDC dc = GetDC(nullptr);
        GetDIBits(dc, bitmap, 0, (UINT)bm.bmHeight, pixels->data() + 2, &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
        // GetThumbnail's caller owns the bitmap.
        DeleteObject(bitmap);
    }
    if (provider)
        provider->Release();
    if (init)
        init->Release();
    if (factory)
        factory->Release();
    return hr;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
static std::vector<char> file_bytes(const wchar_t* path) {
    std::vector<char> bytes;
    FILE* file = _wfopen(path, L"rb");
    if (!file)
        return bytes;
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    fclose(file);
    return bytes;
}

// Each stream gets its own copy of the bytes, starting at position 0 with no limits or failures
// set. The caller owns the one reference and must Release it.
static TestStream* stream_of(const std::vector<char>& bytes) {
    TestStream* s = new TestStream();
    s->bytes = bytes;
    return s;
}

// One model: the file's stream as the reference, then the test's streams.
static void model_cases(const wchar_t* path, const char* name) {
    char what[200];
    IStream* file = nullptr;
    // The result is not looked at: on failure the pointer stays null, which becomes E_FAIL below.
    SHCreateStreamOnFileEx(path, STGM_READ, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &file);
    std::vector<uint32_t> want, got;
    HRESULT hr = file ? thumbnail(file, 96, &want) : E_FAIL;
    if (file)
        file->Release();
    snprintf(what, sizeof what, "%s: the file's stream gives a picture", name);
    // The first two elements are the width and height, so more than two means at least one pixel.
    check(hr == S_OK && want.size() > 2, what);
    std::vector<char> bytes = file_bytes(path);
    const ULONG chunks[] = {0xFFFFFFFFu, 1, 7, 50, 4095};
    for (ULONG chunk : chunks) {
        TestStream* s = stream_of(bytes);
        s->chunk = chunk;
        hr = thumbnail(s, 96, &got);
        s->Release();
        snprintf(what, sizeof what, "%s: reads of at most %lu bytes give the same pixels", name, (unsigned long)chunk);
        check(hr == S_OK && got == want, what);
    }
    // The last value fails just the read that would include the final byte, so that case passes
    // only if the provider reads to the end and reports the error.
    const ULONGLONG fail_at[] = {0, 83, 100, bytes.size() / 2, bytes.size() - 1};
    for (ULONGLONG at : fail_at) {
        TestStream* s = stream_of(bytes);
        // Small reads let the bytes before the failure through first. For a failure at 10000,
        // reads from 0 and 4096 can succeed and the one from 8192 fails, where a single large
        // request would fail at once.
        s->chunk = 4096;
        s->fail_read = at;
        hr = thumbnail(s, 96, &got);
        s->Release();
        // Formatted after the call because the text includes its hr.
        snprintf(what, sizeof what, "%s: a read error at byte %llu gives STG_E_READFAULT, no bitmap (hr=0x%08lX)", name,
                 at, (unsigned long)hr);
        check(hr == STG_E_READFAULT && got.empty(), what);
    }
    TestStream* s = stream_of(bytes);
    s->fail_stat = 1;
    hr = thumbnail(s, 96, &got);
    s->Release();
    snprintf(what, sizeof what, "%s: a stream without a size is refused with Stat's code", name);
    check(hr == E_NOTIMPL && got.empty(), what);
    s = stream_of(bytes);
    s->fail_seek = 1;
    hr = thumbnail(s, 96, &got);
    s->Release();
    snprintf(what, sizeof what, "%s: a stream that cannot seek gives STG_E_SEEKERROR", name);
    check(hr == STG_E_SEEKERROR && got.empty(), what);
}

// The interfaces' rules and the unload count.
static void interface_cases(UnloadAsker* can_unload, const wchar_t* path) {
    IClassFactory* factory = nullptr;
    IInitializeWithStream* init = nullptr;
    IThumbnailProvider* provider = nullptr;
    get_class_object(provider_clsid, IID_IClassFactory, (void**)&factory);
    check(factory && factory->CreateInstance(nullptr, IID_IInitializeWithStream, (void**)&init) == S_OK,
          "the factory makes a provider");
    if (!init)
        return;
    check(can_unload() == S_FALSE, "the DLL stays while a provider lives");
    init->QueryInterface(provider_iid, (void**)&provider);
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha;
    // Asked before any Initialize, so the order of these calls matters.
    check(provider && provider->GetThumbnail(64, &bitmap, &alpha) == E_UNEXPECTED && !bitmap,
          "GetThumbnail before Initialize is E_UNEXPECTED");
    // This refused call must not count as the one Initialize allowed, since the next is expected
    // to succeed.
    check(init->Initialize(nullptr, STGM_READ) == E_INVALIDARG, "Initialize without a stream is E_INVALIDARG");
    TestStream* s = stream_of(file_bytes(path));
    check(init->Initialize(s, STGM_READ) == S_OK, "Initialize takes a stream");
    // The refused call must not keep a reference to the stream either; the refs check further down
    // would show it.
    check(init->Initialize(s, STGM_READ) == HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED),
          "a second Initialize is refused");
    check(provider && provider->GetThumbnail(64, nullptr, &alpha) == E_POINTER, "no bitmap pointer is E_POINTER");
    // Also shows that the call refused for its null pointer did not use up the stream. alpha has
    // no initial value and is compared only after S_OK.
    check(provider && provider->GetThumbnail(64, &bitmap, &alpha) == S_OK && bitmap && alpha == WTSAT_ARGB,
          "then GetThumbnail answers, WTSAT_ARGB");
    if (bitmap)
        DeleteObject(bitmap);
    if (provider)
        provider->Release();
    init->Release();
    // Only the test's own reference should be left. It has to be read before the Release below,
    // which deletes the stream.
    check(s->refs == 1, "the provider released the stream");
    s->Release();
    // The factory is still held at this point, so the check also expects that a factory alone does
    // not keep the DLL loaded.
    check(can_unload() == S_OK, "the DLL may unload once none lives");
    factory->LockServer(TRUE);
    check(can_unload() == S_FALSE, "a server lock keeps it");
    factory->LockServer(FALSE);
    check(can_unload() == S_OK, "and its release lets it go");
    factory->Release();
}

// Exits with 2 when the arguments are wrong or the DLL or its exports cannot be had, 1 when a
// check failed, and 0 otherwise.
int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: test_thumb_stream DLL BINARY.stl TEXT.stl\n");
        return 2;
    }
    HMODULE dll = LoadLibraryW(argv[1]);
    // A DLL that did not load leaves both pointers null, so the single test below covers that and
    // a missing export.
    get_class_object = dll ? (ClassObjectGetter*)(void*)GetProcAddress(dll, "DllGetClassObject") : nullptr;
    UnloadAsker* can_unload = dll ? (UnloadAsker*)(void*)GetProcAddress(dll, "DllCanUnloadNow") : nullptr;
    if (!get_class_object || !can_unload) {
        fprintf(stderr, "test_thumb_stream: cannot load %ls\n", argv[1]);
        return 2;
    }
    CoInitialize(nullptr);
    model_cases(argv[2], "binary");
    model_cases(argv[3], "text");
    interface_cases(can_unload, argv[2]);
    CoUninitialize();
    return failures ? 1 : 0;
}
