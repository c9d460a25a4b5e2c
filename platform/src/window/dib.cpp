// StretchDIBits: device-independent bitmaps onto a device context.
//
// Drawn: 8-bit BI_RGB bitmaps, top-down or bottom-up, with an RGB colour table
// (DIB_RGB_COLORS), SRCCOPY, source and destination of the same size. The
// source rectangle counts its rows from the bitmap's bottom row, also for a
// top-down bitmap. The part of the source rectangle outside the bitmap is left
// out, and the destination is clipped to the device context. The answer is the
// number of source rows inside the bitmap (also when the destination clips them
// away); 0 refuses the call, GDI_ERROR refuses a JPEG or PNG image.
//
// Each call converts rows through a 256-entry lookup of device values built
// from the colour table (kept while the table and the system palette stay),
// with the fastest row converter the processor runs (window/row_convert.h).
// Large copies are converted by two threads, the upper rows by the caller and
// the lower rows by the platform's row worker (window/row_worker.h).
#include <cstdlib>

#include "window/row_worker.h"
#include "window/window_system.h"

namespace kdx::window {
namespace {

constexpr DWORD kInfoHeaderSize = 40;
constexpr int kDibBits = 8;
constexpr int64_t kMaxDibBytes = int64_t{1} << 31;

struct DibLayout {
    int64_t width;
    int64_t height;
    int64_t stride;
    bool bottomUp;
    int colours;
    const RGBQUAD* table;
};

bool ReadLayout(const BITMAPINFO* info, DibLayout& layout) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < kInfoHeaderSize || h.biPlanes != 1 || h.biBitCount != kDibBits ||
        h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biClrUsed > kPaletteSize) {
        return false;
    }
    layout.width = h.biWidth;
    layout.height = std::llabs(int64_t{h.biHeight});
    layout.stride = (layout.width * kDibBits + 31) / 32 * 4;
    layout.bottomUp = h.biHeight > 0;
    if (layout.stride * layout.height > kMaxDibBytes ||
        (h.biSizeImage != 0 && h.biSizeImage < layout.stride * layout.height)) {
        return false;
    }
    layout.colours = h.biClrUsed != 0 ? static_cast<int>(h.biClrUsed) : kPaletteSize;
    layout.table =
        reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize);
    return true;
}

bool TableMatches(const DibLookupCache& cache, const DibLayout& layout) {
    return cache.table.size() == static_cast<size_t>(layout.colours) &&
           std::memcmp(cache.table.data(), layout.table, cache.table.size() * sizeof(RGBQUAD)) == 0;
}

uint32_t EntryToDevice(WindowSystem& ws, const DeviceContext& dc, PixelFormat format,
                       const RGBQUAD& q, int index) {
    const COLORREF colour = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    if (format == PixelFormat::kIndex8) {
        // A table that is the system palette itself keeps its indices.
        const PALETTEENTRY& e = ws.systemPalette.colours[index];
        if (e.peRed == q.rgbRed && e.peGreen == q.rgbGreen && e.peBlue == q.rgbBlue) {
            return static_cast<uint32_t>(index);
        }
        return NearestSystemIndex(ws, colour);
    }
    return ColourToDevice(ws, &dc, format, colour);
}

const RowLookup& Lookup(WindowSystem& ws, const DeviceContext& dc, PixelFormat format,
                        const DibLayout& layout) {
    DibLookupCache& cache = ws.dibLookup;
    if (cache.valid && cache.format == format && cache.paletteSerial == ws.systemPalette.serial &&
        TableMatches(cache, layout)) {
        return cache.lookup;
    }
    cache.table.assign(layout.table, layout.table + layout.colours);
    const uint32_t black = ColourToDevice(ws, &dc, format, kBlack);
    for (int i = 0; i < kPaletteSize; ++i) {
        cache.lookup.values[static_cast<size_t>(i)] =
            i < layout.colours
                ? EntryToDevice(ws, dc, format, cache.table[static_cast<size_t>(i)], i)
                : black;
    }
    cache.lookup.Prepare();
    cache.format = format;
    cache.paletteSerial = ws.systemPalette.serial;
    // The mono and palette-index forms depend on the DC; only the plain forms are kept.
    cache.valid = format != PixelFormat::kMono;
    return cache.lookup;
}

struct Copy {
    int64_t sx, sy, w, h;  // source rectangle, rows counted from the bottom
    int64_t dx, dy;        // destination, device coordinates
};

// Cuts the parts of the source rectangle that lie outside the bitmap.
bool ClipToSource(Copy& c, const DibLayout& layout) {
    if (c.sx < 0) {
        c.dx -= c.sx;
        c.w += c.sx;
        c.sx = 0;
    }
    c.w = std::min(c.w, layout.width - c.sx);
    if (c.sy < 0) {  // rows below the bitmap: the destination's bottom rows
        c.h += c.sy;
        c.sy = 0;
    }
    if (c.sy + c.h > layout.height) {  // rows above it: the destination's top rows
        const int64_t excess = c.sy + c.h - layout.height;
        c.dy += excess;
        c.h -= excess;
    }
    return c.w > 0 && c.h > 0;
}

