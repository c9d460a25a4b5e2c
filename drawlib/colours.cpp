// Pixel processing operations, colours (plain and extended through the
// palette map) and direct pixel access. Points, spans and lines are drawn by
// the shape routines (shapes/lines.cpp).
#include <cstring>

#include "kdx/export.h"
#include "lib_private.h"

using namespace kdx;
using namespace kdx::drawlib;

namespace {

// Colour index k of an extended colour entry: out-of-range indices use entry 0.
int32_t MapIndex(int32_t index) {
    return index >= 0 && index < kPaletteSize ? index : 0;
}

// Keeps the index as given, even out of range, and looks up the colour through MapIndex. With a
// palette map, index -1 is stored as -1 while fcolor takes entry 0; without a map, fcolor keeps
// its earlier value.
void SetForegroundIndex(LibWindow& w, int32_t index) {
    w.fcolorIndex = index;
    if (w.paletteMap != nullptr) {
        w.fcolor = w.paletteMap->table[static_cast<size_t>(MapIndex(index))];
    }
}

// Works as SetForegroundIndex does, on the background pair.
void SetBackgroundIndex(LibWindow& w, int32_t index) {
    w.bcolorIndex = index;
    if (w.paletteMap != nullptr) {
        w.bcolor = w.paletteMap->table[static_cast<size_t>(MapIndex(index))];
    }
}

}  // namespace

// Any value is stored unchecked; PickRow later treats whatever is neither PPOP_XOR nor PPOP_AND as
// replace.
KDX_EXPORT LibWindow* LIB_SetPpop(LibWindow* w, int32_t ppop) {
    w = Registered(w);
    if (w != nullptr) {
        w->ppop = ppop;
    }
    return w;
}

KDX_EXPORT LibWindow* LIB_TranspOn(LibWindow* w) {
    w = Registered(w);
    if (w != nullptr) {
        w->transparent = 1;
    }
    return w;
}

KDX_EXPORT LibWindow* LIB_TranspOff(LibWindow* w) {
    w = Registered(w);
    if (w != nullptr) {
        w->transparent = 0;
    }
    return w;
}

// Sets the colour directly, bypassing the palette map; fcolorIndex keeps its last value, so the
// two need not correspond afterwards.
KDX_EXPORT LibWindow* LIB_SetFcolor(LibWindow* w, int32_t value) {
    w = Registered(w);
    if (w != nullptr) {
        w->fcolor = value;
    }
    return w;
}

KDX_EXPORT LibWindow* LIB_SetBcolor(LibWindow* w, int32_t value) {
    w = Registered(w);
    if (w != nullptr) {
        w->bcolor = value;
    }
    return w;
}

KDX_EXPORT LibWindow* LIB_SetColors(LibWindow* w, int32_t foreground, int32_t background) {
    w = Registered(w);
    if (w != nullptr) {
        w->fcolor = foreground;
        w->bcolor = background;
    }
    return w;
}

KDX_EXPORT void LIB_SetFcolorExt(LibWindow* w, int32_t index) {
    w = Registered(w);
    if (w != nullptr) {
        SetForegroundIndex(*w, index);
    }
}

KDX_EXPORT void LIB_SetBcolorExt(LibWindow* w, int32_t index) {
    w = Registered(w);
    if (w != nullptr) {
        SetBackgroundIndex(*w, index);
    }
}

// Both indices go through the same helpers as the single setters, so each is mapped on its own:
// one out of range does not affect the other.
KDX_EXPORT void LIB_SetColorsExt(LibWindow* w, int32_t foreground, int32_t background) {
    w = Registered(w);
    if (w != nullptr) {
        SetForegroundIndex(*w, foreground);
        SetBackgroundIndex(*w, background);
    }
}

KDX_EXPORT void LIB_PutPixel(LibWindow* w, int32_t value, int32_t x, int32_t y) {
    w = Registered(w);
    // The bounds test must come first, so that PixelAt is not asked for a pixel outside the
    // bounds.
    if (w != nullptr && Inside(DrawBounds(*w), x, y)) {
        *PixelAt(*w, x, y) = LowByte(value);
    }
}

// A result of 0 is ambiguous: it may be a real pixel value, an unregistered window, a position
// outside the buffer or an unhandled pixel size.
KDX_EXPORT uint32_t LIB_GetPixel(LibWindow* w, int32_t x, int32_t y) {
    w = Registered(w);
    if (w == nullptr || !Inside(BufferRect(*w), x, y)) {
        return 0;
    }
    const uint8_t* p = PixelAt(*w, x, y);
    switch (w->bytesPerPixel) {
        case 1:
            return *p;
        case 2: {
            uint16_t v;
            // Copying avoids an unaligned or wrongly typed read; on a little-endian machine bytes
            // 0x34, 0x12 give 0x1234.
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        // Reached for a 24-bit buffer, for example, where ApplyGeometry computes (24 + 7) / 8 = 3
        // bytes.
        default:
            return 0;
    }
}
