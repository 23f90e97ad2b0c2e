// The class's registry keys, for one user (HKCU, no rights needed) or, asked
// through DllInstall("machine"), for all (HKLM). A 32-bit build writes the
// 32-bit view and a 64-bit build the 64-bit one, as each is loaded.
#include <shlobj.h>
#include <wchar.h>

#include "thumbprovider/thumbprovider.h"

// Builds key paths under Software\Classes and writes or deletes them below the root the caller
// picks. Registration finds this DLL's path, describes the class and its server, and last points
// the .stl thumbnail handler at the class; removal takes the handler away first, then the class.
// Both tell the shell of the change only on success. The exported entry points differ just in how
// they choose the root.
enum { KEY_CHARS = 160 };

// The key root\Software\Classes\<a><b>.
static void classes_key(wchar_t* key, const wchar_t* a, const wchar_t* b) {
    // The longest path made here is the server key: 17 characters of prefix, 6 of CLSID\, 38 of
    // GUID and the 15 that thumb_register appends give 76, well within KEY_CHARS.
    swprintf(key, KEY_CHARS, L"Software\\Classes\\%ls%ls", a, b);
}

static HRESULT set_string(HKEY root, const wchar_t* key, const wchar_t* name, const wchar_t* value) {
    HKEY handle;
    LONG status = RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    // The registry counts bytes and wants the ending null included: "Apartment" gives (9 + 1) * 2
    // = 20.
    DWORD bytes = (DWORD)((wcslen(value) + 1) * sizeof(wchar_t));
    status = RegSetValueExW(handle, name, 0, REG_SZ, (const BYTE*)value, bytes);
    RegCloseKey(handle);
    return HRESULT_FROM_WIN32(status);
}

// This DLL's full path.
static HRESULT module_path(wchar_t* path, DWORD chars) {
    HMODULE module;
    DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    // An address inside this module finds the DLL itself, where a null module name would give the
    // host program. The reference count is left alone, so there is no handle to free.
    if (!GetModuleHandleExW(flags, (LPCWSTR)(void*)&module_path, &module))
        return HRESULT_FROM_WIN32(GetLastError());
    DWORD got = GetModuleFileNameW(module, path, chars);
    // A path that does not fit is cut and reported as chars long, so got >= chars must fail, or a
    // truncated path would be registered.
    if (got == 0 || got >= chars)
        return E_FAIL;
    return S_OK;
}

HRESULT thumb_register(HKEY root) {
    wchar_t path[MAX_PATH * 2];
    wchar_t key[KEY_CHARS];
    HRESULT hr = module_path(path, MAX_PATH * 2);
    if (FAILED(hr))
        return hr;
    classes_key(key, L"CLSID\\", THUMB_CLSID_TEXT);
    hr = set_string(root, key, nullptr, L"STL thumbnail provider");
    classes_key(key, L"CLSID\\", THUMB_CLSID_TEXT);
    wcscat(key, L"\\InprocServer32");
    if (SUCCEEDED(hr))
        hr = set_string(root, key, nullptr, path);
    if (SUCCEEDED(hr))
        hr = set_string(root, key, L"ThreadingModel", L"Apartment");
    // Written last, so a failure in the class's own keys never leads this call to point .stl at
    // it.
    classes_key(key, L".stl\\ShellEx\\", THUMB_PROVIDER_IID_TEXT);
    if (SUCCEEDED(hr))
        hr = set_string(root, key, nullptr, THUMB_CLSID_TEXT);
    if (SUCCEEDED(hr))
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return hr;
}

// Whether the key's default value is our class.
static int names_us(HKEY root, const wchar_t* key) {
    wchar_t value[64];
    DWORD bytes = sizeof value;
    // A missing key, another type or a value too long for the buffer gives an error status, which
    // counts as not ours.
    LONG status = RegGetValueW(root, key, nullptr, RRF_RT_REG_SZ, nullptr, value, &bytes);
    return status == ERROR_SUCCESS && _wcsicmp(value, THUMB_CLSID_TEXT) == 0;
}

// A key already absent is as good as deleted, so unregistering twice succeeds.
static int removed(LONG status) {
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

HRESULT thumb_unregister(HKEY root) {
    wchar_t key[KEY_CHARS];
    classes_key(key, L".stl\\ShellEx\\", THUMB_PROVIDER_IID_TEXT);
    // A handler that names another class is left in place and counted as success.
    LONG handler = names_us(root, key) ? RegDeleteKeyW(root, key) : ERROR_SUCCESS;
    classes_key(key, L"CLSID\\", THUMB_CLSID_TEXT);
    LONG server = RegDeleteTreeW(root, key);
    // Both deletions have been tried by now, so a failure of one does not keep the other from
    // running.
    if (!removed(server))
        return HRESULT_FROM_WIN32(server);
    if (!removed(handler))
        return HRESULT_FROM_WIN32(handler);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

extern "C" HRESULT WINAPI DllRegisterServer() {
    return thumb_register(HKEY_CURRENT_USER);
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    return thumb_unregister(HKEY_CURRENT_USER);
}

// "machine" for all users, "user" (or nothing) for this one.
extern "C" HRESULT WINAPI DllInstall(BOOL install, PCWSTR line) {
    HKEY root;
    // The words match in any case; an unknown one is refused before the registry is touched.
    if (!line || !line[0] || _wcsicmp(line, L"user") == 0)
        root = HKEY_CURRENT_USER;
    else if (_wcsicmp(line, L"machine") == 0)
        root = HKEY_LOCAL_MACHINE;
    else
        return E_INVALIDARG;
    return install ? thumb_register(root) : thumb_unregister(root);
}
