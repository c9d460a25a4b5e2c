// Text with the installed font: the text attributes and position, the width
// of a string and its output glyph cell by glyph cell.
//
// A glyph cell is written whole through the one-bit expansion: ink in the
// foreground colour, the rest in the background colour, or left untouched
// while the window's transparency is on. Cells are cut to the clip rectangle
// on all four sides with windowing on, and always to the buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>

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

// What a string's cells need, chosen once per string.
struct CellContext {
    bool drawable = false;  // false: positions advance, nothing is drawn
    ClipRect bounds{};
    expand::Colours colours{};
    // Where a whole cell fits inside the bounds; empty for cells whose width
    // is not whole bytes (those always take the cutting path).
    ClipRect whole{0, 0, -1, -1};
};

CellContext MakeContext(const LibWindow& w, const FontRecord& f) {
    CellContext context;
    // A font loaded for its metrics only is never drawn from. Text writes
    // one byte a pixel, as the frame buffers of this system hold them.
    context.drawable = f.HasGlyphs() && w.info.frameBuffer != nullptr && w.bytesPerPixel == 1;
    context.bounds = DrawBounds(w);
    context.colours = expand::Spread(LowByte(w.fcolor), LowByte(w.bcolor));
    if ((f.cellWidth & 7) == 0) {
        context.whole =
            ClipRect{context.bounds.xmin, context.bounds.ymin,
                     context.bounds.xmax - f.cellWidth + 1, context.bounds.ymax - f.height + 1};
    }
    return context;
}

// A whole cell inside the bounds whose width is whole bytes: eight pixels a
// step, no cut to compute.
template <expand::Op kOp, bool kTransparent>
void DrawWholeCell(const LibWindow& w, const FontRecord& f, const uint8_t* glyph, int32_t x,
                   int32_t y, const expand::Colours& colours) {
    // Locals: the pixel stores may alias anything, so nothing is read
    // through a reference inside the loops.
    const int32_t bytes = f.cellWidth / 8;
    const int32_t height = f.height;
    const int32_t rowBytes = f.rowBytes;
    const expand::Colours c = colours;
    uint8_t* const* rows = w.rows.data() + y;
    for (int32_t row = 0; row < height; ++row, glyph += rowBytes) {
        uint8_t* to = rows[row] + x;
        for (int32_t k = 0; k < bytes; ++k, to += 8) {
            uint64_t d = 0;
            std::memcpy(&d, to, 8);
            d = expand::Combine<kOp, kTransparent>(d, expand::kMsbFirstMasks[glyph[k]], c);
            std::memcpy(to, &d, 8);
        }
    }
}

// One glyph cell at (x, y), cut to the bounds. A cell cut at the top starts
// at its own first visible row.
template <expand::Op kOp, bool kTransparent>
void DrawCell(const LibWindow& w, const FontRecord& f, const uint8_t* glyph, int64_t x, int64_t y,
              const CellContext& context) {
    const ClipRect& b = context.bounds;
    const int64_t x0 = std::max<int64_t>(x, b.xmin);
    const int64_t x1 = std::min<int64_t>(x + f.cellWidth - 1, b.xmax);
    const int64_t y0 = std::max<int64_t>(y, b.ymin);
    const int64_t y1 = std::min<int64_t>(y + f.height - 1, b.ymax);
    if (x0 > x1 || y0 > y1) {
        return;
    }
    const uint8_t* bits = glyph + (y0 - y) * f.rowBytes;
    for (int64_t row = y0; row <= y1; ++row, bits += f.rowBytes) {
        expand::ExpandRow<kOp, true, kTransparent>(
            PixelAt(w, static_cast<int32_t>(x0), static_cast<int32_t>(row)), bits, x0 - x,
            x1 - x + 1, context.colours);
    }
}

bool IsMovement(const LibWindow& w, uint8_t c) {
    return w.controlChars != 0 &&
           (c == kBackspace || c == kLineFeed || c == kFormFeed || c == kReturn);
}

// The string, character by character; the cell routine is fixed for the
// whole string by the template.
template <expand::Op kOp, bool kTransparent>
int32_t WalkText(LibWindow& w, int32_t x0, int32_t y0, const uint8_t* text) {
    const FontRecord& f = *w.font;
    const bool proportional = (w.proportional & f.proportional) != 0;
    const CellContext context = MakeContext(w, f);
    const int32_t cellWidth = f.cellWidth;  // locals: pixel stores may alias the record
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
                x -= proportional && p != text ? Advance(f, p[-1]) : cellWidth;
            } else {
                x = lineStart;
                if (c != kReturn) {
                    y += f.height;
                }
            }
            continue;
        }
        if (context.drawable) {
            if (const uint8_t* glyph = f.Glyph(c)) {
                if (x >= context.whole.xmin && x <= context.whole.xmax && y >= context.whole.ymin &&
                    y <= context.whole.ymax) {
                    DrawWholeCell<kOp, kTransparent>(w, f, glyph, static_cast<int32_t>(x),
                                                     static_cast<int32_t>(y), context.colours);
                } else {
                    DrawCell<kOp, kTransparent>(w, f, glyph, x, y, context);
                }
            }
        }
        x += proportional ? Advance(f, c) : cellWidth;
    }
    w.textX = Clamp32(x);
    w.textY = Clamp32(y);
    return w.textX;
}

using WalkFn = int32_t (*)(LibWindow&, int32_t, int32_t, const uint8_t*);

template <bool kTransparent>
WalkFn PickWalk(int32_t ppop) {
    if (ppop == PPOP_XOR) {
        return &WalkText<expand::Op::kXor, kTransparent>;
    }
    if (ppop == PPOP_AND) {
        return &WalkText<expand::Op::kAnd, kTransparent>;
    }
    return &WalkText<expand::Op::kReplace, kTransparent>;
}

int32_t TextOut(LibWindow& w, int32_t x, int32_t y, const uint8_t* text) {
    const WalkFn walk = w.transparent != 0 ? PickWalk<true>(w.ppop) : PickWalk<false>(w.ppop);
    return walk(w, x, y, text);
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
