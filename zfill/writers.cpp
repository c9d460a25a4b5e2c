// The two writer families and the depth spans.
#include "writers.h"

#include <algorithm>
#include <cstdlib>

namespace kzf {
namespace {

// ---- Window family: every pixel through KDX_LIB --------------------------------------

void WindowSetColour(uint32_t colour) {
    ZfState& s = State();
    s.colour = static_cast<uint8_t>(colour);
    s.calls.setFcolorExt(s.params.window, static_cast<int32_t>(colour));
}

void WindowPoint(int32_t x, int32_t y) {
    const ZfState& s = State();
    s.calls.drawPoint(s.params.window, x, y);
}

void WindowFlatRun(int32_t x, int32_t y, int32_t length) {
    const ZfState& s = State();
    s.calls.drawHline(s.params.window, x, y, length);
}

void WindowLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const ZfState& s = State();
    s.calls.drawLine(s.params.window, x1, y1, x2, y2);
}

// Passing pixels are collected into the span buffer and each run is sent when
// a failing pixel or the end of the span ends it. A span longer than the
// buffer (a region wider than the frame) goes in parts of the buffer's length,
// so a run never outgrows it.
void WindowShadedSpan(const ShadedSpan& span) {
    ZfState& s = State();
    uint8_t* const buffer = s.spanBuffer.get();
    const RunSender send = s.runSender;
    uint16_t* cell = DepthCell(s, span.x, span.y);
    // Locals, since the byte stores below could alias anything in memory.
    const uint32_t depthStep = span.depthStep;
    const uint32_t shadeStep = span.shadeStep;
    const int32_t x = span.x;
    const int32_t y = span.y;
    uint32_t depth = span.depth;
    uint32_t shade = span.shade;
    uint32_t dither = span.dither;
    for (int32_t from = 0; from < span.count; from += s.spanCapacity) {
        const int32_t to = std::min(span.count, from + s.spanCapacity);
        int32_t runStart = from;
        int32_t run = 0;
        for (int32_t i = from; i < to; ++i) {
            const auto z = static_cast<uint16_t>(depth >> 16);
            if (cell[i] <= z) {
                cell[i] = z;
                buffer[run++] = ShadeColour(shade, dither & 0xFF);
            } else {
                if (run > 0) {
                    send(buffer, x + runStart, y, run);
                    run = 0;
                }
                runStart = i + 1;
            }
            depth += depthStep;
            shade += shadeStep;
            dither = std::rotl(dither, 8);
        }
        if (run > 0) {
            send(buffer, x + runStart, y, run);
        }
    }
}

// ---- Private-buffer family: bytes of the private image, bounded by it -----------------

void PrivateSetColour(uint32_t colour) {
    State().colour = static_cast<uint8_t>(colour);
}

void PrivatePoint(int32_t x, int32_t y) {
    const ZfState& s = State();
    if (uint8_t* pixel = PrivatePixel(s, x, y)) {
        *pixel = s.colour;
    }
}

void PrivateFlatRun(int32_t x, int32_t y, int32_t length) {
    const ZfState& s = State();
    const ZfRaster& t = s.target;
    const int64_t from = std::max<int64_t>(x, t.xOrigin);
    const int64_t to = std::min<int64_t>(int64_t{x} + length, int64_t{t.xOrigin} + t.width);
    if (to > from) {
        std::fill_n(PrivatePixel(s, from, y), to - from, s.colour);
    }
}

// The private line without depth: no column shift, no clipping but the
// buffer's own bounds; the pixel at (x2, y2) is not drawn.
void PrivateLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int64_t dx = std::abs(int64_t{x2} - x1);
    const int64_t dy = int64_t{y2} - y1;
    const bool yMajor = dy > dx;
    const int64_t major = yMajor ? dy : dx;
    const int64_t minor = yMajor ? dx : dy;
    const int64_t sx = x2 >= x1 ? 1 : -1;
    int64_t x = x1;
    int64_t y = y1;
    int64_t e = 2 * major - 4 * minor;
    const ZfState& s = State();
    for (int64_t i = 0; i < major; ++i) {
        e -= 2 * minor;
        if (uint8_t* pixel = PrivatePixel(s, x, y)) {
            *pixel = s.colour;
        }
        if (e < 0) {
            (yMajor ? x : y) += yMajor ? sx : 1;
            e += 2 * major;
        }
        (yMajor ? y : x) += yMajor ? 1 : sx;
    }
}

