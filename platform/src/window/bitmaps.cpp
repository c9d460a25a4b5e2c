// Device-dependent bitmaps (monochrome, or in the screen's format) and BitBlt.
//
// BitBlt copies between window, screen and memory DCs with SRCCOPY, SRCAND,
// SRCINVERT and SRCPAINT, and fills with BLACKNESS, WHITENESS and DSTINVERT.
// A monochrome source on a colour destination gives the destination's text
// colour for 0 bits and its background colour for 1 bits; a colour source on
// a monochrome destination gives 1 where it has the source DC's background
// colour and 0 elsewhere.
#include <algorithm>

#include "kdx/win32_kernel.h"
#include "window/window_system.h"

namespace kdx::window {
namespace {

// The smallest header accepted. A longer one is allowed too, because the colour table is located
// through biSize.
constexpr DWORD kInfoHeaderSize = 40;
// Bounding the sides also keeps the int arithmetic on rows small: 16384 pixels of 32 bits are
// 524288 bits.
constexpr int kMaxBitmapSide = 16384;

// Rows of CreateBitmap data and the width GetObjectA reports are padded to 16 bits, unlike the
// 32-bit padding of resources. A 17-pixel row of 1 bit takes (17 + 15) / 16 * 2 = 4 bytes.
int WordAlignedRowBytes(int width, int bits) {
    return (width * bits + 15) / 16 * 2;
}

// Ownership of the pixels moves into the new object and from there into the object table. The
// callers here hold ws.lock.
HBITMAP AddBitmap(WindowSystem& ws, Surface surface) {
    auto object = std::make_unique<GdiObject>();
    object->kind = ObjectKind::kBitmap;
    object->bitmap.surface = std::move(surface);
    return AddObject(ws, std::move(object));
}

// Expands packed bits to one byte per pixel, the layout used for mono surfaces. The highest bit is
// the leftmost pixel: x = 10 reads bit 5 of byte 1.
void UnpackMonoRows(Surface& s, const uint8_t* bits) {
    const int rowBytes = WordAlignedRowBytes(s.width, 1);
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* src = bits + static_cast<size_t>(y) * rowBytes;
        uint8_t* row = s.Row(y);
        for (int x = 0; x < s.width; ++x) {
            row[x] = (src[x / 8] >> (7 - x % 8)) & 1;
        }
    }
}

void CopyDeviceRows(Surface& s, const uint8_t* bits) {
    const int rowBytes = WordAlignedRowBytes(s.width, BitsPerPixel(s.format));
    for (int y = 0; y < s.height; ++y) {
        std::memcpy(s.Row(y), bits + static_cast<size_t>(y) * rowBytes, s.stride);
    }
}

// ---- Bitmap resources: BITMAPINFOHEADER, colour table, rows padded to 4 bytes ----
struct ResourceDib {
    BITMAPINFOHEADER header;
    int width;
    int height;
    bool bottomUp;
    size_t stride;
    const uint8_t* table;
    int colours;
    const uint8_t* rows;
};

// Checks every size and offset against the resource before any pixel is read. ResourcePixel and
// MakeDeviceBitmap do no bounds checks on the rows and rely on a true result here.
bool ParseResourceDib(const uint8_t* data, size_t size, ResourceDib& dib) {
    if (data == nullptr || size < kInfoHeaderSize) {
        return false;
    }
    std::memcpy(&dib.header, data, sizeof(BITMAPINFOHEADER));
    const BITMAPINFOHEADER& h = dib.header;
    const int bits = h.biBitCount;
    const bool knownDepth = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
    // The height range is tested before the sign is dropped below, so the most negative value,
    // which has no positive counterpart, cannot reach the negation.
    if (h.biSize < kInfoHeaderSize || h.biSize > size || h.biPlanes != 1 || !knownDepth ||
        h.biCompression != BI_RGB || h.biWidth <= 0 || h.biWidth > kMaxBitmapSide ||
        h.biHeight == 0 || h.biHeight < -kMaxBitmapSide || h.biHeight > kMaxBitmapSide) {
        return false;
    }
    dib.width = h.biWidth;
    dib.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    dib.bottomUp = h.biHeight > 0;
    // Rounds up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 * 4 = 12
    // bytes.
    dib.stride = static_cast<size_t>((int64_t{dib.width} * bits + 31) / 32 * 4);
    const uint32_t maxColours = bits <= 8 ? 1u << bits : 0;
    // A count of 0 means a full table for indexed depths, such as 16 entries at 4 bits. At 24 and
    // 32 bits a table is optional and unused, but its length is still needed to find the rows.
    const uint32_t colours =
        bits <= 8 ? (h.biClrUsed != 0 ? h.biClrUsed : maxColours) : h.biClrUsed;
    if (bits <= 8 && colours > maxColours) {
        return false;
    }
    const uint64_t tableBytes = uint64_t{colours} * sizeof(RGBQUAD);
    // The sums are 64-bit, so a huge colour count from the header cannot wrap round and pass the
    // size test.
    const uint64_t rowsAt = h.biSize + tableBytes;
    if (rowsAt + uint64_t{dib.stride} * dib.height > size) {
        return false;
    }
    dib.table = data + h.biSize;
    dib.colours = bits <= 8 ? static_cast<int>(colours) : 0;
    dib.rows = data + rowsAt;
    return true;
}

COLORREF ResourcePixel(const ResourceDib& dib, const uint8_t* row, int x) {
    const int bits = dib.header.biBitCount;
    if (bits >= 24) {
        const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
        // Direct colours are stored blue, green, red.
        return RGB(p[2], p[1], p[0]);
    }
    const int perByte = 8 / bits;
    // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 gives perByte 2 and shift 4,
    // the upper half of byte 1.
    const int shift = (perByte - 1 - x % perByte) * bits;
    const int index = (row[x / perByte] >> shift) & ((1 << bits) - 1);
    // A short table may leave some indices without an entry; they become black instead of being
    // read from the pixel data behind the table.
    if (index >= dib.colours) {
        return kBlack;
    }
    const uint8_t* q = dib.table + static_cast<size_t>(index) * sizeof(RGBQUAD);
    return RGB(q[2], q[1], q[0]);
}

// The result takes the screen's format whatever the resource depth, so even a 1-bit resource
// becomes a screen-format bitmap with its table colours applied.
bool MakeDeviceBitmap(WindowSystem& ws, const ResourceDib& dib, Surface& out) {
    if (!MakeSurface(ws.screen.format, dib.width, dib.height, out)) {
        return false;
    }
    for (int y = 0; y < dib.height; ++y) {
        // Bottom-up images store the last row first: with height 3, y = 0 comes from stored row 2.
        const int memoryRow = dib.bottomUp ? dib.height - 1 - y : y;
        const uint8_t* row = dib.rows + static_cast<size_t>(memoryRow) * dib.stride;
        for (int x = 0; x < dib.width; ++x) {
            StorePixel(out, x, y,
                       ColourToDevice(ws, nullptr, out.format, ResourcePixel(dib, row, x)));
        }
    }
    return true;
}

// ---- BitBlt ------------------------------------------------------------------------------
enum class BlitOp { kCopy, kAnd, kXor, kOr, kBlack, kWhite, kInvert };

// Any other raster code returns false and leaves op unset, so op may be read only after a true
// result.
bool BlitOpOf(DWORD rop, BlitOp& op) {
    switch (rop) {
        case SRCCOPY:
            op = BlitOp::kCopy;
            return true;
        case SRCAND:
            op = BlitOp::kAnd;
            return true;
        case SRCINVERT:
            op = BlitOp::kXor;
            return true;
        case SRCPAINT:
            op = BlitOp::kOr;
            return true;
        case BLACKNESS:
            op = BlitOp::kBlack;
            return true;
        case WHITENESS:
            op = BlitOp::kWhite;
            return true;
        case DSTINVERT:
            op = BlitOp::kInvert;
            return true;
        default:
            return false;
    }
}

// Fills answer false here, and BitBlt then ignores its source handle entirely.
bool UsesSource(BlitOp op) {
    return op == BlitOp::kCopy || op == BlitOp::kAnd || op == BlitOp::kXor || op == BlitOp::kOr;
}

struct Blit {
    int64_t dx, dy, w, h;  // destination, device coordinates
    int64_t sx, sy;        // source, device coordinates
};

// Clips one axis to low..high and moves the partner coordinate s by the same amount, keeping
// pixels paired. With d = -3, s = 0, extent 10 and range 0..5, the first step gives d = 0, s = 3,
// extent 7, and the last one cuts extent to 5. An extent of zero or less means nothing is left.
void ClipSide(int64_t& d, int64_t& s, int64_t& extent, int64_t low, int64_t high) {
    if (d < low) {
        s += low - d;
        extent -= low - d;
        d = low;
    }
    extent = std::min(extent, high - d);
}

bool ClipBlit(Blit& b, const RECT& dst, const RECT* src) {
    ClipSide(b.dx, b.sx, b.w, dst.left, dst.right);
    ClipSide(b.dy, b.sy, b.h, dst.top, dst.bottom);
    if (src != nullptr) {
        // The roles are swapped so that a source edge also shifts the destination. This cannot
        // undo the first pass, since a start only moves forward and an end only backward.
        ClipSide(b.sx, b.dx, b.w, src->left, src->right);
        ClipSide(b.sy, b.dy, b.h, src->top, src->bottom);
    }
    return b.w > 0 && b.h > 0;
}

// The source rectangle as destination values, row by row.
std::vector<uint32_t> ReadSource(WindowSystem& ws, const DeviceContext& srcDc, const Surface& src,
                                 const DeviceContext& dstDc, PixelFormat dstFormat, const Blit& b) {
    // Needs a positive, already clipped width and height. The block is a full copy taken before
    // the destination is written, so overlapping areas of one surface copy correctly in any
    // direction.
    std::vector<uint32_t> block(static_cast<size_t>(b.w * b.h));
    WithAccess(src.format, [&](auto access) {
        using Access = decltype(access);
        size_t i = 0;
        for (int64_t y = 0; y < b.h; ++y) {
            const uint8_t* row = src.Row(static_cast<int>(b.sy + y));
            for (int64_t x = 0; x < b.w; ++x) {
                block[i++] = Access::Load(row, static_cast<int>(b.sx + x));
            }
        }
    });
    // Equal formats need no conversion, so raw values pass through. This covers mono to mono,
    // where the DC colours play no part.
    if (src.format == dstFormat) {
        return block;
    }
    if (src.format == PixelFormat::kMono) {
        const uint32_t zero = ColourToDevice(ws, &dstDc, dstFormat, dstDc.textColour);
        const uint32_t one = ColourToDevice(ws, &dstDc, dstFormat, dstDc.bkColour);
        for (uint32_t& v : block) {
            v = v != 0 ? one : zero;
        }
    } else if (dstFormat == PixelFormat::kMono) {
        // The background is converted to the source's format once, and pixels are then compared as
        // device values without going back to colours.
        const uint32_t background = ColourToDevice(ws, &srcDc, src.format, srcDc.bkColour);
        for (uint32_t& v : block) {
            v = v == background ? 1 : 0;
        }
    } else {
        for (uint32_t& v : block) {
            // Two different colour formats meet through a COLORREF, pixel by pixel.
            v = ColourToDevice(ws, &dstDc, dstFormat, DeviceToColour(ws, src.format, v));
        }
    }
    return block;
}

// Visits pixels in the same row order in which ReadSource filled the block, so one running index
// pairs them. A null block, used for fills, supplies 0 as the source value.
template <class Access, class Combine>
void ApplyBlit(Surface& dst, const Blit& b, const uint32_t* block, Combine combine) {
    size_t i = 0;
    for (int64_t y = 0; y < b.h; ++y) {
        uint8_t* row = dst.Row(static_cast<int>(b.dy + y));
        for (int64_t x = 0; x < b.w; ++x) {
            const auto px = static_cast<int>(b.dx + x);
            const uint32_t s = block != nullptr ? block[i++] : 0;
            Access::Store(row, px, combine(Access::Load(row, px), s));
        }
    }
}

template <class Access>
void ApplyOp(Surface& dst, const Blit& b, const uint32_t* block, BlitOp op) {
    // The mask keeps results within the destination format. Inversion needs it because ~d also
    // sets the upper bits of the 32-bit value.
    const uint32_t mask = ValueMask(dst.format);
    switch (op) {
        case BlitOp::kCopy:
            return ApplyBlit<Access>(dst, b, block, [](uint32_t, uint32_t s) { return s; });
        case BlitOp::kAnd:
            return ApplyBlit<Access>(dst, b, block, [](uint32_t d, uint32_t s) { return d & s; });
        case BlitOp::kXor:
            return ApplyBlit<Access>(dst, b, block, [](uint32_t d, uint32_t s) { return d ^ s; });
        case BlitOp::kOr:
            return ApplyBlit<Access>(dst, b, block, [](uint32_t d, uint32_t s) { return d | s; });
        case BlitOp::kBlack:
            return ApplyBlit<Access>(dst, b, block, [](uint32_t, uint32_t) { return 0u; });
        case BlitOp::kWhite:
            return ApplyBlit<Access>(dst, b, block, [mask](uint32_t, uint32_t) { return mask; });
        case BlitOp::kInvert:
            return ApplyBlit<Access>(dst, b, block,
                                     [mask](uint32_t d, uint32_t) { return ~d & mask; });
    }
}

}  // namespace

}  // namespace kdx::window

