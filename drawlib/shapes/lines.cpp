// Points, spans and solid and styled lines over a RasterView.
#include <algorithm>
#include <cstring>

#include "line_step.h"
#include "shapes.h"

namespace kdx::lib::shapes {

namespace {

// Outcodes are exclusive per axis: x beyond xmax wins over x below xmin.
constexpr int kRight = 1;
constexpr int kBelowTop = 2;  // y < ymin
constexpr int kBottom = 4;    // y > ymax
constexpr int kLeft = 8;
constexpr int kMaxClipMoves = 5;

// Zero means inside. A point right of and below the rectangle gets 1 | 4 = 5. If xmin > xmax, no x
// yields zero, so ClipLine accepts nothing.
int OutCode(const Rect& c, int64_t x, int64_t y) {
    int code = 0;
    if (x > c.xmax) {
        code = kRight;
    } else if (x < c.xmin) {
        code = kLeft;
    }
    if (y > c.ymax) {
        code |= kBottom;
    } else if (y < c.ymin) {
        code |= kBelowTop;
    }
    return code;
}

// q = num * a / b truncated toward zero, then cut to 16 bits and sign-extended.
int64_t ClipOffset(int64_t num, int64_t a, int64_t b) {
    // Multiplying first keeps the fraction: 5 * 3 / 10 gives 1, where 3 / 10 first would give 0.
    // The caller ensures b is nonzero.
    const Wide q = Wide{num} * a / b;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(q) & 0xFFFFu));
}

}  // namespace

// Moves outside ends onto clip edges until both codes are zero. On false, l may already be partly
// moved, so callers must drop it. With clip 0..9 on both axes, (-5,0)-(5,10) becomes (0,5)-(4,9).
bool ClipLine(const Rect& clip, LineEnds& l) {
    int c1 = OutCode(clip, l.x1, l.y1);
    int c2 = OutCode(clip, l.x2, l.y2);
    if ((c1 | c2) == 0) {
        return true;
    }
    // Both ends lie beyond the same edge, so no part of the line can be visible.
    if ((c1 & c2) != 0) {
        return false;
    }
    // Taken once, so each cut uses the slope of the unclipped line, even after an end has been
    // moved and rounded.
    const int64_t dx = l.x2 - l.x1;
    const int64_t dy = l.y2 - l.y1;
    for (int move = 0; move < kMaxClipMoves; ++move) {
        const int code = c1 != 0 ? c1 : c2;
        int64_t x = 0;
        int64_t y = 0;
        if ((code & (kLeft | kRight)) != 0) {
            if (dx == 0) {
                return false;
            }
            x = (code & kLeft) != 0 ? clip.xmin : clip.xmax;
            y = l.y1 + ClipOffset(x - l.x1, dy, dx);
        } else {
            if (dy == 0) {
                return false;
            }
            y = (code & kBelowTop) != 0 ? clip.ymin : clip.ymax;
            x = l.x1 + ClipOffset(y - l.y1, dx, dy);
        }
        // Codes sharing a bit were rejected earlier, so equality can only mean the first end was
        // chosen.
        if (code == c1) {
            l.x1 = x;
            l.y1 = y;
            c1 = OutCode(clip, x, y);
        } else {
            l.x2 = x;
            l.y2 = y;
            c2 = OutCode(clip, x, y);
        }
        if ((c1 | c2) == 0) {
            return true;
        }
        if ((c1 & c2) != 0) {
            return false;
        }
    }
    return false;
}

// Clamped to the bounds as a row span is.
void FillColumnSpan(const RasterView& v, int64_t x, int64_t first, int64_t last) {
    const Rect b = v.Bounds();
    if (x < b.xmin || x > b.xmax) {
        return;
    }
    first = std::max<int64_t>(first, b.ymin);
    last = std::min<int64_t>(last, b.ymax);
    // An empty or reversed span stops here, before the count is cast to an unsigned type.
    if (last >= first) {
        WriteSpan(v.At(x, first), static_cast<size_t>(last - first + 1), v.pitch, v.Fg(), v.Xor());
    }
}

// A length of zero or less puts last above y and draws nothing.
void DrawVline(const RasterView& v, int32_t x, int32_t y, int32_t length) {
    FillColumnSpan(v, x, y, int64_t{y} + length - 1);
}

void DrawLineAnyhow(const RasterView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2) {
        FillColumnSpan(v, x1, std::min(y1, y2), std::max(y1, y2));
        return;
    }
    if (y1 == y2) {
        FillRowSpan(v, y1, std::min(x1, x2), std::max(x1, x2));
        return;
    }
    LineEnds l{x1, y1, x2, y2};
    if (v.windowing && !ClipLine(v.clip, l)) {
        return;
    }
    // The extra 1 includes the end pixel, which polyline segments leave out.
    StepSolid(v, l, MakeStepping(l).major + 1);
}

void StyledLine(const RasterView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t style,
                int32_t restart) {
    // Done before clipping, so even a line that is wholly clipped away restarts the shared style.
    if (restart != 0) {
        *v.styleMask = 1;
    }
    LineEnds l{x1, y1, x2, y2};
    if (v.windowing && !ClipLine(v.clip, l)) {
        return;
    }
    StepStyled(v, l, MakeStepping(l).major + 1, style);
}

}  // namespace kdx::lib::shapes
