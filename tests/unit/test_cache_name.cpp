// The thumbnail cache's names: MD5 against the RFC's own test suite and
// digests of lengths around the padding's block edges (made by Python's
// hashlib); file URIs against what the desktop's file library (GLib's
// g_filename_to_uri) writes for every printable character and for UTF-8;
// absolute paths made as a file manager names a file, links not followed.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/cache_name.h"

namespace {

// The text is a std::string so that it carries its own length: a pattern may hold zero bytes,
// where a C string would end.
struct DigestCase {
    std::string text;
    const char* hex;
};

// Bytes i * 7 + 3: lengths on either side of 56 (the length's place) and 64.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    // The step 7 is odd, so the bytes take 256 different values before they repeat. Byte 219 is
    // 219 * 7 + 3 = 1536, which the mask makes 0, so the pattern of 1000 has zero bytes inside it.
    for (size_t i = 0; i < n; i++)
        s[i] = (char)((i * 7 + 3) & 255);
    return s;
}

// MD5 adds a marker byte and eight length bytes and fills up to blocks of 64. So 55 bytes still
// fit one block (55 + 1 + 8 = 64) and 56 need a second; 119 and 120 are the same edge one block
// later.
TEST(CacheMd5, MatchesKnownDigests) {
    const std::vector<DigestCase> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {pattern(55), "52c0e574e1198de5fe3f8f11440dcb1b"},
        {pattern(56), "46c9907fc908ee68b1e7b8e71286a518"},
        {pattern(63), "a62f6d59e837867693f042f5b8f5a236"},
        {pattern(64), "7160b8fb5e9e4023d549c3971fbaeead"},
        {pattern(65), "70bd662e7aefbda85a0f7244167b7897"},
        {pattern(119), "e84905d4214f4d1ca56c2cdcc152b143"},
        {pattern(120), "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
        {pattern(128), "10b2da1a82f16d99a81a7203fe9f02cb"},
        {pattern(1000), "10046f077f2082ac19676b8079f1cb1a"},
    };
    for (const DigestCase& c : cases) {
        char hex[33];
        cache_md5_hex(c.text.data(), c.text.size(), hex);
        EXPECT_STREQ(hex, c.hex) << "length " << c.text.size();
    }
}

struct UriCase {
    const char* path;
    const char* uri;
};

// Escapes go byte by byte with upper-case digits: the UTF-8 pair C3 BC becomes %C3%BC.
TEST(CacheUri, EncodesAsTheDesktopsFileLibrary) {
    const std::vector<UriCase> cases = {
        {"/", "file:///"},
        {"/home/ann/part.stl", "file:///home/ann/part.stl"},
        {"/ !\"#$%&'()*+,-.0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
         "file:///%20!%22%23$%25&'()*+,-.0123456789:%3B%3C=%3E%3F@ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60"
         "abcdefghijklmnopqrstuvwxyz%7B%7C%7D~"},
        {"/home/\xC3\xBC \xE2\x82\xAC/a b.stl", "file:///home/%C3%BC%20%E2%82%AC/a%20b.stl"},
        {"/tab\there\x7F", "file:///tab%09here%7F"},
    };
    for (const UriCase& c : cases) {
        char uri[512];
        ASSERT_GT(cache_file_uri(c.path, uri, sizeof uri), 0) << c.path;
        EXPECT_STREQ(uri, c.uri);
    }
    // Twelve bytes part the two outcomes: the escaped space makes the first URI too long, the
    // second fits.
    char small[12];
    EXPECT_EQ(cache_file_uri("/a b", small, sizeof small), -1) << "\"file:///a%20b\" needs 15 bytes";
    EXPECT_EQ(cache_file_uri("/ab", small, sizeof small), 10);
}

struct PathCase {
    const char* path;
    const char* folder;
    const char* absolute;
};

// In the second case "." and the empty part between the slashes drop out, and ".." takes back "x".
// In the third, two ".." reach the root and one more stays there. Only a whole part counts, so
// "..x" is an ordinary name.
TEST(CacheUri, AbsolutePathsAreMadeLexically) {
    const std::vector<PathCase> cases = {
        {"a.stl", "/home/ann", "/home/ann/a.stl"},
        {"./lib//x/../a.stl", "/home/ann/", "/home/ann/lib/a.stl"},
        {"../../../a.stl", "/home/ann", "/a.stl"},
        {"/abs/./b.stl", "/ignored", "/abs/b.stl"},
        {"..", "/", "/"},
        {".hidden/..x/a", "/h", "/h/.hidden/..x/a"},
    };
    for (const PathCase& c : cases) {
        char out[256];
        ASSERT_TRUE(cache_absolute_path(c.path, c.folder, out, sizeof out)) << c.path;
        EXPECT_STREQ(out, c.absolute) << c.path << " in " << c.folder;
    }
    // The joined path has 17 characters; the call must report that it does not fit, not succeed
    // with a shortened path.
    char small[8];
    EXPECT_FALSE(cache_absolute_path("longer/than/this", "/", small, sizeof small));
}

}  // namespace