namespace win32 {

using namespace kdx::window;

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    if (planes != 1 || width < 0 || height < 0 || width > kMaxBitmapSide ||
        height > kMaxBitmapSide) {
        return 0;
    }
    if (width == 0 || height == 0) {
        // This is the shared default handle, not a new object.
        return ws.defaultBitmap;  // the platform's answer for an empty bitmap
    }
    PixelFormat format;
    // Only 1 bit or the screen's own depth is accepted, as the surfaces made here have no other
    // format.
    if (bitsPerPixel == 1) {
        format = PixelFormat::kMono;
    } else if (static_cast<int>(bitsPerPixel) == ws.screen.bitsPerPixel) {
        format = ws.screen.format;
    } else {
        return 0;
    }
    Surface surface;
    if (!MakeSurface(format, width, height, surface)) {
        return 0;
    }
    // Without initial bits the surface stays as MakeSurface left it.
    if (bits != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(bits);
        if (format == PixelFormat::kMono) {
            UnpackMonoRows(surface, bytes);
        } else {
            CopyDeviceRows(surface, bytes);
        }
    }
    return AddBitmap(ws, std::move(surface));
}

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    DeviceContext* dc = FindDc(ws, handle);
    if (dc == nullptr || width < 0 || height < 0 || width > kMaxBitmapSide ||
        height > kMaxBitmapSide) {
        return 0;
    }
    if (width == 0 || height == 0) {
        return ws.defaultBitmap;
    }
    const Surface* current = DcSurface(ws, *dc);
    // The DC's current bitmap decides: a memory DC holding a mono bitmap gives another mono one,
    // while other DCs give the screen format.
    const bool mono =
        dc->kind == DcKind::kMemory && current != nullptr && current->format == PixelFormat::kMono;
    Surface surface;
    if (!MakeSurface(mono ? PixelFormat::kMono : ws.screen.format, width, height, surface)) {
        return 0;
    }
    return AddBitmap(ws, std::move(surface));
}

