// The 2-D primitives (codes 23 to 27) and the drawing mode (32, 33). Each
// primitive sets the library's raster operation and colour again for its own
// record and reports what it drew as changed; in exclusive-or mode lines and
// horizontal lines are also drawn straight onto the window and left out of
// the changed area, so the end of the batch does not copy them over again.
#include <algorithm>
#include <cstdlib>

#include "../cursors/zt_curs.h"
#include "library_calls.h"

namespace kdx::server::commands2d {
namespace {

void Prepare(const ServerInstance& instance, int32_t colour) {
    RestoreViewClip(instance);
    CallLib<entry::SetPpop>(LibIndex("LIB_SetPpop"), instance.libWindow, instance.drawMode);
    CallLib<entry::SetFcolorExt>(LibIndex("LIB_SetFcolorExt"), instance.libWindow, colour);
}

void MarkChanged(const ServerInstance& instance, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    CallLib<entry::InvalidArea>(LibIndex("LIB_InvalidArea"), instance.libWindow, kAreaMain, x1, y1,
                                x2, y2);
}

bool XorMode(const ServerInstance& instance) {
    return instance.drawMode == kPpopXor;
}

// The width is x2 - x1 + 1 as it comes, without an absolute value.
void HorizontalLine(Command& c) {
    const ServerInstance& instance = c.instance;
    const int32_t colour = Word(c, stream::kHlnColour);
    const int32_t x1 = Word(c, stream::kHlnX1);
    const int32_t y = Row(c, stream::kHlnY);
    const int32_t width = Word(c, stream::kHlnX2) - x1 + 1;
    Prepare(instance, colour);
    CallLib<entry::DrawHline>(LibIndex("LIB_DrawHline"), instance.libWindow, x1, y, width);
    if (XorMode(instance)) {
        ZT_XorLine(colour, x1, y, x1 + width, y);
    } else {
        MarkChanged(instance, x1, y, x1 + width, y);
    }
}

// The edges start at x1 and at row H - y2: the host passes x1 <= x2, y1 <= y2.
void Box(Command& c) {
    const ServerInstance& instance = c.instance;
    const int32_t x1 = Word(c, stream::kBoxX1);
    const int32_t x2 = Word(c, stream::kBoxX2);
    const int32_t y1 = Row(c, stream::kBoxY1);
    const int32_t y2 = Row(c, stream::kBoxY2);
    const int32_t width = std::abs(x1 - x2) + 1;
    const int32_t height = std::abs(y1 - y2) + 1;
    Prepare(instance, Word(c, stream::kBoxColour));
    LibWindow* lw = instance.libWindow;
    CallLib<entry::DrawHline>(LibIndex("LIB_DrawHline"), lw, x1, y2, width);
    CallLib<entry::DrawVline>(LibIndex("LIB_DrawVline"), lw, x1, y2, height);
    CallLib<entry::DrawVline>(LibIndex("LIB_DrawVline"), lw, x2, y2, height);
    CallLib<entry::DrawHline>(LibIndex("LIB_DrawHline"), lw, x1, y1, width);
    MarkChanged(instance, x1, y1, x2, y2);
}

void Dot(Command& c) {
    const ServerInstance& instance = c.instance;
    const int32_t x = Word(c, stream::kDotX);
    const int32_t y = Row(c, stream::kDotY);
    Prepare(instance, Word(c, stream::kDotColour));
    CallLib<entry::DrawPoint>(LibIndex("LIB_DrawPoint"), instance.libWindow, x, y);
    CallLib<entry::InvalidAreaP>(LibIndex("LIB_InvalidAreaP"), instance.libWindow, kAreaMain, x, y);
}

void Line(Command& c) {
    const ServerInstance& instance = c.instance;
    const int32_t colour = Word(c, stream::kLnColour);
    const int32_t x1 = Word(c, stream::kLnX1);
    const int32_t y1 = Row(c, stream::kLnY1);
    const int32_t x2 = Word(c, stream::kLnX2);
    const int32_t y2 = Row(c, stream::kLnY2);
    Prepare(instance, colour);
    CallLib<entry::DrawLine>(LibIndex("LIB_DrawLine"), instance.libWindow, x1, y1, x2, y2);
    if (XorMode(instance)) {
        // The window's line stops short of its end point, the library's does
        // not: a one-pixel step adds the end, so the window shows what the
        // frame buffer holds (and a second line still takes it away).
        ZT_XorLine(colour, x1, y1, x2, y2);
        ZT_XorLine(colour, x2, y2, x2 + 1, y2);
    } else {
        MarkChanged(instance, x1, y1, x2, y2);
    }
}

// The bar orders its corners itself.
void Bar(Command& c) {
    const ServerInstance& instance = c.instance;
    const int32_t x1 = Word(c, stream::kBarX1);
    const int32_t x2 = Word(c, stream::kBarX2);
    const int32_t hy1 = Word(c, stream::kBarY1);
    const int32_t hy2 = Word(c, stream::kBarY2);
    const int32_t width = std::abs(x1 - x2) + 1;
    const int32_t height = std::abs(hy1 - hy2) + 1;
    const int32_t left = std::min(x1, x2);
    const int32_t top = instance.config.height - std::max(hy1, hy2);
    Prepare(instance, Word(c, stream::kBarColour));
    CallLib<entry::FillRect>(LibIndex("LIB_FillRect"), instance.libWindow, width, height, left,
                             top);
    MarkChanged(instance, left, top, left + width, top + height);
}

// The host's exclusive-or mode 1 is the library's code 10.
void SetDrawMode(Command& c) {
    const int32_t mode = Word(c, stream::kSdrwmodeMode);
    c.instance.drawMode = mode == stream::kDrawModeXor ? kPpopXor : mode;
}

void QueryDrawMode(Command& c) {
    const int32_t mode = c.instance.drawMode;
    Answer(c, stream::kQdrwmodeAnswer, mode == kPpopXor ? stream::kDrawModeXor : mode);
}

const bool kRegistered =
    (RegisterHandler(stream::kCodeHln, &HorizontalLine), RegisterHandler(stream::kCodeBox, &Box),
     RegisterHandler(stream::kCodeDot, &Dot), RegisterHandler(stream::kCodeLn, &Line),
     RegisterHandler(stream::kCodeBar, &Bar), RegisterHandler(stream::kCodeSdrwmode, &SetDrawMode),
     RegisterHandler(stream::kCodeQdrwmode, &QueryDrawMode), true);

}  // namespace
}  // namespace kdx::server::commands2d
