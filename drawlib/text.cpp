// Text with the installed font: the text attributes and position, the width
// of a string and its output glyph cell by glyph cell.
//
// A glyph cell is written whole through the one-bit expansion: ink in the
// foreground colour, the rest in the background colour, or left untouched
// while the window's transparency is on. Cells are cut to the clip rectangle
// on all four sides with windowing on, and always to the buffer.
#include <algorithm>
#include <cstdint>

#include "expand.h"
#include "fonts.h"
#include "kdx/export.h"

namespace kdx::drawlib {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kReturn = 13;

constexpr int32_t kAttributeProportional = 1;
constexpr int32_t kAttributeControlChars = 2;
constexpr int32_t kActionOff = 0;
constexpr int32_t kActionOn = 1;
constexpr int32_t kActionToggle = 2;
constexpr int32_t kNoSuchAttribute = 0xFF;

// The window with a font installed, or null.
LibWindow* WithFont(LibWindow* w) {
    w = Registered(w);
    return w != nullptr && w->font != nullptr ? w : nullptr;
}

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t Advance(const FontRecord& f, uint8_t c) {
    return f.width[c] - f.offset[c];
}

// One glyph cell at (x, y), cut to `bounds`. Callers have checked that the
// window's pixels are one byte each.
template <expand::Op kOp, bool kTransparent>
void DrawCell(const LibWindow& w, const FontRecord& f, const uint8_t* glyph, int64_t x, int64_t y,
              const ClipRect& bounds, const expand::Colours& colours) {
    const int64_t x0 = std::max<int64_t>(x, bounds.xmin);
    const int64_t x1 = std::min<int64_t>(x + f.cellWidth - 1, bounds.xmax);
    const int64_t y0 = std::max<int64_t>(y, bounds.ymin);
    const int64_t y1 = std::min<int64_t>(y + f.height - 1, bounds.ymax);
    if (x0 > x1 || y0 > y1) {
        return;
    }
    // A cell cut at the top starts at its own first visible row.
    const uint8_t* bits = glyph + (y0 - y) * f.rowBytes;
    for (int64_t row = y0; row <= y1; ++row, bits += f.rowBytes) {
        expand::ExpandRow<kOp, true, kTransparent>(
            PixelAt(w, static_cast<int32_t>(x0), static_cast<int32_t>(row)), bits, x0 - x,
            x1 - x + 1, colours);
    }
}

using CellFn = void (*)(const LibWindow&, const FontRecord&, const uint8_t*, int64_t, int64_t,
                        const ClipRect&, const expand::Colours&);

template <bool kTransparent>
CellFn PickCell(int32_t ppop) {
    if (ppop == PPOP_XOR) {
        return &DrawCell<expand::Op::kXor, kTransparent>;
    }
    if (ppop == PPOP_AND) {
        return &DrawCell<expand::Op::kAnd, kTransparent>;
    }
    return &DrawCell<expand::Op::kReplace, kTransparent>;
}

// Where a string's glyphs go, chosen once per string.
struct CellWriter {
    CellFn draw = nullptr;  // null: nothing can be drawn
    ClipRect bounds{};
    expand::Colours colours{};
};

CellWriter MakeWriter(const LibWindow& w, const FontRecord& f) {
    CellWriter writer;
    // A font loaded for its metrics only is never drawn from.
    if (!f.HasGlyphs() || w.info.frameBuffer == nullptr || w.bytesPerPixel != 1) {
        return writer;
    }
    writer.draw = w.transparent != 0 ? PickCell<true>(w.ppop) : PickCell<false>(w.ppop);
    writer.bounds = DrawBounds(w);
    writer.colours = expand::Spread(LowByte(w.fcolor), LowByte(w.bcolor));
    return writer;
}

bool IsMovement(const LibWindow& w, uint8_t c) {
    return w.controlChars != 0 &&
           (c == kBackspace || c == kLineFeed || c == kFormFeed || c == kReturn);
}

int32_t TextOut(LibWindow& w, int32_t x0, int32_t y0, const uint8_t* text) {
    const FontRecord& f = *w.font;
    const bool proportional = (w.proportional & f.proportional) != 0;
    const CellWriter writer = MakeWriter(w, f);
    int64_t x = static_cast<int64_t>(x0) - f.offset[text[0]];
    int64_t y = y0;
    w.textLineStart = Clamp32(x);
    const int64_t lineStart = x;
    for (const uint8_t* p = text; *p != 0; ++p) {
        const uint8_t c = *p;
        if (IsMovement(w, c)) {
            if (c == kBackspace) {
                // Back by the advance of the character before; the cell width
                // when there is none or the spacing is fixed.
                x -= proportional && p != text ? Advance(f, p[-1]) : f.cellWidth;
            } else {
                x = lineStart;
                if (c != kReturn) {
                    y += f.height;
                }
            }
            continue;
        }
        if (writer.draw != nullptr) {
            if (const uint8_t* glyph = f.Glyph(c)) {
                writer.draw(w, f, glyph, x, y, writer.bounds, writer.colours);
            }
        }
        x += proportional ? Advance(f, c) : f.cellWidth;
    }
    w.textX = Clamp32(x);
    w.textY = Clamp32(y);
    return w.textX;
}

}  // namespace
}  // namespace kdx::drawlib

