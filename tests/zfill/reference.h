// Plain references for the z-fill tests, written from the rules themselves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "kdx/kdx_zf.h"

namespace kdx::zf::reference {

// The threshold table of the ordered dither, row y AND 3, column x AND 3.
constexpr int kThresholds[4][4] = {
    {175, 15, 143, 47}, {111, 207, 79, 239}, {159, 63, 191, 31}, {95, 255, 127, 223}};

// Where the polygon's edges cross row y, in 16.16, sorted: each edge taken
// from its upper vertex with its 16.16 slope truncated towards zero; an edge
// covers its upper row and not its lower one, and level edges none.
inline std::vector<int64_t> RowCrossings(const std::vector<ZfVertex>& polygon, int y) {
    std::vector<int64_t> crossings;
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        ZfVertex upper = polygon[i];
        ZfVertex lower = polygon[(i + 1) % n];
        if (upper.y > lower.y) {
            std::swap(upper, lower);
        }
        if (upper.y == lower.y || y < upper.y || y >= lower.y) {
            continue;
        }
        const int64_t slope = (int64_t{lower.x - upper.x} * 65536) / (lower.y - upper.y);
        crossings.push_back(int64_t{upper.x} * 65536 + (y - upper.y) * slope);
    }
    std::sort(crossings.begin(), crossings.end());
    return crossings;
}

// Floor division of a 16.16 value.
inline int64_t Whole(int64_t v) {
    return v >= 0 ? v / 65536 : -((-v + 65535) / 65536);
}

// Whether a convex polygon covers pixel (x, y): on row y, between the left and
// right boundary, each boundary edge taken from its upper vertex with its 16.16
// slope truncated towards zero; from floor(left) up to, not including,
// floor(right); the bottom row is never covered.
inline bool ReferenceCovers(const std::vector<ZfVertex>& polygon, int x, int y) {
    const std::vector<int64_t> crossings = RowCrossings(polygon, y);
    if (crossings.size() < 2) {
        return false;
    }
    return x >= Whole(crossings.front()) && x < Whole(crossings.back());
}

// The even-odd rule over the same crossings, for polygons of any shape: the
// pixels from the floor of one crossing up to, not including, the floor of
// the next are inside.
inline bool EvenOddCovers(const std::vector<ZfVertex>& polygon, int x, int y) {
    const std::vector<int64_t> crossings = RowCrossings(polygon, y);
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
        if (x >= Whole(crossings[i]) && x < Whole(crossings[i + 1])) {
            return true;
        }
    }
    return false;
}

}  // namespace kdx::zf::reference