HBITMAP LoadBitmapA(HINSTANCE instance, const char* name) {
    if (instance == nullptr || !IS_INTRESOURCE(name)) {
        return 0;  // only numbered resources of a loaded module
    }
    // A numbered resource carries its id in the pointer value itself, so name is converted and not
    // dereferenced.
    const auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    size_t size = 0;
    const void* data = FindModuleResource(instance, RT_BITMAP, id, &size);
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    ResourceDib dib{};
    Surface surface;
    // A lookup that yields null data fails in ParseResourceDib, so no separate test is needed.
    if (!ParseResourceDib(static_cast<const uint8_t*>(data), size, dib) ||
        !MakeDeviceBitmap(ws, dib, surface)) {
        return 0;
    }
    return AddBitmap(ws, std::move(surface));
}

int GetObjectA(HGDIOBJ handle, int size, void* buffer) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    const GdiObject* object = FindObject(ws, handle);
    if (object == nullptr) {
        return 0;
    }
    // Shared answer rule: a null buffer asks for the size needed, a buffer that is too small gets
    // 0 and no partial record, and a larger one receives just the record.
    const auto give = [&](const auto& record) {
        constexpr int kSize = static_cast<int>(sizeof(record));
        if (buffer == nullptr) {
            return kSize;
        }
        if (size < kSize) {
            return 0;
        }
        std::memcpy(buffer, &record, sizeof(record));
        return kSize;
    };
    switch (object->kind) {
        case ObjectKind::kBitmap: {
            const Surface& s = object->bitmap.surface;
            const int bits = BitsPerPixel(s.format);
            // The pixel pointer is reported as null, so callers learn the dimensions but get no
            // direct access to the surface.
            const BITMAP record{0,        s.width,
                                s.height, WordAlignedRowBytes(s.width, bits),
                                1,        static_cast<WORD>(bits),
                                nullptr};
            return give(record);
        }
        case ObjectKind::kPen: {
            const Pen& p = object->pen;
            const LOGPEN record{static_cast<UINT>(p.style), POINT{p.width, 0}, p.colour};
            return give(record);
        }
        case ObjectKind::kPalette: {
            // For a palette the record is a single WORD holding the entry count, not the entries.
            const auto record = static_cast<WORD>(object->palette.entries.size());
            return give(record);
        }
    }
    return 0;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
            DWORD rop) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    BlitOp op;
    DeviceContext* dstDc = FindDc(ws, dest);
    Surface* dst = dstDc != nullptr ? DcSurface(ws, *dstDc) : nullptr;
    // The order matters: op is set by BlitOpOf here and read only below. Negative sizes are
    // refused, not treated as mirroring.
    if (dst == nullptr || !BlitOpOf(rop, op) || width < 0 || height < 0) {
        return FALSE;
    }
    DeviceContext* srcDc = UsesSource(op) ? FindDc(ws, source) : nullptr;
    Surface* src = srcDc != nullptr ? DcSurface(ws, *srcDc) : nullptr;
    if (UsesSource(op) && src == nullptr) {
        return FALSE;
    }
    // Coordinates are widened before the origin is subtracted, so extreme int arguments cannot
    // overflow. With x = 10 and origin 4, dx is 6.
    Blit b{int64_t{x} - dstDc->origin.x, int64_t{y} - dstDc->origin.y, width, height, 0, 0};
    RECT srcBounds{0, 0, 0, 0};
    if (src != nullptr) {
        b.sx = int64_t{xSrc} - srcDc->origin.x;
        b.sy = int64_t{ySrc} - srcDc->origin.y;
        srcBounds = RECT{0, 0, src->width, src->height};
    }
    if (!ClipBlit(b, DcBounds(*dstDc, *dst), src != nullptr ? &srcBounds : nullptr)) {
        // A blit clipped away completely counts as success, with nothing drawn.
        return TRUE;
    }
    std::vector<uint32_t> block;
    if (src != nullptr) {
        block = ReadSource(ws, *srcDc, *src, *dstDc, dst->format, b);
    }
    // WithAccess picks the pixel access type once for the whole blit, so the inner loops run
    // without a format test per pixel.
    WithAccess(dst->format, [&](auto access) {
        ApplyOp<decltype(access)>(*dst, b, src != nullptr ? block.data() : nullptr, op);
    });
    return TRUE;
}

}  // namespace win32
