// The one-bit expansion shared by the bitmap transfer (LIB_Host2GspXYexp) and
// text: one bitmap byte becomes eight pixel bytes at once through a mask
// table, combined with the buffer under the raster operation.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "kdx/kdx_lib.h"

namespace kdx::drawlib::expand {

static_assert(std::endian::native == std::endian::little,
              "the pixel masks put the leftmost pixel in the lowest byte");

// Byte k (in address order) of a mask is 0xFF when pixel k of the bitmap byte is set.
constexpr std::array<uint64_t, 256> MakeMasks(bool msbFirst) {
    std::array<uint64_t, 256> masks{};
    for (unsigned b = 0; b < 256; ++b) {
        uint64_t m = 0;
        for (unsigned k = 0; k < 8; ++k) {
            const unsigned bit = msbFirst ? 7 - k : k;
            if (((b >> bit) & 1u) != 0) {
                m |= uint64_t{0xFF} << (8 * k);
            }
        }
        masks[b] = m;
    }
    return masks;
}
inline constexpr std::array<uint64_t, 256> kMsbFirstMasks = MakeMasks(true);
inline constexpr std::array<uint64_t, 256> kLsbFirstMasks = MakeMasks(false);

enum class Op { kReplace, kAnd, kXor };

// The two colours, each byte repeated over eight pixels.
struct Colours {
    uint64_t fore;
    uint64_t back;
};

inline Colours Spread(uint8_t fore, uint8_t back) {
    constexpr uint64_t kEveryByte = 0x0101010101010101ull;
    return Colours{fore * kEveryByte, back * kEveryByte};
}

// Eight pixels d under mask m. Opaque: set bits take the foreground, clear
// bits the background. Transparent: clear bits leave the buffer as it is.
template <Op kOp, bool kTransparent>
inline uint64_t Combine(uint64_t d, uint64_t m, const Colours& c) {
    if constexpr (kTransparent) {
        if constexpr (kOp == Op::kXor) {
            return d ^ (c.fore & m);
        } else if constexpr (kOp == Op::kAnd) {
            return d & (c.fore | ~m);
        } else {
            return (d & ~m) | (c.fore & m);
        }
    } else {
        const uint64_t v = (c.fore & m) | (c.back & ~m);
        if constexpr (kOp == Op::kXor) {
            return d ^ v;
        } else if constexpr (kOp == Op::kAnd) {
            return d & v;
        } else {
            return v;
        }
    }
}

// Writes pixels first .. end - 1 of one bitmap row (pixel k is bit k of the
// row); `to` is where pixel `first` goes. Callers clip: every byte written
// lies in to .. to + (end - first) - 1.
template <Op kOp, bool kMsbFirst, bool kTransparent>
inline void ExpandRow(uint8_t* to, const uint8_t* bits, int64_t first, int64_t end,
                      const Colours& c) {
    const std::array<uint64_t, 256>& masks = kMsbFirst ? kMsbFirstMasks : kLsbFirstMasks;
    int64_t k = first;
    while (k < end) {
        const unsigned bit = static_cast<unsigned>(k & 7);
        const int64_t left = end - k;
        const uint64_t m = masks[bits[k >> 3]] >> (8 * bit);
        if (bit == 0 && left >= 8) {
            uint64_t d = 0;
            std::memcpy(&d, to, 8);
            d = Combine<kOp, kTransparent>(d, m, c);
            std::memcpy(to, &d, 8);
            to += 8;
            k += 8;
            continue;
        }
        // A part of a byte: at the start of a cut row or at its end.
        const size_t n = static_cast<size_t>(left < 8 - bit ? left : 8 - bit);
        uint64_t d = 0;
        std::memcpy(&d, to, n);
        d = Combine<kOp, kTransparent>(d, m, c);
        std::memcpy(to, &d, n);
        to += n;
        k += static_cast<int64_t>(n);
    }
}

using RowFn = void (*)(uint8_t*, const uint8_t*, int64_t, int64_t, const Colours&);

template <Op kOp, bool kTransparent>
RowFn PickRow(bool msbFirst) {
    return msbFirst ? &ExpandRow<kOp, true, kTransparent> : &ExpandRow<kOp, false, kTransparent>;
}

// The row routine for a window's raster operation: 10 exclusive-or, 1 and,
// every other value replaces.
template <bool kTransparent>
RowFn PickRow(int32_t ppop, bool msbFirst) {
    if (ppop == PPOP_XOR) {
        return PickRow<Op::kXor, kTransparent>(msbFirst);
    }
    if (ppop == PPOP_AND) {
        return PickRow<Op::kAnd, kTransparent>(msbFirst);
    }
    return PickRow<Op::kReplace, kTransparent>(msbFirst);
}

}  // namespace kdx::drawlib::expand