bool ClipToDestination(Copy& c, const RECT& bounds) {
    if (c.dx < bounds.left) {
        const int64_t d = bounds.left - c.dx;
        c.dx += d;
        c.sx += d;
        c.w -= d;
    }
    c.w = std::min(c.w, bounds.right - c.dx);
    if (c.dy < bounds.top) {
        const int64_t d = bounds.top - c.dy;
        c.dy += d;
        c.h -= d;
    }
    if (c.dy + c.h > bounds.bottom) {
        const int64_t d = c.dy + c.h - bounds.bottom;
        c.h -= d;
        c.sy += d;
    }
    return c.w > 0 && c.h > 0;
}

// The rows of one copy, for one or two threads.
struct RowJob {
    Surface* dst;
    const uint8_t* bits;
    const DibLayout* layout;
    Copy copy;
    const RowLookup* lookup;
    RowConverter convert;
    int64_t split;  // the caller's part converts rows [0, split), the worker's the rest
};

// Converts the copy's rows [first, end), counted from its top row. Only the
// rectangle's own bytes of each row are read and written.
void ConvertRowRange(const RowJob& job, int64_t first, int64_t end) {
    const Copy& c = job.copy;
    const DibLayout& layout = *job.layout;
    const int bytesPerPixel = BytesPerPixel(job.dst->format);
    const auto width = static_cast<size_t>(c.w);
    for (int64_t k = first; k < end; ++k) {
        const int64_t fromBottom = c.sy + c.h - 1 - k;
        const int64_t memoryRow = layout.bottomUp ? fromBottom : layout.height - 1 - fromBottom;
        const uint8_t* src = job.bits + memoryRow * layout.stride + c.sx;
        uint8_t* out = job.dst->Row(static_cast<int>(c.dy + k)) + c.dx * bytesPerPixel;
        job.convert(out, src, width, *job.lookup);
    }
}

void ConvertPart(const void* context, int part) {
    const auto& job = *static_cast<const RowJob*>(context);
    if (part == kCallerPart) {
        ConvertRowRange(job, 0, job.split);
    } else {
        ConvertRowRange(job, job.split, job.copy.h);
    }
}

// A copy of at least this many pixels (512 x 512) is split between the
// calling thread and the row worker. Handing half over and waiting for it
// costs about 18 us on a 2-core Zen 3 (bench/rowconvert, BM_Rows), which rows
// of 1920 pixels repay from about 64 rows at 4 bytes a pixel and 100 rows at
// 1 byte; at 128 rows two threads take 50 us against 65 (4 bytes) and 37
// against 44 (1 byte).
constexpr int64_t kSplitPixels = int64_t{512} * 512;

// Converts the clipped rectangle; callers clip. Each row is converted by one
// thread with the same converter, so a split copy gives the same bytes.
void ConvertRows(Surface& dst, const uint8_t* bits, const DibLayout& layout, const Copy& c,
                 const RowLookup& lookup) {
    const int bytesPerPixel = BytesPerPixel(dst.format);
    const RowConverter convert =
        SelectRowConverter(FastestRowPath(bytesPerPixel), bytesPerPixel, lookup.identity);
    RowJob job{&dst, bits, &layout, c, &lookup, convert, c.h};
    // A plain copy of the rows (an identity table on a one-byte screen) runs at
    // the speed of memory on one thread already; only conversions are split.
    const bool plainCopy = bytesPerPixel == 1 && lookup.identity;
    if (!plainCopy && c.h >= 2 && c.w * c.h >= kSplitPixels && SecondProcessorAvailable()) {
        job.split = c.h / 2;
        RunInTwoParts(ConvertPart, &job);
    } else {
        ConvertRowRange(job, 0, c.h);
    }
}

}  // namespace

}  // namespace kdx::window

namespace win32 {

using namespace kdx::window;

int StretchDIBits(HDC handle, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                  int ySrc, int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info,
                  UINT usage, DWORD rop) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    DeviceContext* dc = FindDc(ws, handle);
    Surface* surface = dc != nullptr ? DcSurface(ws, *dc) : nullptr;
    if (surface == nullptr || bits == nullptr || info == nullptr) {
        return 0;
    }
    const DWORD compression = info->bmiHeader.biCompression;
    if (compression == BI_JPEG || compression == BI_PNG) {
        return static_cast<int>(GDI_ERROR);
    }
    DibLayout layout{};
    if (!ReadLayout(info, layout) || usage != DIB_RGB_COLORS || rop != SRCCOPY ||
        destWidth != srcWidth || destHeight != srcHeight || srcWidth <= 0 || srcHeight <= 0) {
        return 0;  // other formats, raster operations, scaling and mirroring
    }
    Copy copy{xSrc,
              ySrc,
              srcWidth,
              srcHeight,
              int64_t{xDest} - dc->origin.x,
              int64_t{yDest} - dc->origin.y};
    if (!ClipToSource(copy, layout)) {
        return 0;
    }
    const int lines = static_cast<int>(copy.h);
    if (ClipToDestination(copy, DcBounds(*dc, *surface))) {
        const auto& lookup = Lookup(ws, *dc, surface->format, layout);
        const auto* pixels = static_cast<const uint8_t*>(bits);
        ConvertRows(*surface, pixels, layout, copy, lookup);
    }
    return lines;
}

}  // namespace win32
