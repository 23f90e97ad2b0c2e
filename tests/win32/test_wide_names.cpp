// Names in any script on Windows: the UTF-8 / UTF-16 conversions (characters
// of every width, bytes that are no UTF-8, an unpaired surrogate), files made,
// read and removed by their UTF-8 names as the system lists them, and the
// wildcard expansion of the command line (order, case, folder, dot entries).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "path/path.h"
#include "path/wide.h"
#include "user/args_win32.h"

namespace {

struct Text {
    const char* utf8;
    const wchar_t* wide;
};

const Text kTexts[] = {
    {"plain.stl", L"plain.stl"},
    {"\xd0\xbc\xd0\xbe\xd0\xb4\xd0\xb5\xd0\xbb\xd1\x8c.stl", L"\x043c\x043e\x0434\x0435\x043b\x044c.stl"},
    {"\xe6\xa8\xa1\xe5\x9e\x8b.stl", L"\x6a21\x578b.stl"},
    // Beyond 16 bits: one character, a surrogate pair in UTF-16.
    {"\xf0\x9f\x99\x82 \xc3\xa4.stl", L"\xd83d\xde42 \x00e4.stl"},
    {"", L""},
};

TEST(WideNames, ConvertBothWays) {
    for (const Text& t : kTexts) {
        wchar_t* wide = wide_from_utf8(t.utf8);
        ASSERT_NE(wide, nullptr) << t.utf8;
        EXPECT_EQ(std::wstring(wide), std::wstring(t.wide)) << t.utf8;
        char* back = wide_to_utf8(wide);
        ASSERT_NE(back, nullptr) << t.utf8;
        EXPECT_STREQ(back, t.utf8);
        free(wide);
        free(back);
    }
}

TEST(WideNames, BytesThatAreNoUtf8NameNoFile) {
    const char* bad[] = {"\xff.stl", "a\xc3", "\xc0\xaf", "\xed\xa0\x80.stl"};
    for (const char* b : bad) {
        EXPECT_EQ(wide_from_utf8(b), nullptr) << b;
        EXPECT_EQ(path_open(b, "rb"), nullptr) << b;
    }
    // What the system hands back is always made UTF-8: a lone surrogate as U+FFFD.
    char* lone = wide_to_utf8(L"\xd800x");
    ASSERT_NE(lone, nullptr);
    EXPECT_STREQ(lone, "\xef\xbf\xbdx");
    free(lone);
}

// A new empty folder under the system's temporary folder, in UTF-8 with a
// trailing backslash.
std::string new_folder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    std::wstring folder = std::wstring(base) + L"wide_names." + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    char* utf8 = wide_to_utf8((folder + L"\\").c_str());
    std::string result = utf8 ? utf8 : "";
    free(utf8);
    return result;
}

std::wstring wide(const std::string& utf8) {
    wchar_t* w = wide_from_utf8(utf8.c_str());
    std::wstring result = w ? w : L"";
    free(w);
    return result;
}

// The names in a folder, as the system lists them.
std::vector<std::wstring> listed(const std::string& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((wide(folder) + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L".."))
            names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

TEST(WideNames, FilesOpenByTheirUtf8Names) {
    std::string folder = new_folder();
    for (const Text& t : kTexts) {
        if (!t.utf8[0])
            continue;
        std::string path = folder + t.utf8;
        FILE* out = path_open(path.c_str(), "wb");
        ASSERT_NE(out, nullptr) << t.utf8;
        fputs(t.utf8, out);
        fclose(out);
        std::vector<std::wstring> names = listed(folder);
        ASSERT_EQ(names.size(), 1u) << t.utf8;
        EXPECT_EQ(names[0], std::wstring(t.wide)) << "the system knows the file by its real name";
        FILE* in = path_open(path.c_str(), "rb");
        ASSERT_NE(in, nullptr) << t.utf8;
        char got[64] = {0};
        EXPECT_EQ(fread(got, 1, sizeof got - 1, in), strlen(t.utf8));
        fclose(in);
        EXPECT_STREQ(got, t.utf8);
        EXPECT_EQ(path_remove(path.c_str()), 0) << t.utf8;
        EXPECT_TRUE(listed(folder).empty()) << t.utf8;
    }
    RemoveDirectoryW(wide(folder).c_str());
}

TEST(WideNames, WildcardsExpandInOrder) {
    std::string folder = new_folder();
    const char* files[] = {"b.stl", "A.stl", "\xe6\xa8\xa1\xe5\x9e\x8b.stl", "\xd0\xbc.STL", "c.txt"};
    for (const char* f : files) {
        FILE* out = path_open((folder + f).c_str(), "wb");
        ASSERT_NE(out, nullptr) << f;
        fclose(out);
    }
    struct Case {
        const char* pattern;  // after the folder
        std::vector<std::string> want;
    } cases[] = {
        {"*.stl", {"A.stl", "b.stl", "\xd0\xbc.STL", "\xe6\xa8\xa1\xe5\x9e\x8b.stl"}},
        {"?.stl", {"A.stl", "b.stl", "\xd0\xbc.STL"}},
        {"*", {"A.stl", "b.stl", "c.txt", "\xd0\xbc.STL", "\xe6\xa8\xa1\xe5\x9e\x8b.stl"}},
        {"\xe6\xa8\xa1*", {"\xe6\xa8\xa1\xe5\x9e\x8b.stl"}},
        {"none*.stl", {"none*.stl"}},
    };
    for (const Case& c : cases) {
        UserArgs args = {nullptr, 0, 0};
        std::wstring pattern = wide(folder + c.pattern);
        ASSERT_TRUE(user_glob(&args, pattern.c_str())) << c.pattern;
        std::vector<std::string> got;
        for (int i = 0; i < args.count; i++) {
            std::string item = args.items[i];
            // Each match keeps the pattern's folder in front.
            EXPECT_EQ(item.compare(0, folder.size(), folder), 0) << item;
            got.push_back(item.substr(folder.size()));
            free(args.items[i]);
        }
        EXPECT_EQ(args.items ? args.items[args.count] : nullptr, nullptr) << "a null after the last";
        free(args.items);
        EXPECT_EQ(got, c.want) << c.pattern;
    }
    for (const char* f : files)
        path_remove((folder + f).c_str());
    RemoveDirectoryW(wide(folder).c_str());
}

}  // namespace
