// The cursor state of a bound instance, its pen, drawing and removal, and the
// exclusive-or line.
#include <algorithm>
#include <new>

#include "diagnostics.h"
#include "kdx/heap.h"
#include "zt_curs.h"

namespace kdx::server {
namespace {

// Draws the cursors on the window's device context and takes them away again by having the library
// show the frame buffer over them. The instance hooks create and destroy the CursorState; a caller
// fills in kind and geometry, then DrawCursor gets a pen and runs the shape routine, which records
// the touched rectangle in saved. RemoveCursor reads that rectangle, so it has to run before the
// kind or geometry changes. One pen is shared by the cursors and ZT_XorLine, and it is rebuilt
// when the colour or pen mode differs.
constexpr int kMonochromePlanes = 1;
constexpr int kMonochromeBits = 1;
constexpr int kPaletteDeviceBits = 8;
constexpr int kPenWidth = 1;
constexpr win32::COLORREF kBlack = win32::RGB(0, 0, 0);
constexpr win32::COLORREF kWhite = win32::RGB(255, 255, 255);

win32::HBITMAP MakeMask(const uint8_t* bits) {
    return win32::CreateBitmap(kArrowWidth, kArrowHeight, kMonochromePlanes, kMonochromeBits, bits);
}

// Takes the handle by reference and zeroes it, so a repeated call does nothing and later tests
// against 0 hold.
void DeleteIfSet(win32::HGDIOBJ& object) {
    if (object != 0) {
        win32::DeleteObject(object);
        object = 0;
    }
}

// A colour index outside the 256 palette entries is taken by its low byte,
// as the one-byte frame buffer would take it.
const win32::PALETTEENTRY& PaletteEntry(const ServerInstance& instance, int32_t colour) {
    // Index 256 reads entry 0 and -1 reads entry 255.
    return instance.logicalPalette.palPalEntry[static_cast<size_t>(colour) & 0xFFu];
}

// Red is the lowest byte, as in a COLORREF: red 1, green 2, blue 3 with flags 0 gives 0x00030201.
win32::COLORREF EntryAsColour(const win32::PALETTEENTRY& entry) {
    return static_cast<win32::COLORREF>(entry.peRed) |
           (static_cast<win32::COLORREF>(entry.peGreen) << 8) |
           (static_cast<win32::COLORREF>(entry.peBlue) << 16) |
           (static_cast<win32::COLORREF>(entry.peFlags) << 24);
}

// Builds and selects the pen for a colour and a pen mode.
bool MakePen(ServerInstance* instance, int32_t colour, int32_t penMode) {
    if (instance == nullptr || instance->windowDC == 0 || instance->cursorState == nullptr) {
        return false;
    }
    CursorState& state = *instance->cursorState;
    const win32::HDC dc = instance->windowDC;
    state.penMode = penMode;
    // GDI does not delete a pen properly while it is selected, so the context gets its former pen
    // back before the old one is deleted.
    if (state.previousPen != 0) {
        win32::SelectObject(dc, state.previousPen);
        state.previousPen = 0;
    }
    DeleteIfSet(state.pen);
    // Stored before the pen exists; if CreatePen then fails, pen stays 0 and PenFits still refuses
    // the state.
    state.colour = colour;
    const win32::PALETTEENTRY& entry = PaletteEntry(*instance, colour);
    win32::COLORREF c =
        win32::GetNearestColor(dc, win32::RGB(entry.peRed, entry.peGreen, entry.peBlue));
    // With a wanted 0x0000FF and entry 0 at 0xFFFFFF the pen becomes 0xFFFF00, and 0xFFFFFF ^
    // 0xFFFF00 is 0x0000FF again.
    if (penMode == kPenXorBackground) {
        // Over the background an exclusive-or with this pen shows the wanted colour.
        c ^= EntryAsColour(instance->logicalPalette.palPalEntry[0]);
    }
    state.pen = win32::CreatePen(win32::PS_SOLID, kPenWidth, c);
    if (state.pen == 0) {
        return false;
    }
    state.penColour = c;
    // The pen that was in the context is kept so that the next MakePen or DestroyCursorState can
    // put it back.
    state.previousPen = win32::SelectObject(dc, state.pen);
    // DrawArrow relies on this black: a monochrome blit paints 0 bits in the text colour and 1
    // bits in the background colour.
    win32::SetTextColor(dc, kBlack);
    win32::SetBkColor(dc, c);
    win32::SetROP2(dc, win32::R2_COPYPEN);
    return true;
}

// Both values must match, because an arrow's plain pen and an exclusive-or pen of the same index
// can have different colours.
bool PenFits(const CursorState& state, int32_t colour, int32_t penMode) {
    return state.pen != 0 && state.colour == colour && state.penMode == penMode;
}

// LineTo leaves out the end point: from (10, 5) to (13, 5) it sets x 10, 11 and 12.
void Line(win32::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    win32::MoveToEx(dc, x1, y1, nullptr);
    win32::LineTo(dc, x2, y2);
}

// The two mask blits of the arrow at (x, y).
void DrawArrow(win32::HDC dc, CursorState& state) {
    const int32_t x = state.x1;
    const int32_t y = state.y1;
    // An arrow at (100, 50) saves 100, 50, 122, 90.
    state.saved = SavedRect{x, y, x + kArrowWidth, y + kArrowHeight};
    const bool masksKept = state.andMask != 0 && state.xorMask != 0;
    win32::HBITMAP andMask = masksKept ? state.andMask : MakeMask(TheArrowMasks().andBits);
    win32::HBITMAP xorMask = masksKept ? state.xorMask : MakeMask(TheArrowMasks().xorBits);
    const win32::HDC memory = win32::CreateCompatibleDC(dc);
    if (memory != 0 && andMask != 0 && xorMask != 0) {
        win32::SetMapMode(memory, win32::GetMapMode(dc));
        const win32::HGDIOBJ original = win32::SelectObject(memory, andMask);
        // First pass: the 1 bits outside the arrow become white, and the AND keeps the window
        // there; the 0 bits become black and clear the interior and outline.
        win32::SetBkColor(dc, kWhite);
        win32::BitBlt(dc, x, y, kArrowWidth, kArrowHeight, memory, 0, 0, win32::SRCAND);
        win32::SelectObject(memory, xorMask);
        // Second pass: the interior's 1 bits put the pen colour onto the pixels just blackened,
        // while 0 bits change nothing, so the outline stays black.
        win32::SetBkColor(dc, state.penColour);
        win32::BitBlt(dc, x, y, kArrowWidth, kArrowHeight, memory, 0, 0, win32::SRCINVERT);
        // The mask has to leave the memory context before it can be deleted, or selected into
        // another context next time.
        win32::SelectObject(memory, original);
    }
    if (memory != 0) {
        win32::DeleteDC(memory);
    }
    // Only masks made for this drawing are deleted; the kept ones belong to the state.
    if (!masksKept) {
        DeleteIfSet(andMask);
        DeleteIfSet(xorMask);
    }
}

// Arms of width w and height h through (x, y), cut at the window's top-left.
void DrawCrosshair(win32::HDC dc, CursorState& state) {
    // Here x2 and y2 hold the width and height, not a second corner.
    const int32_t x = state.x1;
    const int32_t y = state.y1;
    int32_t left = x - state.x2 / 2;
    int32_t top = y - state.y2 / 2;
    // Taken before the cut, so the right arm keeps its length: x = 10 with width 30 gives left -5
    // and right 25, and then left becomes 0.
    const int32_t right = left + state.x2;
    const int32_t bottom = top + state.y2;
    left = std::max(left, 0);
    top = std::max(top, 0);
    state.saved = SavedRect{left, top, right, bottom};
    Line(dc, left, y, right, y);
    Line(dc, x, top, x, bottom);
}

// The rectangle of a line or a box, in order and cut at the window's top-left:
// a line that starts left of the window is still removed (left -1 would mean
// that no cursor is saved).
SavedRect OrderedRect(const CursorState& state) {
    // A line from (50, 40) to (-3, 10) gives 0, 10, 50, 40.
    return SavedRect{std::max(std::min(state.x1, state.x2), 0),
                     std::max(std::min(state.y1, state.y2), 0), std::max(state.x1, state.x2),
                     std::max(state.y1, state.y2)};
}

void DrawRubberLine(win32::HDC dc, CursorState& state) {
    Line(dc, state.x1, state.y1, state.x2, state.y2);
    state.saved = OrderedRect(state);
}

// The four sides follow on from each other and end where they began, so each corner left out by
// one LineTo is drawn by the next side.
void DrawBox(win32::HDC dc, CursorState& state) {
    win32::MoveToEx(dc, state.x1, state.y1, nullptr);
    win32::LineTo(dc, state.x2, state.y1);
    win32::LineTo(dc, state.x2, state.y2);
    win32::LineTo(dc, state.x1, state.y2);
    win32::LineTo(dc, state.x1, state.y1);
    state.saved = OrderedRect(state);
}

void DestroyHook(ServerInstance& instance) {
    DestroyCursorState(&instance);
}
void CreateHook(ServerInstance& instance) {
    CreateCursorState(&instance);
}

// The same teardown fills the second and third slots; once the state is gone DestroyCursorState
// returns at once, so running both does no harm.
const bool kHooksRegistered =
    (RegisterInstanceHooks(InstanceHooks{&CreateHook, &DestroyHook, &DestroyHook}), true);

}  // namespace

CursorState* CreateCursorState(ServerInstance* instance) {
    if (instance == nullptr || instance->windowDC == 0) {
        return nullptr;
    }
    if (instance->cursorState != nullptr) {
        DestroyCursorState(instance);  // never two states for one instance
    }
    auto* state = kdx::heap::New<CursorState>();
    if (state == nullptr) {
        return nullptr;
    }
    // If one of these bitmaps cannot be made its handle stays 0, and DrawArrow falls back to
    // making masks for each drawing.
    if (win32::GetDeviceCaps(instance->windowDC, win32::BITSPIXEL) == kPaletteDeviceBits) {
        state->andMask = MakeMask(TheArrowMasks().andBits);
        state->xorMask = MakeMask(TheArrowMasks().xorBits);
    }
    instance->cursorState = state;
    return state;
}

// Puts the former pen back before deleting the state's own pen, then clears the instance's field
// so that later calls see no state. Pixels already on the window are left alone.
void DestroyCursorState(ServerInstance* instance) {
    if (instance == nullptr || instance->cursorState == nullptr) {
        return;
    }
    CursorState* state = instance->cursorState;
    if (state->previousPen != 0 && instance->windowDC != 0) {
        win32::SelectObject(instance->windowDC, state->previousPen);
    }
    DeleteIfSet(state->andMask);
    DeleteIfSet(state->xorMask);
    DeleteIfSet(state->pen);
    delete state;
    instance->cursorState = nullptr;
}

// The cursor state must exist, as it is used without a test. A fitting pen is reused.
void DrawCursor(ServerInstance& instance, int32_t colour) {
    CursorState& state = *instance.cursorState;
    // The arrow takes the plain colour because its XOR pass lands on pixels already made black.
    const int32_t penMode = state.kind == CursorKind::kArrow ? kPenPlain : kPenXorBackground;
    if (!PenFits(state, colour, penMode) && !MakePen(&instance, colour, penMode)) {
        DebugReport("ZT_CURS / cursor_draw break, CreateNewPenn failed!");
        // With no kind set, the next RemoveCursor has nothing to do.
        state.kind = CursorKind::kNone;
        return;
    }
    const win32::HDC dc = instance.windowDC;
    switch (state.kind) {
        case CursorKind::kArrow:
            DrawArrow(dc, state);
            break;
        case CursorKind::kCrosshair:
            DrawCrosshair(dc, state);
            break;
        case CursorKind::kRubberLine:
            DrawRubberLine(dc, state);
            break;
        case CursorKind::kBox:
            DrawBox(dc, state);
            break;
        case CursorKind::kNone:
            break;
    }
}

void RemoveCursor(ServerInstance& instance) {
    CursorState* state = instance.cursorState;
    if (state == nullptr || state->kind == CursorKind::kNone) {
        return;
    }
    // The frame buffer never held the cursor, so showing this rectangle again erases it. Without
    // the library entry or window the copy is skipped, but the state is still reset.
    if (state->saved.left >= 0) {
        const auto show = LibEntry<lib::ShowDrawing>(LibIndex("LIB_ShowDrawing"));
        FlushRect rect{state->saved.left, state->saved.top, state->saved.right,
                       state->saved.bottom};
        if (show != nullptr && instance.libWindow != nullptr) {
            show(instance.libWindow, &rect);
        }
        state->saved.left = -1;
    }
    state->kind = CursorKind::kNone;
}

// Works on the server's current instance, not on one passed in, so that instance must be bound and
// have a cursor state.
void ZT_XorLine(int32_t colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    ServerInstance* instance = Server().currentInstance;
    if (instance == nullptr || instance->cursorState == nullptr) {
        DebugReport("ZT_CURS / ZT_XorLine break, cursor modul not initialized!");
        return;
    }
    if (!PenFits(*instance->cursorState, colour, kPenXorBackground) &&
        !MakePen(instance, colour, kPenXorBackground)) {
        DebugReport("ZT_CURS / ZT_XorLine break, CreateNewPenn failed!");
        return;
    }
    const win32::HDC dc = instance->windowDC;
    win32::SetROP2(dc, win32::R2_XORPEN);
    Line(dc, x1, y1, x2, y2);
    // Copy mode must be restored here: a later drawing whose pen fits skips MakePen, and nothing
    // else would set it back.
    win32::SetROP2(dc, win32::R2_COPYPEN);
}

}  // namespace kdx::server
