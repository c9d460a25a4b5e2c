// Output surfaces: opening and closing, set-up, size changes, and the start
// and end of a draw that hold the device context and the frame buffer.
#include <limits>
#include <new>

#include "hw_module.h"
#include "kdx/heap.h"

namespace kdx {
namespace {

constexpr uint32_t kOwnDcClassStyles = win32::CS_OWNDC | win32::CS_PARENTDC;
// No window or screen comes near this; a larger buffer is refused as memory
// the module cannot have rather than risking a stride that overflows 32 bits.
constexpr int32_t kMaxBufferDimension = 32768;

int32_t RowBytes(int32_t width, int32_t bitsPerPixel) {
    const int64_t bytes = static_cast<int64_t>(width) * (bitsPerPixel / 8);
    return static_cast<int32_t>((bytes + kRowAlignMask) & ~int64_t{kRowAlignMask});
}

// One more than an inclusive edge, kept in range for any rectangle a window reports.
int32_t EdgeToCount(int32_t edge) {
    return edge < std::numeric_limits<int32_t>::max() ? edge + 1 : edge;
}

void FillBitmapHeader(win32::BITMAPINFOHEADER& header, int32_t width, int32_t height) {
    header = win32::BITMAPINFOHEADER{};
    header.biSize = kBitmapHeaderSize;
    header.biWidth = width;
    header.biHeight = -height;  // rows run top down
    header.biPlanes = 1;
    header.biBitCount = kFrameBufferBitsPerPixel;
    header.biCompression = win32::BI_RGB;
}

win32::RECT ReadClientRect(win32::HWND window) {
    win32::RECT rect{};
    if (!win32::GetClientRect(window, &rect)) {
        rect = win32::RECT{};
    }
    return rect;
}

// Puts a surface into the state its window asks for now. The colour table is
// kept; everything else follows the window or the screen.
void SetUpSurface(HwSurface& surface) {
    const HwModuleState& module = Module();
    surface.dc = 0;
    surface.paletteHandle = 0;

    const auto classStyle = win32::GetClassLongA(surface.window, win32::GCL_STYLE);
    if ((classStyle & kOwnDcClassStyles) != 0) {
        surface.Set(HWF_KEEP_DC);
    } else {
        surface.Clear(HWF_KEEP_DC);
    }

    Geometry& geometry = surface.geometry;
    geometry.bitsPerPixel = kFrameBufferBitsPerPixel;
    geometry.screenBitsPerPixel = module.screen.geometry.screenBitsPerPixel;
    if (surface.Has(HWF_SCREEN_SIZE)) {
        geometry.width = module.screen.geometry.width;
        geometry.height = module.screen.geometry.height;
        surface.clientRect = win32::RECT{};
    } else {
        surface.clientRect = ReadClientRect(surface.window);
        // The buffer reaches the client rectangle's right and bottom edges
        // inclusive: one pixel wider and one row taller than the client area.
        geometry.width = EdgeToCount(surface.clientRect.right);
        geometry.height = EdgeToCount(surface.clientRect.bottom);
    }
    FillBitmapHeader(surface.dib.header, geometry.width, geometry.height);
    geometry.stride = RowBytes(geometry.width, surface.dib.header.biBitCount);
}

// A zero-filled frame buffer of height rows of width rounded up to 4 bytes,
// or null when the geometry is empty or the memory is not there. Zeroing it
// costs one pass at allocation and keeps old heap contents off the screen.
std::unique_ptr<uint8_t[]> AllocateFrameBuffer(const Geometry& geometry) {
    if (geometry.width <= 0 || geometry.height <= 0 || geometry.width > kMaxBufferDimension ||
        geometry.height > kMaxBufferDimension) {
        return nullptr;
    }
    const uint64_t rowBytes =
        (static_cast<uint64_t>(geometry.width) + kRowAlignMask) & ~uint64_t{kRowAlignMask};
    const uint64_t bytes = rowBytes * static_cast<uint64_t>(geometry.height);
    return kdx::heap::NewZeroedArray<uint8_t>(static_cast<size_t>(bytes));
}

// A device context for the window, set up for copies in pixel units from the
// window's top-left corner. A context parked at a size change is taken back.
win32::HDC ObtainDeviceContext(HwSurface& surface) {
    win32::HDC dc = surface.parkedDc;
    surface.parkedDc = 0;
    if (dc == 0) {
        dc = win32::GetDC(surface.window);
    }
    if (dc == 0) {
        return 0;
    }
    win32::SetMapMode(dc, win32::MM_TEXT);
    win32::SetWindowOrgEx(dc, 0, 0, nullptr);
    win32::SetBkMode(dc, win32::TRANSPARENT);
    return dc;
}

void ParkDeviceContext(HwSurface& surface) {
    if (surface.dc == 0) {
        return;
    }
    if (surface.parkedDc == 0) {
        surface.parkedDc = surface.dc;
    } else {
        win32::ReleaseDC(surface.window, surface.dc);
    }
    surface.dc = 0;
}

void LinkAtHead(HwSurface& surface) {
    HwModuleState& module = Module();
    surface.previous = nullptr;
    surface.next = module.head;
    if (module.head != nullptr) {
        module.head->previous = &surface;
    }
    module.head = &surface;
}

void Unlink(HwSurface& surface) {
    HwModuleState& module = Module();
    if (surface.previous != nullptr) {
        surface.previous->next = surface.next;
    } else {
        module.head = surface.next;
    }
    if (surface.next != nullptr) {
        surface.next->previous = surface.previous;
    }
    surface.previous = nullptr;
    surface.next = nullptr;
}

}  // namespace

void ReleaseSurfaceResources(HwSurface& surface) {
    surface.frameBuffer.reset();
    if (surface.dc != 0) {
        win32::ReleaseDC(surface.window, surface.dc);
        surface.dc = 0;
    }
    if (surface.parkedDc != 0) {
        win32::ReleaseDC(surface.window, surface.parkedDc);
        surface.parkedDc = 0;
    }
}

}  // namespace kdx

