// The orientation test, the 16.16 scan converter with its bands, gradients and
// diagonal split, and the convex and fan fills that feed it.
#include "scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace kzf {
namespace {

using kdx::zf::FlatColour;
using kdx::zf::ZP_GOURAUD;

size_t Next(size_t i, size_t n) {
    return i + 1 == n ? 0 : i + 1;
}
size_t Previous(size_t i, size_t n) {
    return i == 0 ? n - 1 : i - 1;
}

bool SamePosition(const ZfVertex& a, const ZfVertex& b) {
    return a.x == b.x && a.y == b.y;
}

// ---- Orientation test ---------------------------------------------------------------------

// The least y, then the least x; of exact duplicates the later one.
size_t TopVertex(std::span<const ZfVertex> v) {
    size_t s = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i].y < v[s].y || (v[i].y == v[s].y && v[i].x <= v[s].x)) {
            s = i;
        }
    }
    return s;
}

// The first vertex with the greatest y.
size_t BottomVertex(std::span<const ZfVertex> v) {
    size_t b = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i].y > v[b].y) {
            b = i;
        }
    }
    return b;
}

// ---- Scan converter -----------------------------------------------------------------------

// One boundary of the band walk.
struct Edge {
    bool running = false;
    size_t end = 0;  // index of the vertex it ends at
    int64_t endY = 0;
    int64_t x = 0;
    int64_t z = 0;
    int64_t shade = 0;
    int64_t dx = 0;
    int64_t dz = 0;
    int64_t dshade = 0;
};

// Starts the edge at row y from vertex `from`: step past the vertices on the
// row (a non-monotone list may also turn upwards; those are stepped past too),
// then run to the first vertex below it. False when no vertex lies below.
bool StartEdge(Edge& edge, std::span<const ZfFixVertex> v, size_t from, int64_t y, bool forward) {
    const size_t n = v.size();
    size_t a = from;
    for (size_t steps = 0; steps < n; ++steps) {
        const size_t b = forward ? Next(a, n) : Previous(a, n);
        if (v[b].y > y) {
            const int64_t rows = (v[b].y - y) / kFixOne;
            edge.running = true;
            edge.end = b;
            edge.endY = v[b].y;
            edge.x = v[a].x;
            edge.z = v[a].z;
            edge.shade = v[a].shade;
            edge.dx = (v[b].x - v[a].x) / rows;
            edge.dz = (v[b].z - v[a].z) / rows;
            edge.dshade = (v[b].shade - v[a].shade) / rows;
            return true;
        }
        a = b;
    }
    return false;
}

struct EdgeEnd {
    int64_t x;
    int64_t z;
    int64_t shade;
};

// Where the edge is after `rows` rows: its own end vertex when it ends there.
EdgeEnd EndOfBand(const Edge& edge, std::span<const ZfFixVertex> v, int64_t yb, int64_t rows) {
    if (edge.endY == yb) {
        const ZfFixVertex& e = v[edge.end];
        return {e.x, e.z, e.shade};
    }
    return {edge.x + rows * edge.dx, edge.z + rows * edge.dz, edge.shade + rows * edge.dshade};
}

// The per-pixel gradient of a field that changes by d across a width w.
int64_t Gradient(int64_t w, int64_t d) {
    if (w < kFixOne) {
        return 0;
    }
    return static_cast<int64_t>(
        std::trunc(static_cast<double>(d) * 65536.0 / static_cast<double>(w)));
}

struct Walk {
    std::span<const ZfFixVertex> v;
    bool shaded;
    uint32_t flatColour;
    BandFiller fill;
};

void Emit(const Walk& walk, ZfTrapezoid band) {
    if (!walk.shaded) {
        band.shade = walk.flatColour;
        band.dshade = 0;
        band.dshadedx = 0;
    }
    walk.fill(band, walk.shaded);
}

