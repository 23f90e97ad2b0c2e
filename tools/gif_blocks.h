// The blocks of a GIF stream that an encoder may leave out: the loop
// extension and the frames' delays.
#pragma once
#include <stddef.h>
#include <stdint.h>

// A copy of the GIF bytes with the application extension that loops forever
// (added after the colour table when the stream has none) and a graphic
// control block of the delay, in hundredths of a second, before every image
// (its delay set where one is there, else one added that leaves the frame in
// place). Returns the copy, of *out_size bytes, for the caller to free; or
// null for a stream that is no whole GIF, or without memory.
uint8_t* gif_blocks_complete(const uint8_t* gif, size_t size, int32_t delay, size_t* out_size);