using kdx::HwSurface;

KDX_EXPORT HwSurface* HW_Open(win32::HWND window, uint32_t flags, kdx::HwInfo* info) {
    if (window == 0) {
        return nullptr;
    }
    if (!win32::IsWindow(window)) {
        kdx::Fail(kdx::HWE_INVALID_HANDLE);
        return nullptr;
    }
    auto* surface = kdx::heap::New<HwSurface>();
    if (surface == nullptr) {
        kdx::Fail(kdx::HWE_NO_MEMORY);
        return nullptr;
    }
    kdx::LinkAtHead(*surface);
    surface->flags = flags;
    surface->window = window;
    kdx::SetUpSurface(*surface);
    if (info != nullptr) {
        kdx::CopyInfo(*surface, *info);
    }
    return surface;
}

KDX_EXPORT int32_t HW_Close(HwSurface* candidate) {
    HwSurface* surface = kdx::FindSurface(candidate);
    if (surface == nullptr) {
        return kdx::Fail(kdx::HWE_NULL_SURFACE);
    }
    // The callers never end their draw, so a surface still holds its device
    // context here; it goes back to the window with the surface.
    kdx::ReleaseSurfaceResources(*surface);
    kdx::Unlink(*surface);
    delete surface;
    return 0;
}

KDX_EXPORT int32_t HW_CheckWinSize(HwSurface* candidate) {
    HwSurface* surface = kdx::FindSurface(candidate);
    if (surface == nullptr) {
        return kdx::HW_SIZE_NO_SURFACE;
    }
    // Every surface compares against its client area, a screen-sized one too.
    const win32::RECT client = kdx::ReadClientRect(surface->window);
    if (kdx::EdgeToCount(client.right) == surface->geometry.width &&
        kdx::EdgeToCount(client.bottom) == surface->geometry.height) {
        return kdx::HW_SIZE_UNCHANGED;
    }
    surface->frameBuffer.reset();
    kdx::ParkDeviceContext(*surface);
    kdx::SetUpSurface(*surface);
    surface->Set(kdx::HWF_PALETTE_CHANGED);
    return kdx::HW_SIZE_CHANGED;
}

KDX_EXPORT int32_t HW_StartDraw(HwSurface* candidate) {
    HwSurface* surface = kdx::FindSurface(candidate);
    if (surface == nullptr) {
        return kdx::Fail(kdx::HWE_INVALID_HANDLE);
    }
    surface->Clear(kdx::HWF_TRANSPARENT_FLUSH);
    surface->Set(kdx::HWF_DRAWING);
    if (surface->dc == 0) {
        surface->dc = kdx::ObtainDeviceContext(*surface);
        if (surface->dc == 0) {
            return kdx::Fail(kdx::HWE_NO_DC);
        }
        surface->Set(kdx::HWF_PALETTE_CHANGED);
    }
    if (!surface->frameBuffer) {
        surface->frameBuffer = kdx::AllocateFrameBuffer(surface->geometry);
        if (!surface->frameBuffer) {
            return kdx::Fail(kdx::HWE_NO_BUFFER);
        }
    }
    surface->Clear(kdx::HWF_PALETTE_CHANGED);
    return 0;
}

KDX_EXPORT int32_t HW_EndDraw(HwSurface* candidate) {
    HwSurface* surface = kdx::FindSurface(candidate);
    if (surface == nullptr) {
        return 0;
    }
    surface->Clear(kdx::HWF_DRAWING);
    if (surface->Has(kdx::HWF_FREE_AFTER_DRAW)) {
        surface->frameBuffer.reset();
    }
    if (!surface->Has(kdx::HWF_KEEP_DC) && surface->dc != 0) {
        win32::ReleaseDC(surface->window, surface->dc);
        surface->dc = 0;
    }
    return 0;
}
