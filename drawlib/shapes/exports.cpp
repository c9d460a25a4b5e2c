// The exported drawing entries: each checks its window, takes a view of the window's
// frame buffer and drawing state, and draws through the shape routines.
#include "api.h"
#include "kdx/export.h"
#include "lib_private.h"
#include "shapes.h"

using kdx::PatternDesc;
namespace shapes = kdx::lib::shapes;

namespace {

// The frame buffer holds one byte per pixel; a view covers the columns and rows that
// lie inside the buffer (none while the window has no usable buffer).
shapes::RasterView ViewOf(LibWindow& w) {
    // The initialisers are positional, so their order has to follow the fields of RasterView.
    // Colours, clip rectangle and flags go in as values taken at this moment, while the style mask
    // and the pattern go in as addresses inside the window. A styled line can therefore store its
    // running bit back through the view: starting from mask 1, 40 pixels leave 0x100 in the
    // window, as 40 % 32 is 8.
    return shapes::RasterView{
        w.rows.data(),
        w.pitch,
        w.limitX,
        w.info.height,
        shapes::Rect{w.clip.xmin, w.clip.ymin, w.clip.xmax, w.clip.ymax},
        w.windowing != 0,
        w.ppop,
        static_cast<uint32_t>(w.fcolor),
        static_cast<uint32_t>(w.bcolor),
        w.transparent != 0,
        &w.styleMask,
        w.pattern.data(),
    };
}

// Runs `draw` on the view of a registered window; anything else is ignored.
template <typename Draw>
void WithView(LibWindow* w, Draw draw) {
    // Only the pointer handed back is dereferenced from here on, never the one the caller passed.
    w = kdx::drawlib::Registered(w);
    if (w != nullptr) {
        // The view is a temporary that lives until `draw` returns. The lambdas below capture their
        // arguments by reference, which holds because they run here and are not kept.
        draw(ViewOf(*w));
    }
}

}  // namespace

// ---- Points, spans and lines ------------------------------------------------------------

KDX_EXPORT void LIB_DrawPoint(LibWindow* w, int32_t x, int32_t y) {
    WithView(w, [&](const shapes::RasterView& v) { shapes::DrawPoint(v, x, y); });
}

KDX_EXPORT void LIB_DrawHline(LibWindow* w, int32_t x, int32_t y, int32_t length) {
    WithView(w, [&](const shapes::RasterView& v) { shapes::DrawHline(v, x, y, length); });
}

KDX_EXPORT void LIB_DrawVline(LibWindow* w, int32_t x, int32_t y, int32_t length) {
    WithView(w, [&](const shapes::RasterView& v) { shapes::DrawVline(v, x, y, length); });
}

KDX_EXPORT void LIB_DrawLine(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    WithView(w, [&](const shapes::RasterView& v) { shapes::DrawLine(v, x1, y1, x2, y2); });
}

KDX_EXPORT void LIB_StyledLine(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               uint32_t style, int32_t restart) {
    WithView(w, [&](const shapes::RasterView& v) {
        shapes::StyledLine(v, x1, y1, x2, y2, style, restart);
    });
}

// ---- Rectangles -----------------------------------------------------------------------

KDX_EXPORT void LIB_DrawRect(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y) {
    // Sizes come before the position in the rectangle and oval entries, unlike the line entries.
    // All are int32_t, so a swapped pair would still compile.
    WithView(w, [&](const shapes::RasterView& v) { shapes::DrawRect(v, width, height, x, y); });
}

KDX_EXPORT void LIB_FillRect(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y) {
    WithView(w, [&](const shapes::RasterView& v) { shapes::FillRect(v, width, height, x, y); });
}

KDX_EXPORT void LIB_FrameRect(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y,
                              int32_t bandWidth, int32_t bandHeight) {
    WithView(w, [&](const shapes::RasterView& v) {
        shapes::FrameRect(v, width, height, x, y, bandWidth, bandHeight);
    });
}

// ---- Pattern --------------------------------------------------------------------------

