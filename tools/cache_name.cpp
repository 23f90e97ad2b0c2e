// MD5 (RFC 1321) and the file URI of the thumbnail cache's names.
#include "tools/cache_name.h"

#include <string.h>

// Turns a path into the strings a thumbnail is looked up by. cache_absolute_path builds a clean
// absolute path part by part, cache_file_uri escapes such a path into a URI, and cache_md5_hex
// digests bytes into a hex name. The functions share no state and write only into the caller's
// buffers, so the caller chains them in that order.
static const uint32_t md5_sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

static const int md5_shifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// n must stay within 1 to 31, as a shift by 32 is undefined; md5_shifts holds 4 to 23.
static uint32_t rotate(uint32_t x, int n) {
    return x << n | x >> (32 - n);
}

// One 64-byte block into the state.
static void md5_block(uint32_t state[4], const uint8_t* block) {
    uint32_t m[16];
    // Words are put together byte by byte, low byte first, so the digest does not depend on the
    // machine's byte order or the block's alignment.
    for (size_t i = 0; i < 16; i++)
        m[i] = (uint32_t)block[4 * i] | (uint32_t)block[4 * i + 1] << 8 | (uint32_t)block[4 * i + 2] << 16 |
               (uint32_t)block[4 * i + 3] << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; i++) {
        int round = i / 16;
        uint32_t f;
        int g;
        if (round == 0) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (round == 1) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (round == 2) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // Each round cycles through its own four shifts: step 21 is in round 1 and takes entry 1 *
        // 4 + 1 = 5, a shift of 9. The unsigned sums wrap modulo 2^32, as MD5 requires.
        uint32_t next = b + rotate(a + f + md5_sines[i] + m[g], md5_shifts[round * 4 + i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void cache_md5(const void* bytes, size_t size, uint8_t digest[16]) {
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const uint8_t* p = (const uint8_t*)bytes;
    size_t whole = size - size % 64;
    for (size_t at = 0; at < whole; at += 64)
        md5_block(state, p + at);
    // The tail, a 1 bit, zeros to 56 bytes of a block, the length in bits.
    uint8_t tail[128] = {0};
    size_t left = size - whole;
    memcpy(tail, p + whole, left);
    tail[left] = 0x80;
    // The 0x80 byte and the 8 length bytes need 9 bytes: 55 left over fill one block exactly,
    // while 56 need a second.
    size_t tail_size = left < 56 ? 64 : 128;
    uint64_t bits = (uint64_t)size * 8;
    for (int i = 0; i < 8; i++)
        tail[tail_size - 8 + (size_t)i] = (uint8_t)(bits >> (8 * i));
    for (size_t at = 0; at < tail_size; at += 64)
        md5_block(state, tail + at);
    for (int i = 0; i < 16; i++)
        digest[i] = (uint8_t)(state[i / 4] >> (8 * (i % 4)));
}

void cache_md5_hex(const void* bytes, size_t size, char hex[33]) {
    uint8_t digest[16];
    cache_md5(bytes, size, digest);
    const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < 16; i++) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
    hex[32] = '\0';
}

static int is_uri_safe(unsigned char c) {
    // strchr also matches the terminator of its string, so a zero byte has to be ruled out first.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && strchr("!$&'()*+,-./:=@_~", c) != nullptr);
}

int cache_file_uri(const char* absolute_path, char* uri, size_t size) {
    const char* digits = "0123456789ABCDEF";
    size_t n = 0;
    const char* scheme = "file://";
    for (const char* s = scheme; *s; s++) {
        if (n + 1 >= size)
            return -1;
        uri[n++] = *s;
    }
    for (const unsigned char* p = (const unsigned char*)absolute_path; *p; p++) {
        int safe = is_uri_safe(*p);
        // Using >= keeps one byte free for the NUL. An escaped byte takes three, as a space
        // becomes %20.
        if (n + (safe ? 1 : 3) >= size)
            return -1;
        if (safe) {
            uri[n++] = (char)*p;
        } else {
            uri[n++] = '%';
            uri[n++] = digits[*p >> 4];
            uri[n++] = digits[*p & 15];
        }
    }
    uri[n] = '\0';
    return (int)n;
}

// Appends the part [part, part + len) to out, or takes the last part back
// for "..", or nothing for "." and empty parts.
static int add_part(char* out, size_t* n, size_t size, const char* part, size_t len) {
    if (len == 0 || (len == 1 && part[0] == '.'))
        return 1;
    if (len == 2 && part[0] == '.' && part[1] == '.') {
        // Cuts back to the last slash, then drops the slash too: "/a/b" becomes "/a". At the root
        // n is 0 and nothing changes.
        while (*n > 0 && out[*n - 1] != '/')
            (*n)--;
        if (*n > 0)
            (*n)--;
        return 1;
    }
    // Counts the slash before the part and leaves room for the final NUL.
    if (*n + 1 + len >= size)
        return 0;
    out[(*n)++] = '/';
    memcpy(out + *n, part, len);
    *n += len;
    return 1;
}

// Adds every part of path.
static int add_parts(char* out, size_t* n, size_t size, const char* path) {
    const char* p = path;
    while (*p) {
        const char* slash = strchr(p, '/');
        size_t len = slash ? (size_t)(slash - p) : strlen(p);
        if (!add_part(out, n, size, p, len))
            return 0;
        p += len + (slash ? 1 : 0);
    }
    return 1;
}

int cache_absolute_path(const char* path, const char* folder, char* out, size_t size) {
    if (size < 2)
        return 0;
    size_t n = 0;
    // The folder goes in first so that ".." in path can climb out of it: "../b" against "/home/a"
    // gives "/home/b".
    if (path[0] != '/' && !add_parts(out, &n, size, folder))
        return 0;
    if (!add_parts(out, &n, size, path))
        return 0;
    // No parts left means the root; the size check at the top guarantees room for the slash and
    // NUL.
    if (n == 0)
        out[n++] = '/';
    out[n] = '\0';
    return 1;
}
