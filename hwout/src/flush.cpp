// Copies of the frame buffer into the window: the whole buffer, a clamped
// rectangle of it, or only the non-zero pixels of a rectangle.
#include <cstring>

#include "hw_module.h"

namespace kdx {
namespace {

constexpr int32_t kWordPixels = 4;

bool OutsideBuffer(const HwFlushRect& rect, int32_t width, int32_t height) {
    return rect.x0 >= width || rect.y0 >= height || rect.x1 < 0 || rect.y1 < 0;
}

// Clamps in place, so that the caller's record shows what was copied.
void ClampToBuffer(HwFlushRect& rect, int32_t width, int32_t height) {
    if (rect.x0 < 0) {
        rect.x0 = 0;
    }
    if (rect.y0 < 0) {
        rect.y0 = 0;
    }
    if (rect.x1 > width - 1) {
        rect.x1 = width - 1;
    }
    if (rect.y1 > height - 1) {
        rect.y1 = height - 1;
    }
}

void CopyWholeBuffer(const HwSurface& surface) {
    const Geometry& g = surface.geometry;
    win32::StretchDIBits(surface.dc, 0, 0, g.width, g.height, 0, 0, g.width, g.height,
                         surface.frameBuffer.get(), surface.BitmapInfo(), win32::DIB_RGB_COLORS,
                         win32::SRCCOPY);
}

// Callers clamp: the rectangle lies inside the buffer and is not empty.
void CopyRect(const HwSurface& surface, const HwFlushRect& rect) {
    const int32_t w = rect.x1 - rect.x0 + 1;
    const int32_t h = rect.y1 - rect.y0 + 1;
    // The source origin of a top-down bitmap is counted from its bottom row.
    const int32_t sourceY = surface.geometry.height - 1 - rect.y1;
    win32::StretchDIBits(surface.dc, rect.x0, rect.y0, w, h, rect.x0, sourceY, w, h,
                         surface.frameBuffer.get(), surface.BitmapInfo(), win32::DIB_RGB_COLORS,
                         win32::SRCCOPY);
}

win32::COLORREF ColourOf(const HwSurface& surface, uint8_t index) {
    const win32::RGBQUAD& entry = surface.dib.colours[index];
    return win32::RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
}

// Draws the non-zero pixels of one row between x0 and x1 inclusive. Four
// pixels are tested at once while four remain in the rectangle, so the test
// never reads past the row's last pixel of the rectangle.
void CopyRowTransparent(const HwSurface& surface, const uint8_t* row, int32_t y, int32_t x0,
                        int32_t x1) {
    int32_t x = x0;
    while (x <= x1) {
        if (x1 - x + 1 >= kWordPixels) {
            uint32_t word = 0;
            std::memcpy(&word, row + x, sizeof word);
            if (word == 0) {
                x += kWordPixels;
                continue;
            }
        }
        const uint8_t index = row[x];
        if (index != 0) {
            win32::SetPixel(surface.dc, x, y, ColourOf(surface, index));
        }
        ++x;
    }
}

// Callers clamp: the rectangle lies inside the buffer and is not empty.
void CopyRectTransparent(const HwSurface& surface, const HwFlushRect& rect) {
    const uint8_t* buffer = surface.frameBuffer.get();
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        const uint8_t* row = buffer + static_cast<ptrdiff_t>(y) * surface.geometry.stride;
        CopyRowTransparent(surface, row, y, rect.x0, rect.x1);
    }
}

}  // namespace
}  // namespace kdx

using kdx::HwSurface;

KDX_EXPORT int32_t HW_Flush(HwSurface* candidate, kdx::HwFlushRect* rect) {
    if (!kdx::Module().initialised) {
        return kdx::Fail(kdx::HWE_NOT_INITIALISED);
    }
    HwSurface* surface = kdx::FindSurface(candidate);
    if (surface == nullptr || !surface->frameBuffer) {
        return kdx::Fail(kdx::HWE_NOTHING_TO_SHOW);
    }
    if (surface->dc == 0) {
        return kdx::Fail(kdx::HWE_NO_DC);
    }
    if (rect == nullptr) {
        // The whole-buffer form neither uses nor clears a pending transparent copy.
        kdx::CopyWholeBuffer(*surface);
        return 0;
    }
    const int32_t width = surface->geometry.width;
    const int32_t height = surface->geometry.height;
    if (kdx::OutsideBuffer(*rect, width, height)) {
        return 0;
    }
    kdx::ClampToBuffer(*rect, width, height);
    if (rect->x1 < rect->x0 || rect->y1 < rect->y0) {
        return 0;
    }
    if (surface->Has(kdx::HWF_TRANSPARENT_FLUSH)) {
        surface->Clear(kdx::HWF_TRANSPARENT_FLUSH);
        kdx::CopyRectTransparent(*surface, *rect);
    } else {
        kdx::CopyRect(*surface, *rect);
    }
    return 0;
}

KDX_EXPORT int32_t HW_Screen2Buffer(HwSurface* candidate, int32_t /*ignored*/) {
    HwSurface* surface = kdx::FindSurface(candidate);
    if (surface == nullptr) {
        return kdx::Fail(kdx::HWE_INVALID_HANDLE);
    }
    if (surface->dc != 0 && surface->Has(kdx::HWF_DRAWING)) {
        surface->Set(kdx::HWF_TRANSPARENT_FLUSH);
        return 0;
    }
    if (!surface->Has(kdx::HWF_DRAWING)) {
        return kdx::Fail(kdx::HWE_BAD_REQUEST);
    }
    if (!surface->frameBuffer) {
        return kdx::Fail(kdx::HWE_NO_BUFFER);
    }
    return kdx::Fail(kdx::HWE_NO_DC);
}