void PrivateShadedSpan(const ShadedSpan& span) {
    const ZfState& s = State();
    uint16_t* cell = DepthCell(s, span.x, span.y);
    uint32_t depth = span.depth;
    uint32_t shade = span.shade;
    uint32_t dither = span.dither;
    for (int32_t i = 0; i < span.count; ++i) {
        const auto z = static_cast<uint16_t>(depth >> 16);
        if (cell[i] <= z) {
            cell[i] = z;
            if (uint8_t* pixel = PrivatePixel(s, int64_t{span.x} + i, span.y)) {
                *pixel = ShadeColour(shade, dither & 0xFF);
            }
        }
        depth += span.depthStep;
        shade += span.shadeStep;
        dither = std::rotl(dither, 8);
    }
}

}  // namespace

const ZfWriterTable& WindowWriters() {
    static constexpr ZfWriterTable table{
        .setColour = &WindowSetColour,
        .point = &WindowPoint,
        .flatRun = &WindowFlatRun,
        .line = &WindowLine,
        .shadedSpan = &WindowShadedSpan,
        .depthLine = &WindowDepthLine,
        // The window family has no screen door on lines.
        .screenDoorLine = &WindowDepthLine,
        .markedLine = &WindowMarkedLine,
    };
    return table;
}

const ZfWriterTable& PrivateWriters() {
    static constexpr ZfWriterTable table{
        .setColour = &PrivateSetColour,
        .point = &PrivatePoint,
        .flatRun = &PrivateFlatRun,
        .line = &PrivateLine,
        .shadedSpan = &PrivateShadedSpan,
        .depthLine = &PrivateDepthLine,
        .screenDoorLine = &PrivateScreenDoorLine,
        .markedLine = &PrivateMarkedLine,
    };
    return table;
}

uint8_t* PrivatePixel(const ZfState& s, int64_t x, int64_t y) {
    const ZfRaster& t = s.target;
    if (s.privatePixels == nullptr || t.memory != s.privatePixels.get() || x < t.xOrigin ||
        y < t.yOrigin || x - t.xOrigin >= t.width || y - t.yOrigin >= t.height) {
        return nullptr;
    }
    return static_cast<uint8_t*>(t.memory) + (y - t.yOrigin) * t.pitch + (x - t.xOrigin);
}

// One pixel: the window's colour, then the point. Longer runs go as one row of
// a block transfer with palette translation.
void SendWindowRun(const uint8_t* pixels, int32_t x, int32_t y, int32_t length) {
    const ZfState& s = State();
    LibWindow* window = s.params.window;
    if (length == 1) {
        s.calls.setFcolorExt(window, pixels[0]);
        s.calls.drawPoint(window, x, y);
        return;
    }
    const int32_t bits = s.params.bitsPerPixel;
    s.calls.host2GspXY(window, pixels, length * bits, 0, s.params.pitch, 0, 0, x, y, length, 1,
                       bits, kdx::kHostTranslate);
}

void SendNothing(const uint8_t*, int32_t, int32_t, int32_t) {}

void FlatDepthSpan(int32_t count, int32_t x, int32_t y, uint32_t depth, uint32_t depthStep,
                   uint16_t* cell) {
    const auto flatRun = State().writers->flatRun;
    int32_t runStart = -1;
    for (int32_t i = 0; i < count; ++i, depth += depthStep) {
        const auto z = static_cast<uint16_t>(depth >> 16);
        if (cell[i] <= z) {
            cell[i] = z;
            if (runStart < 0) {
                runStart = i;
            }
        } else if (runStart >= 0) {
            flatRun(x + runStart, y, i - runStart);
            runStart = -1;
        }
    }
    if (runStart >= 0) {
        flatRun(x + runStart, y, count - runStart);
    }
}

}  // namespace kzf
