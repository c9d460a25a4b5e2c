// Plain reference routines for the shape tests, written straight from the drawing
// rules, one pixel at a time, without the module's bounds, offsets or fast paths.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "canvas.h"

namespace kdx::lib::shapes::test::ref {

using Pt = std::pair<int64_t, int64_t>;

// Keeps the low 16 bits and reads them as a signed number, so values outside the 16-bit range
// wrap: 40000 becomes -25536 and 65536 becomes 0.
inline int64_t Cut16(int64_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

// Gives each side of the clip its own bit: 1 right, 8 left, 4 below ymax's row, 2 before ymin's
// row. An axis adds at most one bit, so two codes with a common bit mean that both points lie
// beyond the same side. With the clip {10, 10, 20, 15} the point (25, 5) gets 1 + 2 = 3.
inline int Code(const Rect& c, int64_t x, int64_t y) {
    int code = 0;
    if (x > c.xmax) {
        code = 1;
    } else if (x < c.xmin) {
        code = 8;
    }
    if (y > c.ymax) {
        code += 4;
    } else if (y < c.ymin) {
        code += 2;
    }
    return code;
}

struct Ends {
    int64_t x1, y1, x2, y2;
};

// Moves one end at a time onto a clip edge until both codes are 0, or until they share a bit and
// the line is dropped. With the clip {0, 0, 63, 47}, the line (-10, 5) to (10, 15) has its first
// end moved to x = 0 and y = 5 + 10 * 10 / 20 = 10.
inline std::optional<Ends> Clip(const Rect& c, Ends l) {
    int c1 = Code(c, l.x1, l.y1);
    int c2 = Code(c, l.x2, l.y2);
    if (c1 == 0 && c2 == 0) {
        return l;
    }
    if (c1 & c2) {
        return std::nullopt;
    }
    // The slope is taken from the ends as given and stays fixed, while l.x1 and l.y1 below may
    // already have moved. Recomputing it after a move would bring in that move's rounding. Neither
    // division can meet a zero: with dx = 0 both ends share the same left or right bit and are
    // rejected first, and the same holds for dy.
    const int64_t dx = l.x2 - l.x1;
    const int64_t dy = l.y2 - l.y1;
    // A line that is still undecided after five moves is treated as invisible.
    for (int moves = 1; moves <= 5; ++moves) {
        // The first end is brought in before the second. A corner code has two bits, and the x
        // edge is handled first, so such an end may need a second move along y.
        const int code = c1 ? c1 : c2;
        int64_t x, y;
        if (code & 8) {
            x = c.xmin;
            y = l.y1 + Cut16((x - l.x1) * dy / dx);
        } else if (code & 1) {
            x = c.xmax;
            y = l.y1 + Cut16((x - l.x1) * dy / dx);
        } else if (code & 2) {
            y = c.ymin;
            x = l.x1 + Cut16((y - l.y1) * dx / dy);
        } else {
            y = c.ymax;
            x = l.x1 + Cut16((y - l.y1) * dx / dy);
        }
        // One of the codes is nonzero here, so a match with c1 means the first end was chosen.
        // When c1 is 0, code holds the nonzero c2.
        if (code == c1) {
            l.x1 = x;
            l.y1 = y;
            c1 = Code(c, x, y);
        } else {
            l.x2 = x;
            l.y2 = y;
            c2 = Code(c, x, y);
        }
        if (c1 == 0 && c2 == 0) {
            return l;
        }
        if (c1 & c2) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The solid stepping; `withEnd` false leaves out the last pixel (polyline segments).
inline std::vector<Pt> SolidPoints(Ends l, bool withEnd = true) {
    // The points run from the first end to the second, one per step of the longer axis, which
    // gives max(dx, dy) + 1 of them.
    std::vector<Pt> out;
    const int64_t dx = std::llabs(l.x2 - l.x1);
    const int64_t dy = std::llabs(l.y2 - l.y1);
    const int64_t sx = l.x2 < l.x1 ? -1 : 1;
    const int64_t sy = l.y2 < l.y1 ? -1 : 1;
    int64_t x = l.x1;
    int64_t y = l.y1;
    // Equal distances include the single point, where dx and dy are 0 and the loop adds one entry.
    if (dx == dy) {
        for (int64_t i = 0; i <= dx; ++i) {
            out.emplace_back(x + sx * i, y + sy * i);
        }
    } else if (dx > dy) {
        // e decides when the short axis steps, and a tie (e == 0) steps at once. From (0, 0) to
        // (5, 2) e starts at -1 and the points are (0, 0), (1, 0), (2, 1), (3, 1), (4, 2), (5, 2).
        int64_t e = 2 * dy - dx;
        for (int64_t i = 0; i <= dx; ++i) {
            out.emplace_back(x, y);
            if (e >= 0) {
                y += sy;
                e -= 2 * dx;
            }
            x += sx;
            e += 2 * dy;
        }
    } else {
        int64_t e = 2 * dx - dy;
        for (int64_t i = 0; i <= dy; ++i) {
            out.emplace_back(x, y);
            if (e >= 0) {
                x += sx;
                e -= 2 * dy;
            }
            y += sy;
            e += 2 * dx;
        }
    }
    if (!withEnd) {
        // There is at least one point by now, so the removal is valid. A segment of zero length
        // ends up empty.
        out.pop_back();
    }
    return out;
}

inline std::vector<Pt> PatternPoints(Ends l) {
    // Lines are walked towards larger y, so swapping the ends of a sloping line does not change
    // its pixels. Horizontal lines keep their direction.
    if (l.y1 > l.y2) {
        l = Ends{l.x2, l.y2, l.x1, l.y1};
    }
    const int64_t dy = l.y2 - l.y1;
    const int64_t dx = std::llabs(l.x2 - l.x1);
    const int64_t sx = l.x1 > l.x2 ? -1 : 1;
    const bool yMajor = dy > dx;
    const int64_t major = yMajor ? dy : dx;
    const int64_t minor = yMajor ? dx : dy;
    int64_t x = l.x1;
    int64_t y = l.y1;
    // Starting at 0 makes the first step diagonal as soon as the minor distance is nonzero, unlike
    // SolidPoints. From (0, 0) to (4, 1) this walk goes to (1, 1) first, where the solid one goes
    // to (1, 0).
    int64_t e = 0;
    std::vector<Pt> out;
    for (int64_t i = 0; i <= major; ++i) {
        out.emplace_back(x, y);
        e -= 2 * minor;
        if (e < 0) {
            e += 2 * major;
            x += sx;
            y += 1;
        } else if (yMajor) {
            y += 1;
        } else {
            x += sx;
        }
    }
    return out;
}

// ---- Spans, lines, rectangles -------------------------------------------------------

inline void Hline(Image& img, const RasterView& v, int64_t x, int64_t y, int64_t length) {
    if (v.windowing) {
        const Rect& c = v.clip;
        if (y < c.ymin || y > c.ymax || x > c.xmax || x + length - 1 < c.xmin) {
            return;
        }
        int64_t start = x < c.xmin ? c.xmin : x;
        int64_t end = x + length - 1 > c.xmax ? c.xmax : x + length - 1;
        // Zero or negative lengths and inverted clips end here: x = 12 with length 0 gives an end
        // of 11, before the start.
        if (end < start) {
            return;
        }
        // The length is rebuilt from inclusive bounds. With clip columns 10 to 20, a run of 8 from
        // x = 5 covers 5 to 12 and is cut to 10 to 12, length 3.
        x = start;
        length = end - start + 1;
    }
    for (int64_t i = 0; i < length; ++i) {
        img.PlotFg(v, x + i, y);
    }
}

// The same clipping as Hline with the axes exchanged, so here the length is cut along y and the
// column is either kept or dropped whole.
inline void Vline(Image& img, const RasterView& v, int64_t x, int64_t y, int64_t length) {
    if (v.windowing) {
        const Rect& c = v.clip;
        if (y + length - 1 < c.ymin || y > c.ymax || x < c.xmin || x > c.xmax) {
            return;
        }
        int64_t start = y < c.ymin ? c.ymin : y;
        int64_t end = y + length - 1 > c.ymax ? c.ymax : y + length - 1;
        if (end < start) {
            return;
        }
        y = start;
        length = end - start + 1;
    }
    for (int64_t i = 0; i < length; ++i) {
        img.PlotFg(v, x, y + i);
    }
}

inline void Line(Image& img, const RasterView& v, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    // Straight lines become runs before any slope clipping, which keeps them exact. The + 1
    // includes both ends, and a single point becomes a column of length 1.
    if (x1 == x2) {
        Vline(img, v, x1, std::min(y1, y2), std::llabs(y2 - y1) + 1);
        return;
    }
    if (y1 == y2) {
        Hline(img, v, std::min(x1, x2), y1, std::llabs(x2 - x1) + 1);
        return;
    }
    Ends l{x1, y1, x2, y2};
    if (v.windowing) {
        auto c = Clip(v.clip, l);
        if (!c) {
            return;
        }
        // The stepping starts afresh from the clipped ends, so the visible part can differ by a
        // pixel here and there from the same stretch of the unclipped line.
        l = *c;
    }
    for (auto [x, y] : SolidPoints(l)) {
        img.PlotFg(v, x, y);
    }
}

// Styled pixels; the mask lives in `mask` (the view's own is not touched).
inline void StyledPoints(Image& img, const RasterView& v, const std::vector<Pt>& pts,
                         uint32_t style, uint32_t& mask) {
    for (auto [x, y] : pts) {
        // One style bit is used per point, starting at the lowest with mask 1. A clear bit draws
        // bcolor, or leaves the pixel alone when the view is transparent.
        if (style & mask) {
            img.Plot(v, x, y, static_cast<uint8_t>(v.fcolor), v.ppop == kPpopXor);
        } else if (!v.transparent) {
            img.Plot(v, x, y, static_cast<uint8_t>(v.bcolor), v.ppop == kPpopXor);
        }
        // The mask moves on for skipped pixels as well, so gaps keep their length. After the top
        // bit the shift gives 0 and the pattern starts again at bit 0.
        mask <<= 1;
        if (mask == 0) {
            mask = 1;
        }
    }
}

inline void StyledLine(Image& img, const RasterView& v, Ends l, uint32_t style, bool restart,
                       uint32_t& mask) {
    // The restart comes before the clip test, so a line that is dropped entirely still leaves the
    // mask at 1 for the next one.
    if (restart) {
        mask = 1;
    }
    if (v.windowing) {
        auto c = Clip(v.clip, l);
        if (!c) {
            return;
        }
        l = *c;
    }
    // The points are already clipped, so the style starts at the first visible pixel and hidden
    // parts use up no bits. Vertical and horizontal lines go the same way, without the runs that
    // Line uses.
    StyledPoints(img, v, SolidPoints(l), style, mask);
}

// Each side leaves one of its corners to a neighbour. A 4 x 3 rectangle at (0, 0) takes x 0 to 2
// on top, y 0 to 1 at the right, x 1 to 3 at the bottom and y 1 to 2 at the left: 10 pixels, each
// written once.
inline void DrawRect(Image& img, const RasterView& v, int64_t w, int64_t h, int64_t x, int64_t y) {
    Hline(img, v, x, y, w - 1);
    Vline(img, v, x + w - 1, y, h - 1);
    Hline(img, v, x + 1, y + h - 1, w - 1);
    Vline(img, v, x, y + 1, h - 1);
}

inline void FillRect(Image& img, const RasterView& v, int64_t w, int64_t h, int64_t x, int64_t y) {
    if (v.windowing) {
        const Rect& c = v.clip;
        // x + w and y + h are one past the last pixel, so a rectangle that just touches the clip
        // passes this test. It is then cut to a width or height of 0 and the loops draw nothing.
        if (y + h < c.ymin || y > c.ymax || x > c.xmax || x + w < c.xmin) {
            return;
        }
        // The left cut has to come before the right one, which measures from the new x. For a clip
        // from 20 to 19 and a width of 60 at x = 0, w becomes 40 and then 19 - 20 + 1 = 0.
        if (x < c.xmin) {
            w -= c.xmin - x;
            x = c.xmin;
        }
        if (x + w > c.xmax) {
            w = c.xmax - x + 1;
        }
        if (y < c.ymin) {
            h -= c.ymin - y;
            y = c.ymin;
        }
        if (y + h > c.ymax) {
            h = c.ymax - y + 1;
        }
    }
    for (int64_t j = 0; j < h; ++j) {
        for (int64_t i = 0; i < w; ++i) {
            img.PlotFg(v, x + i, y + j);
        }
    }
}

// ---- Patterns -------------------------------------------------------------------------

// Cell (c, r) is bit 7 - c mod 8 of byte 2r + c / 8, stored at c * 16 + r.
inline void Unpack(const uint8_t* bits, int16_t* cells) {
    for (int c = 0; c < 16; ++c) {
        for (int r = 0; r < 16; ++r) {
            cells[c * 16 + r] = static_cast<int16_t>((bits[2 * r + c / 8] >> (7 - c % 8)) & 1);
        }
    }
}

inline void PatternPixel(Image& img, const RasterView& v, int64_t x, int64_t y) {
    // The pattern is anchored to the buffer's origin, so neighbouring shapes join without a seam.
    // The added 16 is needed because % keeps the sign: x = -3 gives -3, then 13.
    const int64_t cx = ((x % 16) + 16) % 16;
    const int64_t cy = ((y % 16) + 16) % 16;
    // Any cell value other than 1 counts as background, which is drawn even if the view is
    // transparent.
    const bool fg = v.pattern[cx * 16 + cy] == 1;
    img.Plot(v, x, y, static_cast<uint8_t>(fg ? v.fcolor : v.bcolor), v.ppop == kPpopXor);
}

inline void PatnHline(Image& img, const RasterView& v, int64_t x, int64_t y, int64_t length) {
    int64_t start = x;
    // The end is exclusive here, unlike in Hline, which is why the clip below compares with xmax +
    // 1.
    int64_t end = x + length;
    if (v.windowing) {
        if (y < v.clip.ymin || y > v.clip.ymax) {
            return;
        }
        // Only the windowed path accepts a negative length: x = 20 with length -5 covers 15 to 19.
        // Without windowing such a length draws nothing.
        if (end < start) {
            std::swap(start, end);
        }
        if (start < v.clip.xmin) {
            start = v.clip.xmin;
        }
        if (end > v.clip.xmax + 1) {
            end = v.clip.xmax + 1;
        }
    }
    for (int64_t px = start; px < end; ++px) {
        PatternPixel(img, v, px, y);
    }
}

inline void PatnLine(Image& img, const RasterView& v, Ends l) {
    if (v.windowing) {
        auto c = Clip(v.clip, l);
        if (!c) {
            return;
        }
        l = *c;
    }
    for (auto [x, y] : PatternPoints(l)) {
        PatternPixel(img, v, x, y);
    }
}

// ---- Polylines ------------------------------------------------------------------------

// The segment pairs (current, next) that the walk visits, and the last point reached.
inline std::vector<std::pair<Pt, Pt>> Walk(int n, const int32_t* p, Pt& last) {
    std::vector<std::pair<Pt, Pt>> segments;
    int cur = 0;
    int r = n - 1;
    while (true) {
        int next = cur + 1;
        // Repeated points are passed over while r is above 0. Repeats at the very end can leave a
        // last segment of zero length, for example B to B in A, B, B.
        while (p[2 * next] == p[2 * cur] && p[2 * next + 1] == p[2 * cur + 1] && r > 0) {
            ++next;
            --r;
        }
        segments.push_back({{p[2 * cur], p[2 * cur + 1]}, {p[2 * next], p[2 * next + 1]}});
        cur = next;
        if (r > 0) {
            --r;
        } else {
            break;
        }
    }
    last = {p[2 * cur], p[2 * cur + 1]};
    return segments;
}

inline void Polyline(Image& img, const RasterView& v, int n, const int32_t* p) {
    if (n == 1) {
        Line(img, v, p[0], p[1], p[2], p[3]);
        return;
    }
    // For n below 1 this first point is the only one that can be plotted.
    Pt end{p[0], p[1]};
    if (n >= 2) {
        for (auto [a, b] : Walk(n, p, end)) {
            auto [x1, y1] = a;
            auto [x2, y2] = b;
            if (x1 == x2) {
                // A segment leaves out its second end, which the next one draws as its first, so a
                // joint is not written twice. A run towards smaller y therefore starts at y2 + 1:
                // from 9 to 5 it covers 6 to 9.
                if (y1 < y2) {
                    Vline(img, v, x1, y1, y2 - y1);
                } else if (y1 > y2) {
                    Vline(img, v, x1, y2 + 1, y1 - y2);
                }
            } else if (y1 == y2) {
                if (x1 < x2) {
                    Hline(img, v, x1, y1, x2 - x1);
                } else {
                    Hline(img, v, x2 + 1, y1, x1 - x2);
                }
            } else {
                Ends l{x1, y1, x2, y2};
                if (v.windowing) {
                    auto c = Clip(v.clip, l);
                    if (!c) {
                        continue;
                    }
                    l = *c;
                }
                // The point left out is the last one after clipping, so a segment cut by the clip
                // also loses its pixel on the edge.
                for (auto [x, y] : SolidPoints(l, false)) {
                    img.PlotFg(v, x, y);
                }
            }
        }
    }
    // The final point belongs to no segment and is added only when ppop is 0. In other modes it
    // stays out, so that a closed outline does not write its starting point again.
    if (v.ppop == 0) {
        img.Plot(v, end.first, end.second, static_cast<uint8_t>(v.fcolor), false);
    }
}

inline void StyledPolyline(Image& img, const RasterView& v, int n, const int32_t* p, uint32_t style,
                           bool restart, uint32_t& mask) {
    if (n == 1) {
        StyledLine(img, v, Ends{p[0], p[1], p[2], p[3]}, style, restart, mask);
        return;
    }
    // The mask is reset before the check on n, so a call with no segments still restarts the
    // style.
    if (restart) {
        mask = 1;
    }
    if (n < 2) {
        return;
    }
    Pt end;
    for (auto [a, b] : Walk(n, p, end)) {
        Ends l{a.first, a.second, b.first, b.second};
        if (v.windowing) {
            auto c = Clip(v.clip, l);
            if (!c) {
                continue;
            }
            l = *c;
        }
        // The mask runs on from one segment to the next, so dashes continue around joints.
        // Segments outside the clip use up no bits, and the last point of the polyline is not
        // drawn.
        StyledPoints(img, v, SolidPoints(l, false), style, mask);
    }
}

// ---- Ellipses -------------------------------------------------------------------------

struct QuadPoint {
    int64_t cx, cy, x, y;
};

// The quadrant walk, choosing each step by the ellipse function itself.
inline std::vector<QuadPoint> EllipseWalk(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    x1 = Cut16(x1);
    y1 = Cut16(y1);
    x2 = Cut16(x2);
    y2 = Cut16(y2);
    const int64_t cx = (x1 + x2) >> 1;
    const int64_t cy = (y1 + y2) >> 1;
    // The shift rounds down before the sign is dropped, so with y1 < y2 an odd height rounds up: 0
    // and 5 give -5 >> 1 = -3, a radius of 3. The width subtracts the other way round and 0 and 5
    // give 2.
    int64_t ry = (y1 - y2) >> 1;
    if (ry <= 0) {
        ry = -ry;
    }
    int64_t rx = (x2 - x1) >> 1;
    if (rx <= 0) {
        rx = -rx;
    }
    // Zero on the ellipse, negative inside and positive outside, so the smallest absolute value
    // marks the closest candidate. With 16-bit coordinates the terms reach about 2 to the power 60
    // and need 64-bit arithmetic.
    auto F = [&](int64_t x, int64_t y) {
        return x * x * ry * ry + y * y * rx * rx - rx * rx * ry * ry;
    };
    std::vector<QuadPoint> out;
    const bool tall = ry > rx;
    int64_t x = tall ? 0 : rx;
    int64_t y = tall ? ry : 0;
    while (true) {
        out.push_back({cx, cy, x, y});
        // A moves along the short axis outward, B along the long axis inward.
        const int64_t ax = tall ? x + 1 : x, ay = tall ? y : y + 1;
        const int64_t bx = tall ? x : x - 1, by = tall ? y - 1 : y;
        const int64_t abx = tall ? x + 1 : x - 1, aby = tall ? y - 1 : y + 1;
        const int64_t a = std::llabs(F(ax, ay)), b = std::llabs(F(bx, by)),
                      ab = std::llabs(F(abx, aby));
        // The diagonal step wins when it equals the better of the other two, and B is preferred
        // when A and B are equal.
        if (a < b) {
            if (a < ab) {
                x = ax, y = ay;
            } else {
                x = abx, y = aby;
            }
        } else if (b < ab) {
            x = bx, y = by;
        } else {
            x = abx, y = aby;
        }
        // The walk includes the point at 0 on the long axis and stops once it has passed it. With
        // both radii 0 it gives one point.
        if (tall ? y < 0 : x < 0) {
            break;
        }
    }
    return out;
}

inline void Oval(Image& img, const RasterView& v, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    for (auto q : EllipseWalk(x1, y1, x2, y2)) {
        // Mirrors a quadrant point into all four quadrants. Points with x or y equal to 0 coincide
        // with their mirror image and are written more than once, which matters under XOR.
        img.PlotFg(v, q.cx + q.x, q.cy + q.y);
        img.PlotFg(v, q.cx - q.x, q.cy + q.y);
        img.PlotFg(v, q.cx + q.x, q.cy - q.y);
        img.PlotFg(v, q.cx - q.x, q.cy - q.y);
    }
}

inline void FillOval(Image& img, const RasterView& v, int64_t x1, int64_t y1, int64_t x2,
                     int64_t y2) {
    for (auto q : EllipseWalk(x1, y1, x2, y2)) {
        // The run covers cx - x to cx + x - 1, so the rightmost column is left out and x = 0 draws
        // nothing. Several steps of a wide ellipse can share a row, which is then drawn again.
        Hline(img, v, q.cx - q.x, q.cy + q.y, 2 * q.x);
        Hline(img, v, q.cx - q.x, q.cy - q.y, 2 * q.x);
    }
}

inline void FrameOval(Image& img, const RasterView& v, int64_t w, int64_t h, int64_t x, int64_t y,
                      int64_t bw, int64_t bh) {
    if (bw <= 0) {
        return;
    }
    while (bw > 0 && bh > 0) {
        // Each pass draws two ovals whose widths differ by one. For w = 20, x = 0 and bw = 3 the
        // first spans 2 to 19 and the second 1 to 19; for bw = 2 they span 1 to 19 and 1 to 20.
        // The thickness then shrinks on both axes, and the smaller of bw and bh sets the number of
        // passes.
        const int64_t x1 = x + ((bw + 1) >> 1), y1 = y + ((bh + 1) >> 1);
        const int64_t x2 = x1 + w - bw, y2 = y1 + h - bh;
        Oval(img, v, x1, y1, x2, y2);
        const int64_t x1b = x + (bw >> 1);
        Oval(img, v, x1b, y1, x1b + w - bw + 1, y2);
        --bw;
        --bh;
    }
}

// ---- Circles --------------------------------------------------------------------------

inline std::vector<Pt> OctantList(int64_t r) {
    std::vector<Pt> list{{r, 0}};
    int64_t x = r, y = 0, d = 2 - 2 * r;
    while (x > y) {
        bool diag;
        if (d < 0) {
            diag = 2 * (d + x) - 1 > 0;
            if (!diag) {
                y = y + 1;
                d = d + 2 * y + 1;
            }
        } else {
            diag = 2 * (d - y) - 1 <= 0;
            if (!diag) {
                x = x - 1;
                d = d + 1 - 2 * x;
            }
        }
        if (diag) {
            y = y + 1;
            x = x - 1;
            d = d + 2 * (y - x) + 2;
        }
        list.emplace_back(x, y);
    }
    // The last point is stored twice on purpose: CircleVisits relies on it when it drops the final
    // index of the returning walks.
    list.emplace_back(x, y);
    return list;
}

// Every visited pixel of a circle, in order.
inline std::vector<Pt> CircleVisits(int64_t r, int64_t cx, int64_t cy, bool styled) {
    const std::vector<Pt> list = OctantList(r);
    const size_t n = list.size() - 1;
    std::vector<Pt> out;
    for (int walk = 1; walk <= 8; ++walk) {
        std::vector<size_t> order;
        // Odd walks go from the axis to the diagonal and even ones come back. For r = 3 an odd
        // walk visits (2, 2) twice and an even one once, so each diagonal pixel gets three visits
        // and survives XOR. For r = 0 the centre gets nine.
        if (walk % 2 == 1) {
            size_t from = (walk > 1 && list[0].first == list[0].second) ? 1 : 0;
            for (size_t i = from; i <= n; ++i) {
                order.push_back(i);
            }
        } else {
            size_t from = list[n].first == list[n].second ? n - 1 : n;
            for (size_t i = from + 1; i-- > 0;) {
                order.push_back(i);
            }
        }
        for (size_t i : order) {
            const int64_t X = list[i].first, Y = list[i].second;
            Pt p;
            // Both tables form a closed loop but start at different places and turn in opposite
            // directions. The solid one starts at (cx + r, cy), the styled one at (cx, cy + r).
            // The styled order decides which style bit a pixel gets.
            if (!styled) {
                switch (walk) {
                    case 1:
                        p = {cx + X, cy + Y};
                        break;
                    case 2:
                        p = {cx + Y, cy + X};
                        break;
                    case 3:
                        p = {cx - Y, cy + X};
                        break;
                    case 4:
                        p = {cx - X, cy + Y};
                        break;
                    case 5:
                        p = {cx - X, cy - Y};
                        break;
                    case 6:
                        p = {cx - Y, cy - X};
                        break;
                    case 7:
                        p = {cx + Y, cy - X};
                        break;
                    default:
                        p = {cx + X, cy - Y};
                        break;
                }
            } else {
                switch (walk) {
                    case 1:
                        p = {cx + Y, cy + X};
                        break;
                    case 2:
                        p = {cx + X, cy + Y};
                        break;
                    case 3:
                        p = {cx + X, cy - Y};
                        break;
                    case 4:
                        p = {cx + Y, cy - X};
                        break;
                    case 5:
                        p = {cx - Y, cy - X};
                        break;
                    case 6:
                        p = {cx - X, cy - Y};
                        break;
                    case 7:
                        p = {cx - X, cy + Y};
                        break;
                    default:
                        p = {cx - Y, cy + X};
                        break;
                }
            }
            out.push_back(p);
        }
    }
    return out;
}

inline void Circle(Image& img, const RasterView& v, int64_t r, int64_t cx, int64_t cy,
                   uint32_t style) {
    if (r < 0) {
        return;
    }
    // The codes of two opposite corners of the bounding box show whether the circle lies wholly
    // beyond one side, or, when both are 0, wholly inside the clip.
    const int c1 = Code(v.clip, cx - r, cy - r);
    const int c2 = Code(v.clip, cx + r, cy + r);
    if (v.windowing && (c1 & c2)) {
        return;
    }
    const bool solid = style == 0xFFFFFFFFu && v.ppop == 0 && (!v.windowing || (c1 | c2) == 0);
    uint32_t bit = 1;
    for (auto [x, y] : CircleVisits(r, cx, cy, !solid)) {
        if (solid) {
            img.Plot(v, x, y, static_cast<uint8_t>(v.fcolor), false);
            continue;
        }
        if (style & bit) {
            img.Plot(v, x, y, static_cast<uint8_t>(v.fcolor), v.ppop == kPpopXor);
        } else if (!v.transparent) {
            img.Plot(v, x, y, static_cast<uint8_t>(v.bcolor), v.ppop == kPpopXor);
        }
        // The bit advances on every visit, including repeats and pixels outside the clip, unlike
        // StyledLine, which clips first. It starts at 1 for each circle and is not carried over.
        bit = bit << 1 ? bit << 1 : 1;
    }
}

}  // namespace kdx::lib::shapes::test::ref
