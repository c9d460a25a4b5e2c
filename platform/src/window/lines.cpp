// Pens, lines and single pixels.
//
// A line lights the pixels of Bresenham's walk from its start point, end point
// excluded. Along the major axis every step lights one pixel; pixel i of n sits
// at minor offset floor((2 i dminor + dmajor - 1) / (2 dmajor)), so a pixel
// exactly half-way between two rows (or columns) falls towards the start point.
// Pens are one pixel wide whatever width they were made with. Device
// coordinates are limited to 27 bits as on the platform; a line reaching beyond
// is refused.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "window/window_system.h"

namespace kdx::window {
namespace {

// The raster operation of a pen, reduced to d' = (d & andMask) ^ xorMask for
// one pen value: the ROP2 code - 1 is a truth table indexed by pen bit * 2 + destination bit.
struct RopTerms {
    uint32_t andMask;
    uint32_t xorMask;
};

RopTerms ReduceRop2(int rop2, uint32_t pen, uint32_t mask) {
    const auto table = static_cast<uint32_t>(rop2 - 1);
    const auto bits = [&](int k) { return ((table >> k) & 1) != 0 ? mask : 0u; };
    const uint32_t withDestZero = (pen & bits(2)) | (~pen & bits(0));
    const uint32_t withDestOne = (pen & bits(3)) | (~pen & bits(1));
    return RopTerms{(withDestZero ^ withDestOne) & mask, withDestZero & mask};
}

struct LineWalk {
    int64_t x0, y0;
    int64_t steps;  // pixels lit: the major-axis distance, the end point excluded
    int64_t majorStep, minorStep;
    int64_t dMajor, dMinor;
    bool xMajor;
};

LineWalk MakeWalk(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t dx = std::llabs(x1 - x0);
    const int64_t dy = std::llabs(y1 - y0);
    const int64_t sx = x1 >= x0 ? 1 : -1;
    const int64_t sy = y1 >= y0 ? 1 : -1;
    if (dx >= dy) {
        return LineWalk{x0, y0, dx, sx, sy, dx, dy, true};
    }
    return LineWalk{x0, y0, dy, sy, sx, dy, dx, false};
}

int64_t MinorOffset(const LineWalk& w, int64_t i) {
    return (2 * i * w.dMinor + w.dMajor - 1) / (2 * w.dMajor);
}

int64_t XAt(const LineWalk& w, int64_t i) {
    return w.x0 + (w.xMajor ? w.majorStep * i : w.minorStep * MinorOffset(w, i));
}
int64_t YAt(const LineWalk& w, int64_t i) {
    return w.y0 + (w.xMajor ? w.minorStep * MinorOffset(w, i) : w.majorStep * i);
}

bool Inside(const LineWalk& w, int64_t i, const RECT& r) {
    const int64_t x = XAt(w, i);
    const int64_t y = YAt(w, i);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The steps whose pixels fall inside `r`, as [first, last]; first > last when none.
// The coordinate along each axis is monotonic in i, so the inside steps are one
// run: found by bounding the major axis, then searching the minor one.
void ClipWalk(const LineWalk& w, const RECT& r, int64_t& first, int64_t& last) {
    const int64_t lo = w.xMajor ? r.left : r.top;
    const int64_t hi = (w.xMajor ? r.right : r.bottom) - 1;
    const int64_t start = w.xMajor ? w.x0 : w.y0;
    // Steps where the major coordinate start + s * i lies in [lo, hi].
    int64_t a = w.majorStep > 0 ? lo - start : start - hi;
    int64_t b = w.majorStep > 0 ? hi - start : start - lo;
    first = std::max<int64_t>(a, 0);
    last = std::min<int64_t>(b, w.steps - 1);
    if (first > last) {
        return;
    }
    // Narrow to the minor axis: find the first inside step, then the last.
    int64_t lowBound = first;
    int64_t highBound = last;
    const auto minorCoord = [&](int64_t i) { return w.xMajor ? YAt(w, i) : XAt(w, i); };
    const int64_t minorLo = w.xMajor ? r.top : r.left;
    const int64_t minorHi = (w.xMajor ? r.bottom : r.right) - 1;
    const auto beforeRange = [&](int64_t i) {
        const int64_t m = minorCoord(i);
        return w.minorStep > 0 ? m < minorLo : m > minorHi;
    };
    const auto afterRange = [&](int64_t i) {
        const int64_t m = minorCoord(i);
        return w.minorStep > 0 ? m > minorHi : m < minorLo;
    };
    while (lowBound < highBound) {  // first step not before the range
        const int64_t mid = lowBound + (highBound - lowBound) / 2;
        if (beforeRange(mid)) {
            lowBound = mid + 1;
        } else {
            highBound = mid;
        }
    }
    first = lowBound;
    lowBound = first;
    highBound = last;
    while (lowBound < highBound) {  // last step not after the range
        const int64_t mid = lowBound + (highBound - lowBound + 1) / 2;
        if (afterRange(mid)) {
            highBound = mid - 1;
        } else {
            lowBound = mid;
        }
    }
    last = lowBound;
    if (!Inside(w, first, r) || !Inside(w, last, r)) {
        first = 1;
        last = 0;
    }
}

// Lights steps first..last of the walk; callers clip.
template <class Access>
void PlotWalk(Surface& s, const LineWalk& w, int64_t first, int64_t last, RopTerms rop) {
    int64_t major = first;
    int64_t minor = MinorOffset(w, first);
    // Error term of the closed form, stepped instead of divided.
    int64_t rem = (2 * first * w.dMinor + w.dMajor - 1) - minor * 2 * w.dMajor;
    for (int64_t i = first; i <= last; ++i, ++major) {
        const int64_t x = w.x0 + (w.xMajor ? w.majorStep * major : w.minorStep * minor);
        const int64_t y = w.y0 + (w.xMajor ? w.minorStep * minor : w.majorStep * major);
        uint8_t* row = s.Row(static_cast<int>(y));
        const uint32_t d = Access::Load(row, static_cast<int>(x));
        Access::Store(row, static_cast<int>(x), (d & rop.andMask) ^ rop.xorMask);
        rem += 2 * w.dMinor;
        if (rem >= 2 * w.dMajor) {
            rem -= 2 * w.dMajor;
            ++minor;
        }
    }
}

constexpr int64_t kCoordinateLimit = int64_t{1} << 27;

bool InLimit(int64_t v) {
    return v > -kCoordinateLimit && v < kCoordinateLimit;
}

bool DrawLine(WindowSystem& ws, DeviceContext& dc, POINT from, POINT to) {
    const int64_t x0 = int64_t{from.x} - dc.origin.x;
    const int64_t y0 = int64_t{from.y} - dc.origin.y;
    const int64_t x1 = int64_t{to.x} - dc.origin.x;
    const int64_t y1 = int64_t{to.y} - dc.origin.y;
    if (!InLimit(x0) || !InLimit(y0) || !InLimit(x1) || !InLimit(y1)) {
        return false;
    }
    Surface* surface = DcSurface(ws, dc);
    GdiObject* pen = FindObjectOf(ws, dc.pen, ObjectKind::kPen);
    if (surface == nullptr || pen == nullptr || pen->pen.style == PS_NULL) {
        return true;
    }
    const LineWalk walk = MakeWalk(x0, y0, x1, y1);
    if (walk.steps == 0) {
        return true;
    }
    int64_t first = 0;
    int64_t last = 0;
    ClipWalk(walk, DcBounds(dc, *surface), first, last);
    if (first > last) {
        return true;
    }
    const uint32_t value = ColourToDevice(ws, &dc, surface->format, pen->pen.colour);
    const RopTerms rop = ReduceRop2(dc.rop2, value, ValueMask(surface->format));
    WithAccess(surface->format,
               [&](auto access) { PlotWalk<decltype(access)>(*surface, walk, first, last, rop); });
    return true;
}

// The pixel a logical point of a device context lands on, when it lies inside
// the context's bounds.
struct DevicePixel {
    DeviceContext* dc = nullptr;
    Surface* surface = nullptr;
    int x = 0;
    int y = 0;
};

std::optional<DevicePixel> FindDevicePixel(WindowSystem& ws, HDC handle, int x, int y) {
    DeviceContext* dc = FindDc(ws, handle);
    Surface* surface = dc != nullptr ? DcSurface(ws, *dc) : nullptr;
    if (surface == nullptr) {
        return std::nullopt;
    }
    const int64_t px = int64_t{x} - dc->origin.x;
    const int64_t py = int64_t{y} - dc->origin.y;
    const RECT bounds = DcBounds(*dc, *surface);
    if (px < bounds.left || px >= bounds.right || py < bounds.top || py >= bounds.bottom) {
        return std::nullopt;
    }
    return DevicePixel{dc, surface, static_cast<int>(px), static_cast<int>(py)};
}

}  // namespace

}  // namespace kdx::window

namespace win32 {

using namespace kdx::window;

HPEN CreatePen(int style, int width, COLORREF colour) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    if (style < PS_SOLID || style > PS_INSIDEFRAME) {
        return 0;
    }
    auto object = std::make_unique<GdiObject>();
    object->kind = ObjectKind::kPen;
    object->pen = Pen{style, width, colour};
    return AddObject(ws, std::move(object));
}

BOOL MoveToEx(HDC handle, int x, int y, POINT* previous) {
    return ReplaceDcPoint(handle, &DeviceContext::position, POINT{x, y}, previous);
}

BOOL LineTo(HDC handle, int x, int y) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    DeviceContext* dc = FindDc(ws, handle);
    if (dc == nullptr) {
        return FALSE;
    }
    const bool drawn = DrawLine(ws, *dc, dc->position, POINT{x, y});
    dc->position = POINT{x, y};
    return drawn ? TRUE : FALSE;
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF colour) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    const auto pixel = FindDevicePixel(ws, handle, x, y);
    if (!pixel) {
        return CLR_INVALID;
    }
    const PixelFormat format = pixel->surface->format;
    const uint32_t value = ColourToDevice(ws, pixel->dc, format, colour);
    StorePixel(*pixel->surface, pixel->x, pixel->y, value);
    return DeviceToColour(ws, format, value);
}

COLORREF GetPixel(HDC handle, int x, int y) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    const auto pixel = FindDevicePixel(ws, handle, x, y);
    if (!pixel) {
        return CLR_INVALID;
    }
    const Surface& surface = *pixel->surface;
    return DeviceToColour(ws, surface.format, LoadPixel(surface, pixel->x, pixel->y));
}

}  // namespace win32
