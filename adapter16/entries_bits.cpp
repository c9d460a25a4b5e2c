// Bit-block entry points: block reads and writes through the command stream.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "adapter_state.h"
#include "kdx/tavow2w.h"

namespace st = kdx::stream;
using kdx::adapter::AllocCommandRecord;

namespace {

// Width and height of a block given by two corners, both inclusive; computed
// in 32 bits, so a block of 65536 columns is never taken for an empty one.
struct BlockSize {
    int64_t width;
    int64_t height;
};

BlockSize SizeOf(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return {std::abs(int32_t{x2} - int32_t{x1}) + int64_t{1},
            std::abs(int32_t{y2} - int32_t{y1}) + int64_t{1}};
}

int64_t RoundUpToEven(int64_t value) {
    return (value + 1) & ~int64_t{1};
}

bool IsSingleColourRow(const uint8_t* row, int64_t width) {
    return std::all_of(row, row + width, [first = row[0]](uint8_t b) { return b == first; });
}

// The host's rows go out last row first.
void CopyRowsReversed(uint8_t* dst, const uint8_t* src, int64_t width, int64_t height) {
    for (int64_t row = 0; row < height; ++row) {
        std::memcpy(dst + row * width, src + (height - 1 - row) * width,
                    static_cast<size_t>(width));
    }
}

void WriteCorners(uint8_t* record, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    st::WriteI16(record, st::kGetbitsX1, x1);
    st::WriteI16(record, st::kGetbitsY1, y1);
    st::WriteI16(record, st::kGetbitsX2, x2);
    st::WriteI16(record, st::kGetbitsY2, y2);
}

}  // namespace

static_assert(st::kGetbitsX1 == st::kPutbitsX1 && st::kGetbitsY2 == st::kPutbitsY2);

KDX_EXPORT void GETBITS(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* dst) {
    const BlockSize size = SizeOf(x1, y1, x2, y2);
    // Rows travel at an even width; a block too large for the buffer is refused.
    const int64_t bytes = RoundUpToEven(size.width) * size.height;
    uint8_t* record = AllocCommandRecord(st::kCodeGetbits, st::kGetbitsMinLength + bytes);
    if (record == nullptr) {
        return;
    }
    WriteCorners(record, x1, y1, x2, y2);
    kdx::adapter::FlushCommandBuffer();
    if (dst != nullptr) {
        std::memcpy(dst, record + st::kGetbitsPixels, static_cast<size_t>(bytes));
    }
}

KDX_EXPORT void PUTBITS(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* src) {
    if (src == nullptr) {
        return;  // no pixels to send
    }
    const BlockSize size = SizeOf(x1, y1, x2, y2);
    if (size.height == 1 && IsSingleColourRow(src, size.width)) {
        HLN(x1, x2, y1, src[0]);
        return;
    }
    const int64_t bytes = size.width * size.height;
    uint8_t* record = AllocCommandRecord(st::kCodePutbits, st::kPutbitsMinLength + bytes);
    if (record == nullptr) {
        return;
    }
    WriteCorners(record, x1, y1, x2, y2);
    st::WriteU32(record, st::kPutbitsAddress, kdx::adapter::HostAddressToken(src));
    if (size.height > 1) {
        kdx::adapter::Adapter().rowImagePending = 1;
        CopyRowsReversed(record + st::kPutbitsPixels, src, size.width, size.height);
    } else {
        std::memcpy(record + st::kPutbitsPixels, src, static_cast<size_t>(bytes));
    }
}

KDX_EXPORT void CALCBITS(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
KDX_EXPORT void PUTPIX(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
KDX_EXPORT void CPYBITS(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
