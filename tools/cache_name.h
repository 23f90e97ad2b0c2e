// The names of the file managers' thumbnail cache: a file's URI, percent
// encoded as the desktop's own file library writes it, and the MD5 of that
// URI in hex, which names its thumbnails.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The MD5 digest of size bytes.
void cache_md5(const void* bytes, size_t size, uint8_t digest[16]);
// The digest as 32 lowercase hex digits and a NUL.
void cache_md5_hex(const void* bytes, size_t size, char hex[33]);

// "file://" and the absolute path, every byte but letters, digits and
// !$&'()*+,-./:=@_~ written %XX (upper case). Returns the length, or -1
// when it does not fit in size bytes with its NUL.
int cache_file_uri(const char* absolute_path, char* uri, size_t size);

// The path made absolute against folder (for a relative path) and without
// "." and ".." parts or repeated slashes, as a file manager names the file:
// links are not followed. Returns 0 when it does not fit.
int cache_absolute_path(const char* path, const char* folder, char* out, size_t size);
