// Device contexts: window, screen and memory DCs, their state and selected objects.
//
// GetDC gives a window of a class with CS_OWNDC (or CS_CLASSDC) its own DC,
// the same handle every time with its state kept, which ReleaseDC leaves alone;
// any other window, and the screen (window 0 or the desktop), get a fresh DC
// with default state that ReleaseDC ends. CS_PARENTDC windows have no parent
// here and get such a common DC.
#include "window/window_system.h"

namespace kdx::window {
namespace {

// Adjusts the count of DCs that hold the object, +1 on selecting and -1 on letting go. A handle
// that finds no object is skipped, so callers need not check first.
void Select(WindowSystem& ws, HGDIOBJ handle, int delta) {
    if (GdiObject* object = FindObject(ws, handle); object != nullptr) {
        object->selections += delta;
    }
}

// Undoes a bitmap selection. Stock bitmaps are only counted: the default bitmap sits in many
// memory DCs at once, so a single selectedIn could not describe it.
void DetachBitmap(WindowSystem& ws, HBITMAP handle) {
    if (GdiObject* object = FindObjectOf(ws, handle, ObjectKind::kBitmap); object != nullptr) {
        --object->selections;
        if (!object->stock) {
            object->bitmap.selectedIn = 0;
        }
    }
}

bool HasOwnDc(const Window& window) {
    return (window.classStyle & (CS_OWNDC | CS_CLASSDC)) != 0;
}

// Needs a pen handle already resolved by SelectObject under the same lock. Selecting the current
// pen again is harmless, since -1 and +1 cancel out.
HGDIOBJ SelectPen(WindowSystem& ws, DeviceContext& dc, HGDIOBJ pen) {
    const HGDIOBJ previous = dc.pen;
    Select(ws, previous, -1);
    Select(ws, pen, +1);
    dc.pen = pen;
    return previous;
}

// All refusals come before the first change, so an answer of 0 leaves the DC, the counts and both
// bitmaps as they were.
HGDIOBJ SelectBitmap(WindowSystem& ws, DeviceContext& dc, HGDIOBJ handle, GdiObject& object) {
    if (dc.kind != DcKind::kMemory) {
        return 0;
    }
    const PixelFormat format = object.bitmap.surface.format;
    // Mono bitmaps fit whatever the screen mode; a colour bitmap must have the screen's present
    // format.
    if (format != PixelFormat::kMono && format != ws.screen.format) {
        return 0;  // made for another screen mode
    }
    if (!object.stock && object.bitmap.selectedIn != 0 && object.bitmap.selectedIn != dc.handle) {
        return 0;  // a bitmap is in one memory DC at a time
    }
    const HGDIOBJ previous = dc.bitmap;
    // Detaching has to come before attaching. When the bitmap is selected again into its own DC,
    // this clears selectedIn and the lines below set it again; in the other order it would end at
    // 0 and a second DC could take the bitmap.
    DetachBitmap(ws, previous);
    ++object.selections;
    if (!object.stock) {
        object.bitmap.selectedIn = dc.handle;
    }
    dc.bitmap = handle;
    return previous;
}

}  // namespace

// Callers hold ws.lock. The reference points at an object owned by ws.dcs and is good until
// DestroyDc erases the entry.
DeviceContext& CreateDc(WindowSystem& ws, DcKind kind, HWND window) {
    auto dc = std::make_unique<DeviceContext>();
    dc->handle = AllocateHandle(ws);
    dc->kind = kind;
    dc->window = window;
    dc->pen = ws.blackPen;
    dc->palette = ws.defaultPalette;
    Select(ws, dc->pen, +1);
    Select(ws, dc->palette, +1);
    // Only memory DCs draw on a selected bitmap; the other kinds reach their pixels through the
    // window handle, see DcSurface.
    if (kind == DcKind::kMemory) {
        dc->bitmap = ws.defaultBitmap;
        Select(ws, dc->bitmap, +1);
    }
    // Taken before the move, because dc is empty once the table owns the object.
    DeviceContext& ref = *dc;
    ws.dcs.emplace(ref.handle, std::move(dc));
    return ref;
}

// An unknown handle is ignored. The counts are lowered first, as the erase frees the object that
// names the pen, palette and bitmap.
void DestroyDc(WindowSystem& ws, HDC handle) {
    DeviceContext* dc = FindDc(ws, handle);
    if (dc == nullptr) {
        return;
    }
    Select(ws, dc->pen, -1);
    Select(ws, dc->palette, -1);
    if (dc->kind == DcKind::kMemory) {
        // Without this the bitmap's selectedIn would still name the ended DC, and SelectBitmap
        // would refuse it for another one.
        DetachBitmap(ws, dc->bitmap);
    }
    ws.dcs.erase(handle);
}

Surface& WindowPixels(WindowSystem& ws, Window& window) {
    if (window.desktop &&
        (window.pixels.width != window.clientWidth || window.pixels.height != window.clientHeight ||
         window.pixels.format != ws.screen.format)) {
        // The screen size is bounded, so this cannot be refused.
        MakeSurface(ws.screen.format, window.clientWidth, window.clientHeight, window.pixels);
    }
    return window.pixels;
}

// Looks the target up by handle on each call, so a DC whose window or bitmap is gone gives nullptr
// and not a stale surface.
Surface* DcSurface(WindowSystem& ws, DeviceContext& dc) {
    if (dc.kind == DcKind::kMemory) {
        GdiObject* object = FindObjectOf(ws, dc.bitmap, ObjectKind::kBitmap);
        return object != nullptr ? &object->bitmap.surface : nullptr;
    }
    Window* window = FindWindow(ws, dc.window);
    return window != nullptr ? &WindowPixels(ws, *window) : nullptr;
}

// The clip can only narrow the surface: at 640 x 480, a clip of (600, 0, 700, 100) gives (600, 0,
// 640, 100).
RECT DcBounds(const DeviceContext& dc, const Surface& surface) {
    const RECT all{0, 0, surface.width, surface.height};
    return dc.clipped ? Intersect(all, dc.clip) : all;
}

}  // namespace kdx::window

