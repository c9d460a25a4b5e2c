// The depth-tested lines: one stepper, one clipper, and the members of each
// family, which differ only in what a visited cell and pixel get, whether rows
// at ymax and below are drawn, and how a clipped line starts.
#include <cstdlib>
#include <optional>

#include "writers.h"

namespace kzf {
namespace {

constexpr int64_t kOne = 65536;  // 1.0 in 16.16

struct Point {
    int64_t x;
    int64_t y;
};

// Cohen-Sutherland outcodes of a point on the clip rectangle.
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kAbove = 4;
constexpr int kBelow = 8;

int OutCode(const ClipRect& c, int64_t x, int64_t y) {
    int code = x < c.xmin ? kLeft : (x > c.xmax ? kRight : 0);
    code |= y < c.ymin ? kAbove : (y > c.ymax ? kBelow : 0);
    return code;
}

// Clips the segment from p to q (whole pixels) to the clip rectangle. Moved
// endpoints are found in 16.16 from the current first endpoint along the
// slope of the segment as given; on acceptance both become their whole parts,
// rounded down.
std::optional<std::pair<Point, Point>> ClipLine(const ClipRect& c, Point pi, Point qi) {
    Point p{pi.x * kOne, pi.y * kOne};
    Point q{qi.x * kOne, qi.y * kOne};
    const int64_t spanX = qi.x - pi.x;
    const int64_t spanY = qi.y - pi.y;
    // Every move puts one endpoint on a boundary; four moves per endpoint settle it.
    constexpr int kMaxMoves = 8;
    for (int move = 0; move <= kMaxMoves; ++move) {
        const int codeP = OutCode(c, p.x >> 16, p.y >> 16);
        const int codeQ = OutCode(c, q.x >> 16, q.y >> 16);
        if ((codeP | codeQ) == 0) {
            return std::pair{Point{p.x >> 16, p.y >> 16}, Point{q.x >> 16, q.y >> 16}};
        }
        if ((codeP & codeQ) != 0 || move == kMaxMoves) {
            return std::nullopt;
        }
        const int code = codeP != 0 ? codeP : codeQ;
        Point moved{};
        if ((code & (kLeft | kRight)) != 0) {
            if (spanX == 0) {
                return std::nullopt;
            }
            moved.x = int64_t{(code & kLeft) != 0 ? c.xmin : c.xmax} * kOne;
            moved.y = p.y + ((moved.x - p.x) / spanX) * spanY;
        } else {
            if (spanY == 0) {
                return std::nullopt;
            }
            moved.y = int64_t{(code & kAbove) != 0 ? c.ymin : c.ymax} * kOne;
            moved.x = p.x + ((moved.y - p.y) / spanY) * spanX;
        }
        (codeP != 0 ? p : q) = moved;
    }
    return std::nullopt;
}

// What a visited cell gets.
enum class CellWrite { kDepth, kMarkedDepth, kClearMark };
// What a visited pixel gets.
enum class PixelWrite { kNone, kWindowPoint, kPrivateByte, kPrivateScreenDoor };

struct LineMember {
    CellWrite cell;
    PixelWrite pixel;
    bool stopsAtYmax;           // window members never draw rows at ymax or below
    int clippedRowsExtra;       // y-major pixels after clipping: Q'.y - P'.y + this
    bool errorOnlyUnderZpClip;  // a clipped start's error term is 0 unless ZP_CLIP is set
};

constexpr LineMember kWindowDepth{CellWrite::kDepth, PixelWrite::kWindowPoint, true, 1, false};
constexpr LineMember kWindowMarked{CellWrite::kMarkedDepth, PixelWrite::kWindowPoint, true, 1,
                                   false};
constexpr LineMember kPrivateDepth{CellWrite::kDepth, PixelWrite::kPrivateByte, false, 0, true};
constexpr LineMember kPrivateScreenDoor{CellWrite::kDepth, PixelWrite::kPrivateScreenDoor, false, 0,
                                        true};
constexpr LineMember kPrivateMarked{CellWrite::kMarkedDepth, PixelWrite::kPrivateByte, false, 1,
                                    false};
constexpr LineMember kMarkClearing{CellWrite::kClearMark, PixelWrite::kNone, false, 1, false};

// The screen door of private lines reads byte (x AND 3) of the row word as
// stored, not rotated: the threshold table with its columns 1 and 3 exchanged.
uint32_t StoredDitherByte(const ZfState& s, int64_t x, int64_t y) {
    return (s.dither[static_cast<uint64_t>(y) & 3] >> (8 * (x & 3))) & 0xFF;
}

template <const LineMember& kMember>
void Visit(ZfState& s, int64_t x, int64_t y, uint32_t depth) {
    // Cells outside the clip rectangle lie outside the depth buffer; a
    // clipped line's stepping may stray one pixel past its clipped end.
    if (x < s.clip.xmin || x > s.clip.xmax || y < s.clip.ymin || y > s.clip.ymax) {
        return;
    }
    uint16_t* cell = DepthCell(s, static_cast<int32_t>(x), static_cast<int32_t>(y));
    if constexpr (kMember.cell == CellWrite::kClearMark) {
        *cell = static_cast<uint16_t>(*cell & ~kMarkBit);
        return;
    }
    if constexpr (kMember.pixel == PixelWrite::kPrivateScreenDoor) {
        if (StoredDitherByte(s, x, y) > s.screenDoorLimit) {
            return;
        }
    }
    const auto z = static_cast<uint16_t>(depth >> 16);
    if (*cell > z) {
        return;
    }
    *cell = kMember.cell == CellWrite::kMarkedDepth ? static_cast<uint16_t>(z | kMarkBit) : z;
    if constexpr (kMember.pixel == PixelWrite::kWindowPoint) {
        s.calls.drawPoint(s.params.window, static_cast<int32_t>(x), static_cast<int32_t>(y));
    } else if constexpr (kMember.pixel != PixelWrite::kNone) {
        if (uint8_t* pixel = PrivatePixel(s, x, y)) {
            *pixel = s.colour;
        }
    }
}

// The one stepper of every depth line. Lines are drawn one column to the left
// of their vertices, from the upper end down; the pixel at the lower end is
// not drawn.
template <const LineMember& kMember>
void StepLine(const ZfVertex& a, const ZfVertex& b) {
    ZfState& s = State();
    if (!HasDepth(s)) {
        return;
    }
    const ZfVertex& top = a.y <= b.y ? a : b;
    const ZfVertex& bottom = a.y <= b.y ? b : a;
    const Point p{int64_t{top.x} - 1, top.y};
    const Point q{int64_t{bottom.x} - 1, bottom.y};
    const int64_t ymax = s.clip.ymax;
    if (kMember.stopsAtYmax && p.y >= ymax && q.y >= ymax) {
        return;
    }
    const int64_t dx = std::abs(q.x - p.x);
    const int64_t dy = q.y - p.y;
    const bool yMajor = dx < dy;
    const int64_t major = yMajor ? dy : dx;
    const int64_t minor = yMajor ? dx : dy;
    if (major == 0) {
        return;
    }
    const int64_t sx = q.x >= p.x ? 1 : -1;
    const int64_t depthStep = (int64_t{bottom.z - top.z} * kOne) / major;
    int64_t depth = int64_t{top.z} * kOne;

    Point start = p;
    Point end = q;
    int64_t n = major;
    int64_t e = 0;
    const bool zpClip = (s.flags & kdx::zf::ZP_CLIP) != 0;
    if (zpClip || p.x < s.clip.xmin || q.x < s.clip.xmin) {
        const auto clipped = ClipLine(s.clip, p, q);
        if (!clipped) {
            return;
        }
        start = clipped->first;
        end = clipped->second;
        const int64_t skip = yMajor ? start.y - p.y : std::abs(start.x - p.x);
        n = yMajor ? end.y - start.y + kMember.clippedRowsExtra : std::abs(end.x - start.x);
        depth += skip * depthStep;
        if (!kMember.errorOnlyUnderZpClip || zpClip) {
            e = ((2 * major - 2 * minor) * skip) % (2 * major);
        }
    }

    int64_t x = start.x;
    int64_t y = start.y;
    if (yMajor) {
        if (kMember.stopsAtYmax && end.y >= ymax) {
            --n;
        }
        for (int64_t i = 0; i < n; ++i) {
            Visit<kMember>(s, x, y, static_cast<uint32_t>(depth));
            e -= 2 * minor;
            if (e < 0) {
                x += sx;
                e += 2 * major;
            }
            ++y;
            depth += depthStep;
        }
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        Visit<kMember>(s, x, y, static_cast<uint32_t>(depth));
        e -= 2 * minor;
        if (e < 0) {
            ++y;
            if (kMember.stopsAtYmax && y >= ymax) {
                return;
            }
            e += 2 * major;
        }
        x += sx;
        depth += depthStep;
    }
}

}  // namespace

void WindowDepthLine(const ZfVertex& a, const ZfVertex& b) {
    StepLine<kWindowDepth>(a, b);
}
void WindowMarkedLine(const ZfVertex& a, const ZfVertex& b) {
    StepLine<kWindowMarked>(a, b);
}
void PrivateDepthLine(const ZfVertex& a, const ZfVertex& b) {
    StepLine<kPrivateDepth>(a, b);
}
void PrivateScreenDoorLine(const ZfVertex& a, const ZfVertex& b) {
    StepLine<kPrivateScreenDoor>(a, b);
}
void PrivateMarkedLine(const ZfVertex& a, const ZfVertex& b) {
    StepLine<kPrivateMarked>(a, b);
}
void MarkClearingLine(const ZfVertex& a, const ZfVertex& b) {
    StepLine<kMarkClearing>(a, b);
}

}  // namespace kzf
