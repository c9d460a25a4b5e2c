// What the module tells about a surface or the screen: the information block
// and the handles a caller asks for by selector.
#include <limits>

#include "hw_module.h"

namespace kdx {
namespace {

// Both CopyInfo overloads end here, so a surface and the screen fill the block alike. Every field
// is assigned, so the caller need not clear it first.
void CopyFields(const Geometry& geometry, uint32_t bufferToken, const win32::RECT& client,
                HwInfo& info) {
    info.width = geometry.width;
    info.height = geometry.height;
    info.stride = geometry.stride;
    info.bitsPerPixel = geometry.bitsPerPixel;
    info.screenBitsPerPixel = geometry.screenBitsPerPixel;
    info.frameBuffer = bufferToken;
    info.clientLeft = client.left;
    info.clientTop = client.top;
    info.clientRight = client.right;
    info.clientBottom = client.bottom;
}

// The surface a HW_GetHandle call names, with the selector it really asks for.
const HwSurface* ResolveHandleOwner(intptr_t surfaceOrWindow, int32_t& selector) {
    // Below 1000 the first argument is taken as a surface address, which FindSurface only compares
    // with the open surfaces.
    if (selector < HW_HANDLE_BY_WINDOW) {
        return FindSurface(reinterpret_cast<const void*>(surfaceOrWindow));
    }
    // The selector is passed by reference, so the switch in HW_GetHandle sees the reduced value:
    // 1002 becomes 2, the frame buffer.
    selector -= HW_HANDLE_BY_WINDOW;
    // Tested before the cast, which could otherwise cut a wide value down to another window's
    // handle.
    if (surfaceOrWindow <= 0 || surfaceOrWindow > std::numeric_limits<win32::HWND>::max()) {
        return nullptr;
    }
    return FindSurfaceOfWindow(static_cast<win32::HWND>(surfaceOrWindow));
}

}  // namespace

void CopyInfo(const HwSurface& surface, HwInfo& info) {
    CopyFields(surface.geometry, AddressToken(surface.frameBuffer.get()), surface.clientRect, info);
}

void CopyInfo(const ScreenDescription& screen, HwInfo& info) {
    // The screen description has no frame buffer, hence the zero token.
    CopyFields(screen.geometry, 0, screen.clientRect, info);
}

}  // namespace kdx

using kdx::HwSurface;

KDX_EXPORT int32_t HW_Info(HwSurface* candidate, kdx::HwInfo* info) {
    if (info == nullptr) {
        return kdx::Fail(kdx::HWE_BAD_REQUEST);
    }
    // Null asks for the screen and must be tested before FindSurface, whose null answer would turn
    // it into HWE_INVALID_HANDLE.
    if (candidate == nullptr) {
        kdx::CopyInfo(kdx::Module().screen, *info);
        return 0;
    }
    const HwSurface* surface = kdx::FindSurface(candidate);
    if (surface == nullptr) {
        return kdx::Fail(kdx::HWE_INVALID_HANDLE);
    }
    kdx::CopyInfo(*surface, *info);
    return 0;
}

KDX_EXPORT intptr_t HW_GetHandle(intptr_t surfaceOrWindow, int32_t selector) {
    const HwSurface* surface = kdx::ResolveHandleOwner(surfaceOrWindow, selector);
    // Unlike HW_Info, a failure here leaves the last error code as it was, and 0 is also the
    // answer for a handle the surface does not hold at the moment.
    if (surface == nullptr) {
        return 0;
    }
    switch (selector) {
        case kdx::HW_HANDLE_DC:
            return static_cast<intptr_t>(surface->dc);
        case kdx::HW_HANDLE_FRAME_BUFFER:
            return reinterpret_cast<intptr_t>(surface->frameBuffer.get());
        case kdx::HW_HANDLE_PALETTE:
            return static_cast<intptr_t>(surface->paletteHandle);
        default:
            return 0;
    }
}
