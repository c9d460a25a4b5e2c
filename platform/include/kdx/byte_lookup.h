// Blocks of bytes looked up in a table of 256 bytes, by the fastest routine
// the processor runs: the byte-shuffle lookup that copies 8-bit rows to a
// palette screen, or the plain loop. The drawing library translates blocks of
// colour indices with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdx/win32_types.h"

namespace kdx::bytes {

// For each of `rows` rows, out[i] = table[src[i]] for i below width; the next
// row starts outPitch and srcPitch bytes further on. table holds 256 bytes;
// no row of out overlaps a row of src.
KDX_PLATFORM_API void LookUpBlock(uint8_t* out, ptrdiff_t outPitch, const uint8_t* src,
                                  ptrdiff_t srcPitch, size_t width, size_t rows,
                                  const uint8_t* table);

}  // namespace kdx::bytes
