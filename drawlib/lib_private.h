// Private records of the drawing library: the per-window context, the
// palette maps, the changed-area nodes and the module-wide state, with the
// small pixel helpers every primitive uses.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "hw_entries.h"
#include "kdx/kdx_lib.h"
#include "kdx/win32_types.h"

// The two records other modules hold by pointer are named at global scope,
// as the entry types of kdx/kdx_lib.h declare them.

// Translation of logical colour indices to frame-buffer values, shared by
// the windows that use the same palette.
struct PaletteMap {
    PaletteMap* previous;
    PaletteMap* next;
    win32::HPALETTE key;
    int32_t unused;
    int32_t uses;
    int32_t count;
    std::array<int32_t, 256> table;
};

namespace kdx::drawlib {

constexpr int32_t kRowRoom = 2048;
constexpr int32_t kMaxRows = kRowRoom - 1;
constexpr int32_t kPaletteSize = 256;

// One changed area. The rectangle fields lie in the order of a flush
// rectangle, so their address can go to HW_Flush as it is.
struct InvalidAreaNode {
    InvalidAreaNode* previous;
    InvalidAreaNode* next;
    int32_t identifier;
    int32_t count;
    int32_t xmin;
    int32_t ymin;
    int32_t xmax;
    int32_t ymax;
};
static_assert(offsetof(InvalidAreaNode, ymin) == offsetof(InvalidAreaNode, xmin) + 4);
static_assert(offsetof(InvalidAreaNode, xmax) == offsetof(InvalidAreaNode, xmin) + 8);
static_assert(offsetof(InvalidAreaNode, ymax) == offsetof(InvalidAreaNode, xmin) + 12);

struct ClipRect {
    int32_t xmin;
    int32_t ymin;
    int32_t xmax;
    int32_t ymax;
};

struct FontRecord;

}  // namespace kdx::drawlib

struct LibWindow {
    LibWindow* previous;
    LibWindow* next;
    win32::HWND window;
    PaletteMap* paletteMap;
    kdx::HwSurface* surface;
    int32_t pitch;
    int32_t bitsPerPixel;
    int32_t bytesPerPixel;
    int32_t ppop;
    std::array<uint8_t*, kdx::drawlib::kRowRoom> rows;
    int32_t transparent;
    int32_t windowing;
    int32_t fcolor;
    int32_t bcolor;
    int32_t fcolorIndex;
    int32_t bcolorIndex;
    uint32_t styleMask;
    std::array<int16_t, 256> pattern;
    kdx::drawlib::ClipRect clip;
    kdx::drawlib::SurfaceInfo info;
    kdx::drawlib::FontRecord* font;
    int32_t textX;
    int32_t textY;
    int32_t textLineStart;
    uint8_t proportional;
    uint8_t controlChars;
    kdx::drawlib::InvalidAreaNode invalid;
    // Pixels per row that lie inside the buffer: the smaller of the width and
    // the row's room (pitch / bytesPerPixel). Every primitive keeps to
    // columns 0 .. limitX - 1 and rows 0 .. info.height - 1.
    int32_t limitX;
};

namespace kdx::drawlib {

// Palette state of the module.
struct PaletteState {
    PaletteMap* maps = nullptr;  // newest first
    bool clearFirst = false;     // clear the system palette before the next palette
    int32_t busy = 0;            // re-entry guard of LIB_SetPaletExt
};

// Everything the module keeps for the process.
struct LibState {
    int32_t attachCount = 0;
    std::array<char, 256> errorText{};
    win32::HINSTANCE instance = nullptr;
    LibWindow* windows = nullptr;  // newest first
    int32_t platformKind = 0;
    HwEntries hw{};
    std::array<void*, kHwEntryCount> hwSlots{};  // filled by name, in kHwEntryNames order
    std::array<char, 256> fontFileName{};
    FontRecord* fonts = nullptr;
    PaletteState palette;
    int32_t screenCountCache = 0;
    int32_t driverExtension = 0;
};

extern constinit LibState gLibState;
inline LibState& Lib() {
    return gLibState;
}

// The window when it is registered, else null: every entry checks its handle
// here, so a released or foreign handle is ignored instead of followed.
inline LibWindow* Registered(LibWindow* w) {
    if (w == nullptr) {
        return nullptr;
    }
    for (LibWindow* it = Lib().windows; it != nullptr; it = it->next) {
        if (it == w) {
            return w;
        }
    }
    return nullptr;
}

void LinkWindow(LibWindow* w);
void UnlinkWindow(LibWindow* w);

// Takes the geometry of a frame buffer: row table (at most 2047 rows), the
// in-buffer column limit, clip rectangle reset to the whole buffer.
void ApplyGeometry(LibWindow& w, const SurfaceInfo& info);
// A window without a usable buffer: nothing can be drawn until the next change.
void ClearGeometry(LibWindow& w);

// Changed-area reset used at release (identifier -2 frees every node).
void ResetInvalidAreas(LibWindow& w, int32_t identifier);

// ---- Pixel helpers -------------------------------------------------------------------

inline bool IsXor(int32_t ppop) {
    return ppop == PPOP_XOR;
}

inline uint8_t LowByte(int32_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// The buffer's own rectangle.
inline ClipRect BufferRect(const LibWindow& w) {
    return ClipRect{0, 0, w.limitX - 1, w.info.height - 1};
}

inline ClipRect Intersect(const ClipRect& a, const ClipRect& b) {
    return ClipRect{a.xmin > b.xmin ? a.xmin : b.xmin, a.ymin > b.ymin ? a.ymin : b.ymin,
                    a.xmax < b.xmax ? a.xmax : b.xmax, a.ymax < b.ymax ? a.ymax : b.ymax};
}

// What a primitive may touch: the clip rectangle with windowing on, and in
// every case no more than the buffer.
inline ClipRect DrawBounds(const LibWindow& w) {
    return w.windowing != 0 ? Intersect(w.clip, BufferRect(w)) : BufferRect(w);
}

inline bool Inside(const ClipRect& r, int32_t x, int32_t y) {
    return x >= r.xmin && x <= r.xmax && y >= r.ymin && y <= r.ymax;
}

// Address of pixel (x, y); callers have bounded the coordinates.
inline uint8_t* PixelAt(const LibWindow& w, int32_t x, int32_t y) {
    assert(y >= 0 && y < w.info.height && x >= 0 && x < w.limitX);
    return w.rows[static_cast<size_t>(y)] + static_cast<ptrdiff_t>(x) * w.bytesPerPixel;
}

template <bool kXor>
inline void Plot(uint8_t* p, uint8_t colour) {
    if constexpr (kXor) {
        *p ^= colour;
    } else {
        *p = colour;
    }
}

}  // namespace kdx::drawlib
