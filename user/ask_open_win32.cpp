// Started without a file (from the Start menu, say), the desktop program asks
// for one with the system's Open dialog, which remembers the last folder
// itself. Cancel ends the program; a dialog that cannot be shown leaves the
// command line as it was, so its message says how the program is used.
#include <windows.h>

#include <commdlg.h>

#include "user/args_win32.h"
#include "user/user.h"

int user_ask_missing(int* argc, char*** argv) {
    // The longest path the wide calls take.
    static wchar_t chosen[32768];
    chosen[0] = 0;
    OPENFILENAMEW dialog;
    ZeroMemory(&dialog, sizeof dialog);
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFilter = L"STL models (*.stl)\0*.stl\0";
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = sizeof chosen / sizeof chosen[0];
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (!GetOpenFileNameW(&dialog))
        return CommDlgExtendedError() != 0;
    UserArgs args = {*argv, *argc, *argc + 1};
    if (user_args_add(&args, chosen)) {
        *argc = args.count;
        *argv = args.items;
    }
    return 1;
}