// Cuts the rows between y and yb into bands and hands them on.
// Without a filler (the piece check) only answers whether the band is sound:
// its left end never lies a pixel or more right of its right end.
bool EmitBands(const Walk& walk, const Edge& left, const Edge& right, const EdgeEnd& leftEnd,
               const EdgeEnd& rightEnd, int64_t y, int64_t rows) {
    const int64_t wT = right.x - left.x;
    const int64_t wB = rightEnd.x - leftEnd.x;
    if (walk.fill == nullptr) {
        return wT > -kFixOne && wB > -kFixOne;
    }
    if (wT <= 0 && wB <= 0) {
        return true;  // a band of width 0 throughout draws nothing
    }
    ZfTrapezoid band;
    band.rows = static_cast<int32_t>(rows);
    band.top = static_cast<int32_t>(y >> 16);
    band.x = left.x;
    band.dx = left.dx;
    band.z = left.z;
    band.dz = left.dz;
    band.shade = left.shade;
    band.dshade = left.dshade;
    band.dwidth = right.dx - left.dx;
    const int64_t gTz = Gradient(wT, right.z - left.z);
    const int64_t gTs = Gradient(wT, right.shade - left.shade);
    const int64_t gBz = Gradient(wB, rightEnd.z - leftEnd.z);
    const int64_t gBs = Gradient(wB, rightEnd.shade - leftEnd.shade);
    if (wT <= 0) {
        band.width = 0;
        band.dzdx = gBz;
        band.dshadedx = gBs;
        Emit(walk, band);
        return true;
    }
    band.width = wT;
    band.dzdx = gTz;
    band.dshadedx = gTs;
    const bool sameGradients = gTz == gBz && (!walk.shaded || gTs == gBs);
    if (wB <= 0 || sameGradients) {
        Emit(walk, band);
        return true;
    }
    // Different gradients at top and bottom: split along the diagonal from the
    // left top end to the right bottom end, each half with its own gradients.
    const int64_t dxD = (rightEnd.x - left.x) / rows;
    const int64_t dzD = (rightEnd.z - left.z) / rows;
    const int64_t dsD = (rightEnd.shade - left.shade) / rows;
    ZfTrapezoid upper = band;
    upper.dx = dxD;
    upper.dz = dzD;
    upper.dshade = dsD;
    upper.dwidth = right.dx - dxD;
    Emit(walk, upper);
    ZfTrapezoid lower = band;
    lower.width = 0;
    lower.dwidth = dxD - left.dx;
    lower.dzdx = gBz;
    lower.dshadedx = gBs;
    Emit(walk, lower);
    return true;
}

// All vertices on one row: each edge goes through the band filler as a band
// of one row with constant depth and shade, so marking and the screen door
// hold as for any polygon. All on one point: one pixel at the nearest depth.
void ConvertOneRow(const Walk& walk) {
    const auto v = walk.v;
    ZfTrapezoid band;
    band.rows = 1;
    band.top = static_cast<int32_t>(v[0].y >> 16);
    const bool onePoint =
        std::all_of(v.begin(), v.end(), [&](const ZfFixVertex& u) { return u.x == v[0].x; });
    if (onePoint) {
        band.x = v[0].x;
        band.width = kFixOne;
        band.z = std::max_element(v.begin(), v.end(), [](const auto& l, const auto& r) {
                     return l.z < r.z;
                 })->z;
        band.shade = v[0].shade;
        Emit(walk, band);
        return;
    }
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        const ZfFixVertex& first = v[Previous(i, n)];
        const ZfFixVertex& second = v[i];
        band.x = std::min(first.x, second.x);
        band.width = std::abs(second.x - first.x);
        band.z = first.z;
        band.shade = first.shade;
        Emit(walk, band);
    }
}

}  // namespace

