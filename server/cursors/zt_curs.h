// ZT_CURS: the rubber-band cursors (arrow, crosshair, rubber line, box) and
// the exclusive-or lines of drawing mode 10. All of them are drawn straight
// onto the window through its device context, never into the frame buffer; a
// cursor is removed by copying the frame-buffer rectangle under it back.
#pragma once

#include <cstdint>

#include "server_state.h"

namespace kdx::server {

// Kinds of the shown cursor.
enum class CursorKind : int32_t {
    kNone = 0,
    kArrow = 1,
    kCrosshair = 2,
    kRubberLine = 3,
    kBox = 4,
};

// Pen modes: the colour exclusive-or'ed with palette entry 0, or plain.
constexpr int32_t kPenPlain = 0;
constexpr int32_t kPenXorBackground = 1;

constexpr int kArrowWidth = 22;
constexpr int kArrowHeight = 40;

// A rectangle that holds the shown cursor; left = -1 when none.
struct SavedRect {
    int32_t left = -1;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct CursorState {
    CursorKind kind = CursorKind::kNone;
    int32_t colour = -1;  // palette index the current pen was made for
    win32::HPEN pen = 0;
    win32::HGDIOBJ previousPen = 0;
    int32_t penMode = kPenXorBackground;
    win32::COLORREF penColour = 0;  // the colour the pen draws with
    // Frame-buffer coordinates; for the arrow and the crosshair x, y, width, height.
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
    SavedRect saved{};
    win32::HBITMAP andMask = 0;  // made once on 8-bit screens, else per drawing
    win32::HBITMAP xorMask = 0;
};

// The state of a bound instance, or null (the instance, its device context or
// memory missing). The instance's field is set too.
CursorState* CreateCursorState(ServerInstance* instance);
void DestroyCursorState(ServerInstance* instance);

// Draws the state's cursor kind with its geometry in a colour; a pen that
// cannot be made leaves no cursor shown.
void DrawCursor(ServerInstance& instance, int32_t colour);
// Copies the frame buffer back over the shown cursor; no cursor is shown after.
void RemoveCursor(ServerInstance& instance);

// An exclusive-or line on the current instance's window, frame-buffer
// coordinates; a second identical line removes it.
void ZT_XorLine(int32_t colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The arrow's monochrome masks, 22 x 40, rows padded to 16 bits (1: set).
// The AND mask has 1 bits outside the arrow; the XOR mask 1 bits on the
// interior only; the outline has 0 in both.
constexpr int kArrowMaskRowBytes = 4;
constexpr int kArrowMaskBytes = kArrowMaskRowBytes * kArrowHeight;
struct ArrowMasks {
    uint8_t andBits[kArrowMaskBytes];
    uint8_t xorBits[kArrowMaskBytes];
};
const ArrowMasks& TheArrowMasks();

}  // namespace kdx::server