KDX_EXPORT void LIB_SetPatn(LibWindow* w, const PatternDesc* desc) {
    // Works on the window directly, since setting a pattern needs no view of the frame buffer.
    w = kdx::drawlib::Registered(w);
    // `desc` is tested before its field is read. A null at either level leaves the previous
    // pattern in force.
    if (w == nullptr || desc == nullptr || desc->bits == nullptr) {
        return;
    }
    // The bits are unpacked into the window's own array, which later views point to, so a caller
    // who edits its bytes must call again. Column 9 of row 2, for example, comes from byte 5, mask
    // 0x40.
    shapes::UnpackPattern(desc->bits, w->pattern.data());
}

// Patterned and solid stepping differ: from (0, 0) to (4, 1) the pixel at x = 1 has y = 1 in
// StepPatternLine but y = 0 in StepSolidLine, so one does not exactly cover the other.
KDX_EXPORT void LIB_PatnLine(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    WithView(w, [&](const shapes::RasterView& v) { shapes::PatnLine(v, x1, y1, x2, y2); });
}

KDX_EXPORT void LIB_PatnHline(LibWindow* w, int32_t x, int32_t y, int32_t length) {
    WithView(w, [&](const shapes::RasterView& v) { shapes::PatnHline(v, x, y, length); });
}

KDX_EXPORT void LIB_PatnFillRect(LibWindow* w, int32_t width, int32_t height, int32_t x,
                                 int32_t y) {
    WithView(w, [&](const shapes::RasterView& v) { shapes::PatnFillRect(v, width, height, x, y); });
}

// ---- Polylines ------------------------------------------------------------------------

KDX_EXPORT void LIB_DrawPolyline(LibWindow* w, int32_t segments, const int32_t* points) {
    // A segment is stepped for its major length without its end point, so a joint is not plotted
    // twice, which would cancel it under exclusive-or. From (0, 0) to (5, 0) that is x = 0 to 4.
    WithView(w, [&](const shapes::RasterView& v) { shapes::DrawPolyline(v, segments, points); });
}

KDX_EXPORT void LIB_StyledPolyline(LibWindow* w, int32_t segments, const int32_t* points,
                                   uint32_t style, int32_t restart) {
    WithView(w, [&](const shapes::RasterView& v) {
        shapes::StyledPolyline(v, segments, points, style, restart);
    });
}

// ---- Ellipses and circles -------------------------------------------------------------
// The pattern-named ellipses draw exactly like the plain ones: the pattern is not used.

KDX_EXPORT void LIB_DrawOval(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y) {
    WithView(w, [&](const shapes::RasterView& v) { shapes::DrawOval(v, width, height, x, y); });
}

KDX_EXPORT void LIB_FillOval(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y) {
    WithView(w, [&](const shapes::RasterView& v) { shapes::FillOval(v, width, height, x, y); });
}

KDX_EXPORT void LIB_FrameOval(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y,
                              int32_t bandWidth, int32_t bandHeight) {
    WithView(w, [&](const shapes::RasterView& v) {
        shapes::FrameOval(v, width, height, x, y, bandWidth, bandHeight);
    });
}

KDX_EXPORT void LIB_PatnOval(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y) {
    // The window goes on unchecked because the called entry does the check itself.
    LIB_DrawOval(w, width, height, x, y);
}

KDX_EXPORT void LIB_PatnFillOval(LibWindow* w, int32_t width, int32_t height, int32_t x,
                                 int32_t y) {
    LIB_FillOval(w, width, height, x, y);
}

KDX_EXPORT void LIB_PatnFrameOval(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y,
                                  int32_t bandWidth, int32_t bandHeight) {
    LIB_FrameOval(w, width, height, x, y, bandWidth, bandHeight);
}

KDX_EXPORT int32_t LIB_DrawCircle(LibWindow* w, int32_t radius, int32_t cx, int32_t cy,
                                  uint32_t style) {
    // Stays 0 when the window is not registered and the lambda never runs. DrawCircle also returns
    // 0 for a negative radius or a circle clipped away, so 0 does not prove that anything was
    // drawn.
    int32_t result = 0;
    WithView(w, [&](const shapes::RasterView& v) {
        // The failure value is kCircleNoMemory, for a point list that is refused or cannot be
        // allocated. A radius up to 255 needs at most 512 entries and stays on the stack; 256
        // needs 514 and allocates, unless the circle is solid and wholly inside the bounds, which
        // takes no list.
        result = shapes::DrawCircle(v, radius, cx, cy, style);
    });
    return result;
}