using namespace kdx;
using namespace kdx::drawlib;

KDX_EXPORT int32_t LIB_TextSet(LibWindow* w, int32_t attribute, int32_t action) {
    w = WithFont(w);
    if (w == nullptr) {
        return 0;
    }
    uint8_t* state = nullptr;
    switch (attribute & 0xFF) {
        case kAttributeProportional:
            state = &w->proportional;
            break;
        case kAttributeControlChars:
            state = &w->controlChars;
            break;
        default:
            return kNoSuchAttribute;
    }
    switch (action & 0xFF) {
        case kActionOff:
            *state = 0;
            break;
        case kActionOn:
            *state = 1;
            break;
        case kActionToggle:
            *state = *state != 0 ? 0 : 1;
            break;
        default:
            break;
    }
    return *state;
}

KDX_EXPORT int32_t LIB_SetTextattr(LibWindow* /*w*/, int32_t, int32_t, int32_t) {
    return 0;
}

KDX_EXPORT LibWindow* LIB_SetTextXY(LibWindow* w, int32_t x, int32_t y) {
    if (LibWindow* t = WithFont(w)) {
        t->textX = x;
        t->textY = y;
    }
    return Registered(w);
}

KDX_EXPORT void LIB_GetTextXY(LibWindow* w, int32_t* x, int32_t* y) {
    w = WithFont(w);
    if (w == nullptr) {
        return;
    }
    if (x != nullptr) {
        *x = w->textX;
    }
    if (y != nullptr) {
        *y = w->textY;
    }
}

KDX_EXPORT int32_t LIB_TextWidth(LibWindow* w, const char* text) {
    w = WithFont(w);
    if (w == nullptr || text == nullptr) {
        return 0;
    }
    const FontRecord& f = *w->font;
    uint16_t sum = 0;  // summed in 16 bits
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p) {
        const uint8_t c = *p;
        if (w->controlChars != 0 && (c == kTab || IsMovement(*w, c))) {
            continue;
        }
        sum = static_cast<uint16_t>(sum + (w->proportional != 0 ? Advance(f, c) : f.cellWidth));
    }
    return static_cast<int16_t>(sum);
}

KDX_EXPORT int32_t LIB_TextOut(LibWindow* w, int32_t x, int32_t y, const char* text) {
    w = WithFont(w);
    if (w == nullptr || text == nullptr) {
        return 0;
    }
    return TextOut(*w, x, y, reinterpret_cast<const uint8_t*>(text));
}

KDX_EXPORT int32_t LIB_TextOutp(LibWindow* w, const char* text) {
    w = WithFont(w);
    if (w == nullptr || text == nullptr) {
        return 0;
    }
    return TextOut(*w, w->textX, w->textY, reinterpret_cast<const uint8_t*>(text));
}
