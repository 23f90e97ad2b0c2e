// box_text TITLE: prints the texts of the dialog boxes titled TITLE (a
// message box, say), one line per static text, as UTF-8, and exits 0; exits 1
// when no such box is open. What a user reads in the box, read as the
// system holds it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

struct Search {
    const wchar_t* title;
    int found;
};

static void print_utf8(const wchar_t* text) {
    char bytes[4096];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, (int)sizeof bytes, nullptr, nullptr) > 0)
        printf("%s\n", bytes);
}

static BOOL CALLBACK each_child(HWND child, LPARAM) {
    wchar_t name[64];
    wchar_t text[2048];
    GetClassNameW(child, name, 64);
    if (_wcsicmp(name, L"Static") == 0 && GetWindowTextW(child, text, 2048) > 0)
        print_utf8(text);
    return TRUE;
}

static BOOL CALLBACK each_window(HWND window, LPARAM context) {
    Search* search = (Search*)context;
    wchar_t name[64];
    wchar_t title[256];
    GetClassNameW(window, name, 64);
    GetWindowTextW(window, title, 256);
    if (wcscmp(name, L"#32770") == 0 && wcscmp(title, search->title) == 0 && IsWindowVisible(window)) {
        search->found = 1;
        EnumChildWindows(window, each_child, 0);
    }
    return TRUE;
}

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count != 2) {
        fprintf(stderr, "usage: box_text TITLE\n");
        return 2;
    }
    Search search = {args[1], 0};
    EnumWindows(each_window, (LPARAM)&search);
    return search.found ? 0 : 1;
}
