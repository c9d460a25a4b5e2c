// Plain reference routines, written from the drawing rules without any of
// the library's shortcuts: the line stepping, the outcode clipping and the
// style walk.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kdx::drawlib::test {

// Every pixel of the line from (x1, y1) to (x2, y2), in stepping order.
inline std::vector<std::pair<int64_t, int64_t>> RefLine(int64_t x1, int64_t y1, int64_t x2,
                                                        int64_t y2) {
    std::vector<std::pair<int64_t, int64_t>> out;
    const int64_t dx = std::llabs(x2 - x1);
    const int64_t dy = std::llabs(y2 - y1);
    const int64_t sx = x2 < x1 ? -1 : 1;
    const int64_t sy = y2 < y1 ? -1 : 1;
    int64_t x = x1;
    int64_t y = y1;
    // Exact diagonals step both axes each time. A line whose ends coincide also lands here and
    // yields its one pixel.
    if (dx == dy) {
        for (int64_t i = 0; i <= dx; ++i) {
            out.push_back({x, y});
            x += sx;
            y += sy;
        }
        return out;
    }
    const bool xMajor = dx > dy;
    const int64_t major = xMajor ? dx : dy;
    const int64_t minor = xMajor ? dy : dx;
    // The sign of e decides the minor step, and a tie at 0 steps. From (0, 0) to (4, 2) e starts
    // at 0, giving (0,0), (1,1), (2,1), (3,2), (4,2). The reversed line passes through (3,1) and
    // (1,0) instead, so direction matters.
    int64_t e = 2 * minor - major;
    for (int64_t i = 0; i <= major; ++i) {
        out.push_back({x, y});
        if (e >= 0) {
            if (xMajor) {
                y += sy;
            } else {
                x += sx;
            }
            e -= 2 * major;
        }
        if (xMajor) {
            x += sx;
        } else {
            y += sy;
        }
        e += 2 * minor;
    }
    return out;
}

// All four bounds are inclusive.
struct RefClip {
    int32_t xmin, ymin, xmax, ymax;
};

inline int RefCode(const RefClip& c, int64_t x, int64_t y) {
    int code = 0;
    if (x > c.xmax) {
        code = 1;
    } else if (x < c.xmin) {
        code = 8;
    }
    if (y > c.ymax) {
        code |= 4;
    } else if (y < c.ymin) {
        code |= 2;
    }
    return code;
}

// The outcode walk; false when the line is rejected.
inline bool RefClipLine(const RefClip& c, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    int c1 = RefCode(c, x1, y1);
    int c2 = RefCode(c, x2, y2);
    // The slope comes from the original ends and stays fixed while the ends move.
    const int64_t dx = int64_t{x2} - x1;
    const int64_t dy = int64_t{y2} - y1;
    for (int moves = 0;; ++moves) {
        if ((c1 | c2) == 0) {
            return true;
        }
        // Acceptance is tested first, so a fifth move that brings the line inside still counts.
        if ((c1 & c2) != 0 || moves == 5) {
            return false;
        }
        const int code = c1 != 0 ? c1 : c2;
        int64_t nx = 0;
        int64_t ny = 0;
        if (code & 8 || code & 1) {
            nx = (code & 8) ? c.xmin : c.xmax;
            // dx cannot be 0 here: both ends would then share the side bit and have been rejected
            // above. The same holds for dy below.
            const int64_t q = (nx - x1) * dy / dx;
            // Only the low 16 bits of the offset survive, read as signed: 40000 becomes -25536.
            ny = y1 + static_cast<int16_t>(q & 0xFFFF);
        } else {
            ny = (code & 2) ? c.ymin : c.ymax;
            const int64_t q = (ny - y1) * dx / dy;
            nx = x1 + static_cast<int16_t>(q & 0xFFFF);
        }
        if (code == c1) {
            // The ends are changed in place, so a caller may find them moved even when the line is
            // rejected.
            x1 = static_cast<int32_t>(nx);
            y1 = static_cast<int32_t>(ny);
            c1 = RefCode(c, x1, y1);
        } else {
            x2 = static_cast<int32_t>(nx);
            y2 = static_cast<int32_t>(ny);
            c2 = RefCode(c, x2, y2);
        }
    }
}

}  // namespace kdx::drawlib::test