namespace win32 {

using namespace kdx::window;

HDC GetDC(HWND handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    if (handle == 0 || handle == kDesktopHandle) {
        // Window 0 is stored as the desktop handle, so WindowFromDC names the desktop for either
        // spelling.
        return CreateDc(ws, DcKind::kScreen, kDesktopHandle).handle;
    }
    Window* window = FindWindow(ws, handle);
    if (window == nullptr) {
        return 0;
    }
    if (!HasOwnDc(*window)) {
        return CreateDc(ws, DcKind::kWindow, handle).handle;
    }
    // The first request creates the DC and later ones return the stored handle. The own flag is
    // what makes ReleaseDC keep it.
    if (window->ownDc == 0) {
        DeviceContext& dc = CreateDc(ws, DcKind::kWindow, handle);
        dc.own = true;
        window->ownDc = dc.handle;
    }
    return window->ownDc;
}

// The window argument is not looked at; the DC alone decides. Releasing an own DC changes nothing
// but still answers 1.
int ReleaseDC(HWND, HDC handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    DeviceContext* dc = FindDc(ws, handle);
    if (dc == nullptr || dc->kind == DcKind::kMemory) {
        return 0;
    }
    if (!dc->own) {
        DestroyDc(ws, handle);
    }
    return 1;
}

HDC CreateCompatibleDC(HDC handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    // The given DC is only checked for existence; nothing is copied from it. The new DC starts
    // with the default bitmap, and 0 is accepted as well.
    if (handle != 0 && FindDc(ws, handle) == nullptr) {
        return 0;
    }
    return CreateDc(ws, DcKind::kMemory, 0).handle;
}

BOOL DeleteDC(HDC handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    DeviceContext* dc = FindDc(ws, handle);
    if (dc == nullptr || dc->kind != DcKind::kMemory) {
        return FALSE;  // window and screen DCs go back with ReleaseDC
    }
    DestroyDc(ws, handle);
    return TRUE;
}

HWND WindowFromDC(HDC handle) {
    return ReadDcState(handle, &DeviceContext::window, HWND{0});
}

int SetMapMode(HDC handle, int mode) {
    // MM_TEXT is the only mapping mode drawn
    return ReplaceDcState(handle, &DeviceContext::mapMode, mode, mode == MM_TEXT, 0);
}

int GetMapMode(HDC handle) {
    return ReadDcState(handle, &DeviceContext::mapMode, 0);
}

BOOL SetWindowOrgEx(HDC handle, int x, int y, POINT* previous) {
    return ReplaceDcPoint(handle, &DeviceContext::origin, POINT{x, y}, previous);
}

int SetBkMode(HDC handle, int mode) {
    return ReplaceDcState(handle, &DeviceContext::bkMode, mode,
                          mode == TRANSPARENT || mode == OPAQUE, 0);
}

COLORREF SetBkColor(HDC handle, COLORREF colour) {
    // Every colour is accepted. Failure is CLR_INVALID because 0 is black, a valid previous
    // colour.
    return ReplaceDcState(handle, &DeviceContext::bkColour, colour, true, CLR_INVALID);
}

COLORREF SetTextColor(HDC handle, COLORREF colour) {
    return ReplaceDcState(handle, &DeviceContext::textColour, colour, true, CLR_INVALID);
}

int SetROP2(HDC handle, int rop2) {
    // The raster operation codes run without gaps from R2_BLACK (1) to R2_WHITE (16), so two
    // comparisons cover them.
    return ReplaceDcState(handle, &DeviceContext::rop2, rop2, rop2 >= R2_BLACK && rop2 <= R2_WHITE,
                          0);
}

int GetROP2(HDC handle) {
    return ReadDcState(handle, &DeviceContext::rop2, 0);
}

// Returns the handle that was selected before, which the caller can select again to restore the
// DC, or 0 when nothing changed.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ objectHandle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    DeviceContext* dc = FindDc(ws, handle);
    GdiObject* object = FindObject(ws, objectHandle);
    if (dc == nullptr || object == nullptr) {
        return 0;
    }
    switch (object->kind) {
        case ObjectKind::kPen:
            return SelectPen(ws, *dc, objectHandle);
        case ObjectKind::kBitmap:
            return SelectBitmap(ws, *dc, objectHandle, *object);
        case ObjectKind::kPalette:
            break;
    }
    return 0;  // palettes are selected with SelectPalette
}

}  // namespace win32
