// The colour table behind the bitmap header: set from and read back into
// entries of red, green, blue and a fourth byte.
#include "hw_module.h"

namespace kdx {
namespace {

// Byte offsets inside a caller's entry. RGBQUAD keeps blue first, so the two layouts differ and
// entries are moved byte by byte instead of as a block.
constexpr int kRedByte = 0;
constexpr int kGreenByte = 1;
constexpr int kBlueByte = 2;
constexpr int kFourthByte = 3;

// first + count is computed wide, so no count can wrap it into range.
bool RangeAllowed(int32_t count, int32_t first) {
    // With first 250, a count of 6 ends exactly at 256 and passes, while 7 is refused. A negative
    // count passes too; the callers' count > 0 tests then skip the copy.
    return first >= 0 && int64_t{first} + int64_t{count} <= kHwColourCount;
}

void StoreEntries(HwSurface& surface, int32_t count, int32_t first, const uint8_t* entries) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + static_cast<ptrdiff_t>(i) * kHwPaletteEntryBytes;
        // Only the table index is shifted by first: with first 16, the caller's entry 0 lands in
        // colour 16.
        win32::RGBQUAD& colour = surface.dib.colours[first + i];
        colour.rgbBlue = entry[kBlueByte];
        colour.rgbGreen = entry[kGreenByte];
        colour.rgbRed = entry[kRedByte];
        colour.rgbReserved = 0;
    }
}

// The reverse of StoreEntries, with the same indexing; the caller's array must have room for count
// entries of 4 bytes.
void LoadEntries(const HwSurface& surface, int32_t count, int32_t first, uint8_t* entries) {
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* entry = entries + static_cast<ptrdiff_t>(i) * kHwPaletteEntryBytes;
        const win32::RGBQUAD& colour = surface.dib.colours[first + i];
        entry[kRedByte] = colour.rgbRed;
        entry[kGreenByte] = colour.rgbGreen;
        entry[kBlueByte] = colour.rgbBlue;
        entry[kFourthByte] = 0;
    }
}

}  // namespace
}  // namespace kdx

using kdx::HwSurface;

KDX_EXPORT int32_t HW_SetPalet(HwSurface* candidate, win32::HPALETTE palette, int32_t count,
                               int32_t first, const uint8_t* entries) {
    HwSurface* surface = kdx::FindSurface(candidate);
    if (surface == nullptr) {
        return kdx::Fail(kdx::HWE_INVALID_HANDLE);
    }
    // The palette identity is kept even when the range is refused below.
    surface->paletteHandle = palette;
    if (!kdx::RangeAllowed(count, first)) {
        return kdx::Fail(kdx::HWE_BAD_REQUEST);
    }
    // A count of zero needs no entries, so null is accepted then, and the call still updates the
    // flag below.
    if (count > 0) {
        if (entries == nullptr) {
            return kdx::Fail(kdx::HWE_BAD_REQUEST);
        }
        kdx::StoreEntries(*surface, count, first, entries);
    }
    // Copies read the colour table straight from the surface, so new colours take effect at the
    // next HW_Flush whichever way the flag goes.
    if (surface->Has(kdx::HWF_DRAWING)) {
        surface->Clear(kdx::HWF_PALETTE_CHANGED);
    } else {
        surface->Set(kdx::HWF_PALETTE_CHANGED);
    }
    return 0;
}

// Answers from the surface's own table, which starts as zeros and survives size changes, without
// asking the window or the palette handle.
KDX_EXPORT int32_t HW_GetPalet(HwSurface* candidate, int32_t count, int32_t first,
                               uint8_t* entries) {
    const HwSurface* surface = kdx::FindSurface(candidate);
    if (surface == nullptr) {
        return kdx::Fail(kdx::HWE_INVALID_HANDLE);
    }
    if (!kdx::RangeAllowed(count, first)) {
        return kdx::Fail(kdx::HWE_BAD_REQUEST);
    }
    if (count > 0) {
        if (entries == nullptr) {
            return kdx::Fail(kdx::HWE_BAD_REQUEST);
        }
        kdx::LoadEntries(*surface, count, first, entries);
    }
    return 0;
}
