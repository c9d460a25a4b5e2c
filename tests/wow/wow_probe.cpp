// A small 32-bit module for the generic-thunk tests: procedures of 32-bit
// parameters whose results show what arrived, and in which order.
#include <cstdint>

#include "kdx/export.h"

KDX_EXPORT uint32_t ProbeNone() {
    return 0xC0FFEEu;
}

// Each parameter weighted by its position, so an order mix-up changes the sum.
KDX_EXPORT uint32_t ProbeWeighted8(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                   uint32_t f, uint32_t g, uint32_t h) {
    return a * 1 + b * 10 + c * 100 + d * 1000 + e * 10000 + f * 100000 + g * 1000000 +
           h * 10000000;
}

KDX_EXPORT uint32_t ProbeDifference(uint32_t a, uint32_t b) {
    return a - b;
}