bool OrientationHolds(std::span<const ZfVertex> v) {
    const size_t n = v.size();
    if (n < 2) {
        return true;
    }
    const size_t s = TopVertex(v);
    if (std::all_of(v.begin(), v.end(), [&](const ZfVertex& u) { return u.x == v[s].x; })) {
        return true;
    }
    auto firstOther = [&](bool forward) {
        size_t i = s;
        for (size_t steps = 0; steps < n; ++steps) {
            i = forward ? Next(i, n) : Previous(i, n);
            if (!SamePosition(v[i], v[s])) {
                break;
            }
        }
        return i;
    };
    size_t q = firstOther(true);
    if (v[q].y == v[s].y) {
        return false;  // q lies to the right of s on its row
    }
    size_t r = firstOther(false);
    const size_t bottom = BottomVertex(v);
    bool computed = false;
    int64_t m = 0;
    int64_t l = 0;
    for (size_t round = 0; round < n + 2; ++round) {
        size_t q2 = q;
        size_t r2 = r;
        if (SamePosition(v[q], v[r])) {
            if (r == bottom) {
                break;
            }
            r2 = Next(r, n);
            if (q == bottom) {
                break;
            }
            q2 = Previous(q, n);
        }
        m = (int64_t{v[q2].x} - v[s].x) * (int64_t{v[r2].y} - v[s].y);
        l = (int64_t{v[r2].x} - v[s].x) * (int64_t{v[q2].y} - v[s].y);
        computed = true;
        if (l != m) {
            break;
        }
        // Collinear: move on along the boundary that is higher.
        if (v[q2].y < v[r2].y) {
            if (q2 == bottom) {
                break;
            }
            q = Next(q2, n);
            r = r2;
        } else {
            if (r2 == bottom) {
                break;
            }
            r = Previous(r2, n);
            q = q2;
        }
    }
    return !computed || m <= l;
}

bool ScanConvert(std::span<const ZfFixVertex> v, bool shaded, uint32_t flatColour,
                 BandFiller fill) {
    const size_t n = v.size();
    if (n < 2) {
        return true;
    }
    const Walk walk{v, shaded, flatColour, fill};
    size_t top = 0;
    int64_t bottomY = v[0].y;
    for (size_t i = 1; i < n; ++i) {
        if (v[i].y <= v[top].y) {
            top = i;
        }
        bottomY = std::max(bottomY, v[i].y);
    }
    int64_t y = v[top].y;
    if (y == bottomY) {
        if (fill != nullptr) {
            ConvertOneRow(walk);
        }
        return true;
    }
    Edge left;
    Edge right;
    size_t leftFrom = top;
    size_t rightFrom = top;
    // Every band ends at least one edge, and there are n edges.
    for (size_t band = 0; band < 2 * n + 2; ++band) {
        if (!left.running && !StartEdge(left, v, leftFrom, y, true)) {
            return false;
        }
        if (!right.running && !StartEdge(right, v, rightFrom, y, false)) {
            return false;
        }
        const int64_t yb = std::min(left.endY, right.endY);
        const int64_t rows = (yb - y) / kFixOne;
        const EdgeEnd leftEnd = EndOfBand(left, v, yb, rows);
        const EdgeEnd rightEnd = EndOfBand(right, v, yb, rows);
        if (!EmitBands(walk, left, right, leftEnd, rightEnd, y, rows)) {
            return false;
        }
        if (yb >= bottomY) {
            return true;
        }
        // An edge that ended starts again from its end vertex; the other runs on.
        auto advance = [&](Edge& edge, size_t& from, const EdgeEnd& end) {
            if (edge.endY == yb) {
                edge.running = false;
                from = edge.end;
                return;
            }
            edge.x = end.x;
            edge.z = end.z;
            edge.shade = end.shade;
        };
        advance(left, leftFrom, leftEnd);
        advance(right, rightFrom, rightEnd);
        y = yb;
    }
    return false;
}

void ConvexFill(std::span<const ZfVertex> vertices) {
    const ZfState& s = State();
    if (vertices.size() > kMaxListVertices) {
        FanFill(vertices);
        return;
    }
    std::array<ZfFixVertex, kMaxListVertices> list;
    const size_t n = vertices.size();
    const bool keepOrder = OrientationHolds(vertices);
    for (size_t i = 0; i < n; ++i) {
        const ZfVertex& u = vertices[keepOrder ? i : n - 1 - i];
        list[i] = {u.x * kFixOne, u.y * kFixOne, u.z * kFixOne, u.shade * kFixOne};
    }
    ScanConvert(std::span(list.data(), n), (s.flags & ZP_GOURAUD) != 0, FlatColour(s.flags),
                ChooseBandFiller(s.flags));
}

void FanFill(std::span<const ZfVertex> vertices) {
    if (vertices.size() <= 3) {
        ConvexFill(vertices);
        return;
    }
    for (size_t i = 1; i + 1 < vertices.size(); ++i) {
        const std::array<ZfVertex, 3> triangle{vertices[0], vertices[i], vertices[i + 1]};
        ConvexFill(triangle);
    }
}

}  // namespace kzf
