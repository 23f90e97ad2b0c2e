// thumb_host [--dll PATH] [--time] [--repeat N] MODEL SIZE OUT [MODEL SIZE OUT ...]
// Asks the thumbnail provider for MODEL's thumbnail as the shell does:
// CoCreateInstance of the registered class (or, with --dll, the DLL's own
// DllGetClassObject), IInitializeWithStream::Initialize with a stream on the
// file, IThumbnailProvider::GetThumbnail(SIZE). OUT gets the width and the
// height (int32, little-endian), then the bitmap's premultiplied BGRA bytes,
// top row first. Several triples run on threads of their own, all at once.
// Prints hr=0xXXXXXXXX for each; exits 0 when every GetThumbnail succeeded,
// 3 when one failed, 2 on a wrong command line.
#include <objbase.h>
#include <propsys.h>
#include <shlwapi.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <thumbcache.h>
#include <wchar.h>
#include <windows.h>

enum { MOST_JOBS = 16 };

static const CLSID provider_clsid = {0xeced3c84, 0x3a60, 0x4fde, {0x8b, 0xc1, 0x7b, 0xa3, 0x93, 0xbf, 0x23, 0x4b}};
static const IID provider_iid = {0xe357fccd, 0xa995, 0x4576, {0xb0, 0x1f, 0x23, 0x46, 0x30, 0x15, 0x4e, 0x96}};

typedef HRESULT(WINAPI ClassObjectGetter)(REFCLSID, REFIID, void**);

struct HostJob {
    const wchar_t* model;
    UINT size;
    const wchar_t* out;
    HRESULT hr;
    double ms;  // Initialize and GetThumbnail, the last of the repeats
};

struct HostState {
    ClassObjectGetter* get_class_object;  // null: through COM's registration
    HANDLE go;                            // set when every thread is ready
    int repeat;
    HostJob jobs[MOST_JOBS];
    int job_count;
};

static HostState host;

static HRESULT create_provider(IInitializeWithStream** out) {
    if (!host.get_class_object)
        return CoCreateInstance(provider_clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream, (void**)out);
    IClassFactory* factory = nullptr;
    HRESULT hr = host.get_class_object(provider_clsid, IID_IClassFactory, (void**)&factory);
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(nullptr, IID_IInitializeWithStream, (void**)out);
    factory->Release();
    return hr;
}

// The bitmap's rows, top first, after its size. GetDIBits hands them over
// in the order asked for, whichever way the bitmap holds them (the sign of
// a DIB section's height as GetObject tells it is not to be relied on).
static HRESULT write_bitmap(HBITMAP bitmap, const wchar_t* path) {
    BITMAP bm;
    if (GetObjectW(bitmap, sizeof bm, &bm) == 0 || bm.bmBitsPixel != 32)
        return E_UNEXPECTED;
    int32_t size[2] = {bm.bmWidth, bm.bmHeight};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size[0];
    info.bmiHeader.biHeight = -size[1];
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    size_t bytes = (size_t)size[0] * (size_t)size[1] * 4;
    void* pixels = malloc(bytes);
    HDC dc = GetDC(nullptr);
    int rows = pixels ? GetDIBits(dc, bitmap, 0, (UINT)size[1], pixels, &info, DIB_RGB_COLORS) : 0;
    ReleaseDC(nullptr, dc);
    FILE* file = rows == size[1] ? _wfopen(path, L"wb") : nullptr;
    int written = file && fwrite(size, 4, 2, file) == 2 && fwrite(pixels, 1, bytes, file) == bytes;
    free(pixels);
    if (file && fclose(file) != 0)
        written = 0;
    return written ? S_OK : E_FAIL;
}

static HRESULT thumbnail(HostJob* job) {
    IInitializeWithStream* init = nullptr;
    HRESULT hr = create_provider(&init);
    if (FAILED(hr))
        return hr;
    IStream* stream = nullptr;
    hr = SHCreateStreamOnFileEx(job->model, STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr,
                                &stream);
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceCounter(&start);
    if (SUCCEEDED(hr))
        hr = init->Initialize(stream, STGM_READ);
    IThumbnailProvider* provider = nullptr;
    if (SUCCEEDED(hr))
        hr = init->QueryInterface(provider_iid, (void**)&provider);
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    if (SUCCEEDED(hr))
        hr = provider->GetThumbnail(job->size, &bitmap, &alpha);
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    job->ms = (double)(end.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart;
    if (SUCCEEDED(hr) && alpha != WTSAT_ARGB)
        hr = E_UNEXPECTED;
    if (SUCCEEDED(hr))
        hr = write_bitmap(bitmap, job->out);
    if (bitmap)
        DeleteObject(bitmap);
    if (provider)
        provider->Release();
    if (stream)
        stream->Release();
    init->Release();
    return hr;
}

static DWORD WINAPI run_job(void* data) {
    HostJob* job = (HostJob*)data;
    CoInitialize(nullptr);
    WaitForSingleObject(host.go, INFINITE);
    for (int r = 0; r < host.repeat; r++)
        job->hr = thumbnail(job);
    CoUninitialize();
    return 0;
}

static int usage() {
    fprintf(stderr, "usage: thumb_host [--dll PATH] [--time] [--repeat N] MODEL SIZE OUT [MODEL SIZE OUT ...]\n");
    return 2;
}

int wmain(int argc, wchar_t** argv) {
    const wchar_t* dll = nullptr;
    int timed = 0, a = 1;
    host.repeat = 1;
    for (; a < argc && argv[a][0] == L'-' && argv[a][1] == L'-'; a++) {
        if (wcscmp(argv[a], L"--dll") == 0 && a + 1 < argc)
            dll = argv[++a];
        else if (wcscmp(argv[a], L"--time") == 0)
            timed = 1;
        else if (wcscmp(argv[a], L"--repeat") == 0 && a + 1 < argc && _wtoi(argv[a + 1]) > 0)
            host.repeat = _wtoi(argv[++a]);
        else
            return usage();
    }
    if (argc - a < 3 || (argc - a) % 3 != 0 || (argc - a) / 3 > MOST_JOBS)
        return usage();
    if (dll) {
        HMODULE module = LoadLibraryW(dll);
        host.get_class_object = module ? (ClassObjectGetter*)(void*)GetProcAddress(module, "DllGetClassObject")
                                       : nullptr;
        if (!host.get_class_object) {
            fprintf(stderr, "thumb_host: cannot load %ls\n", dll);
            return 2;
        }
    }
    for (; a < argc; a += 3) {
        HostJob* job = &host.jobs[host.job_count++];
        *job = HostJob{argv[a], (UINT)_wtoi(argv[a + 1]), argv[a + 2], E_FAIL, 0};
    }
    host.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE threads[MOST_JOBS];
    for (int j = 0; j < host.job_count; j++)
        threads[j] = CreateThread(nullptr, 0, run_job, &host.jobs[j], 0, nullptr);
    SetEvent(host.go);
    WaitForMultipleObjects((DWORD)host.job_count, threads, TRUE, INFINITE);
    int code = 0;
    for (int j = 0; j < host.job_count; j++) {
        printf("hr=0x%08lX\n", (unsigned long)host.jobs[j].hr);
        if (timed)
            printf("ms=%.2f\n", host.jobs[j].ms);
        if (FAILED(host.jobs[j].hr))
            code = 3;
    }
    return code;
}
