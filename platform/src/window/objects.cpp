// The window system's record, its handle tables and the stock objects.
#include <algorithm>

#include "window/window_system.h"

namespace kdx::window {

// The static initialiser runs once, on the first call from whichever thread. The functions it
// calls receive the record as an argument, since calling Ws() from within them would re-enter the
// initialisation.
WindowSystem& Ws() {
    static WindowSystem* const state = [] {
        auto* ws = new WindowSystem;  // lives as long as the process: modules may call late
        // Must come before ResetSystemPalette, which looks up the default palette by its handle to
        // fill it.
        CreateStockObjects(*ws);
        ResetSystemPalette(*ws);
        return ws;
    }();
    return *state;
}

uint32_t AllocateHandle(WindowSystem& ws) {
    // Handles are not reused until the counter wraps, so a stale handle is refused.
    constexpr uint32_t kLastGdiHandle = kCursorHandleBase - 1;
    for (;;) {
        const uint32_t h = ws.nextHandle;
        // Objects and device contexts share this one counter, so a handle is never live in both
        // tables. After the wrap, handles still in use are skipped; at least one in the range must
        // be free for the loop to end.
        ws.nextHandle = h == kLastGdiHandle ? kFirstGdiHandle : h + 1;
        if (!ws.objects.contains(h) && !ws.dcs.contains(h)) {
            return h;
        }
    }
}

Window* FindWindow(WindowSystem& ws, HWND handle) {
    const auto it = ws.windows.find(handle);
    return it == ws.windows.end() ? nullptr : it->second.get();
}

DeviceContext* FindDc(WindowSystem& ws, HDC handle) {
    const auto it = ws.dcs.find(handle);
    return it == ws.dcs.end() ? nullptr : it->second.get();
}

GdiObject* FindObject(WindowSystem& ws, HGDIOBJ handle) {
    const auto it = ws.objects.find(handle);
    return it == ws.objects.end() ? nullptr : it->second.get();
}

// A handle of another kind gives null just like an unknown one, so a pen passed as a palette is
// refused by the same check.
GdiObject* FindObjectOf(WindowSystem& ws, HGDIOBJ handle, ObjectKind kind) {
    GdiObject* object = FindObject(ws, handle);
    return object != nullptr && object->kind == kind ? object : nullptr;
}

// Takes ownership; the object then lives until its handle is erased from the table.
HGDIOBJ AddObject(WindowSystem& ws, std::unique_ptr<GdiObject> object) {
    const uint32_t handle = AllocateHandle(ws);
    ws.objects.emplace(handle, std::move(object));
    return handle;
}

namespace {

HPEN AddStockPen(WindowSystem& ws, int style, COLORREF colour) {
    auto object = std::make_unique<GdiObject>();
    object->kind = ObjectKind::kPen;
    object->stock = true;
    object->pen = Pen{style, 1, colour};
    return AddObject(ws, std::move(object));
}

}  // namespace

void CreateStockObjects(WindowSystem& ws) {
    ws.blackPen = AddStockPen(ws, PS_SOLID, kBlack);
    ws.whitePen = AddStockPen(ws, PS_SOLID, kWhite);
    ws.nullPen = AddStockPen(ws, PS_NULL, kBlack);

    auto bitmap = std::make_unique<GdiObject>();
    bitmap->kind = ObjectKind::kBitmap;
    bitmap->stock = true;
    // A monochrome surface of one pixel.
    MakeSurface(PixelFormat::kMono, 1, 1, bitmap->bitmap.surface);
    ws.defaultBitmap = AddObject(ws, std::move(bitmap));

    // The default palette holds the twenty static colours (filled by ResetSystemPalette).
    auto palette = std::make_unique<GdiObject>();
    palette->kind = ObjectKind::kPalette;
    palette->stock = true;
    ws.defaultPalette = AddObject(ws, std::move(palette));
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not overlap give crossed edges: {0, 0, 10, 10} and {20, 0, 30, 10} yield
    // left 20, right 10. Such results become all zeros, so every empty intersection looks the
    // same.
    if (IsEmpty(r)) {
        return RECT{0, 0, 0, 0};
    }
    return r;
}

// The bounding box of both. Empty inputs are passed over, or an empty {0, 0, 0, 0} would stretch
// the box to the origin.
RECT Union(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) {
        return b;
    }
    if (IsEmpty(b)) {
        return a;
    }
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

}  // namespace kdx::window

namespace win32 {

using namespace kdx::window;

// An unknown index gives 0.
HGDIOBJ GetStockObject(int index) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    switch (index) {
        case WHITE_PEN:
            return ws.whitePen;
        case BLACK_PEN:
            return ws.blackPen;
        case NULL_PEN:
            return ws.nullPen;
        case DEFAULT_PALETTE:
            return ws.defaultPalette;
        default:
            return 0;
    }
}

BOOL DeleteObject(HGDIOBJ handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    GdiObject* object = FindObject(ws, handle);
    if (object == nullptr) {
        return FALSE;
    }
    if (object->stock) {
        return TRUE;  // stock objects outlive every request to delete them
    }
    // Some device context still holds this handle, so the object stays until it is deselected.
    if (object->selections > 0) {
        return FALSE;
    }
    // Erasing the table entry destroys the object, as the table owns it.
    ws.objects.erase(handle);
    return TRUE;
}

}  // namespace win32
