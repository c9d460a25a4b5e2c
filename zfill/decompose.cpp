// The general fill: a polygon without ZP_CONVEX is cut by horizontal cuts into
// y-monotone pieces, every piece is checked, and only when all pass are they
// drawn; otherwise the polygon is drawn as the fan.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "decompose.h"
#include "kdx/heap.h"
#include "scan.h"

namespace kzf {
namespace {

using kdx::zf::FlatColour;
using kdx::zf::ZP_GOURAUD;

constexpr int kTableSize = 288;
constexpr int kLastGrowable = 286;  // the record after this one is never opened up
constexpr int kNone = -1;

struct ChainVertex {
    int64_t x = 0;
    int64_t y = 0;
    int64_t z = 0;
    int64_t shade = 0;
    int16_t next = 0;
    int16_t previous = 0;
    bool live = false;
};

// A point of a cut, not (yet) a record.
struct Point {
    int64_t x;
    int64_t y;
    int64_t z;
    int64_t shade;
};

using Piece = std::vector<ZfFixVertex>;

class Decomposition {
  public:
    // False when the polygon cannot be cut within the table and step limits,
    // or a piece fails its check; the pieces are then not to be drawn.
    bool Run(std::span<const ZfVertex> polygon);
    const std::vector<Piece>& Pieces() const { return pieces_; }

  private:
    ChainVertex& At(int i) { return table_[static_cast<size_t>(i)]; }
    int Next(int i) { return At(i).next; }
    int Previous(int i) { return At(i).previous; }
    void Link(int from, int to) {
        At(from).next = static_cast<int16_t>(to);
        At(to).previous = static_cast<int16_t>(from);
    }
    int Allocate(const Point& p);
    bool CutOnce();
    bool EmitRing(int first);
    bool Emit(const std::vector<Point>& list);
    Point PointOf(int i) { return {At(i).x, At(i).y, At(i).z, At(i).shade}; }

    std::array<ChainVertex, kTableSize> table_{};
    int last_ = 0;
    int pieceCount_ = 0;
    int steps_ = 0;
    std::vector<Piece> pieces_;
};

// The point of the edge from the upper point u to the lower point w on row y,
// computed from w with per-row slopes truncated in double precision.
Point OnRow(const Point& u, const Point& w, int64_t y) {
    const int64_t dy = w.y - u.y;
    if (dy <= 0) {
        return {w.x, y, w.z, w.shade};
    }
    const int64_t rows = (w.y - y) / kFixOne;
    auto at = [&](int64_t uk, int64_t wk) {
        const auto slope = static_cast<int64_t>(
            std::trunc(static_cast<double>(uk - wk) * 65536.0 / static_cast<double>(dy)));
        return wk + slope * rows;
    };
    return {at(u.x, w.x), y, at(u.z, w.z), at(u.shade, w.shade)};
}

// The product of two 16.16 differences, exactly. The keep-out rules of the
// intrusion test compare where two edges reach a row; they are compared as
// cross products, not with slopes truncated per row, so an edge that ends
// exactly on the boundary's lower vertex is never taken for one beside it.
__extension__ using Wide = __int128;
Wide Product(int64_t a, int64_t b) {
    return static_cast<Wide>(a) * b;
}

int Decomposition::Allocate(const Point& p) {
    for (int i = 0; i <= last_ + 1 && i < kTableSize; ++i) {
        ChainVertex& r = At(i);
        if (r.live) {
            continue;
        }
        r = ChainVertex{p.x, p.y, p.z, p.shade, 0, 0, true};
        if (i == last_ + 1 && i < kLastGrowable) {
            At(i + 1).live = false;
            last_ = i;
        } else if (i == last_ + 1) {
            last_ = i;
        }
        return i;
    }
    return kNone;
}

bool Decomposition::Emit(const std::vector<Point>& list) {
    Piece piece;
    piece.reserve(list.size());
    for (const Point& p : list) {
        piece.push_back({p.x, p.y, p.z, p.shade});
    }
    if (piece.size() > kMaxListVertices || !ScanConvert(piece, false, 0, nullptr)) {
        return false;
    }
    pieces_.push_back(std::move(piece));
    return true;
}

// A monotone ring: F, next(F), ..., previous(F), F; its records die.
bool Decomposition::EmitRing(int first) {
    std::vector<Point> list;
    int i = first;
    do {
        list.push_back(PointOf(i));
        At(i).live = false;
        i = Next(i);
        if (++steps_ > 8 * kTableSize || static_cast<int>(list.size()) > kTableSize) {
            return false;
        }
    } while (i != first);
    list.push_back(PointOf(first));
    return Emit(list);
}

bool Decomposition::Run(std::span<const ZfVertex> polygon) {
    const int n = static_cast<int>(polygon.size());
    if (n == 0 || n > static_cast<int>(kMaxListVertices)) {
        return false;
    }
    const bool keepOrder = OrientationHolds(polygon);
    for (int i = 0; i < n; ++i) {
        const ZfVertex& v = polygon[static_cast<size_t>(keepOrder ? i : n - 1 - i)];
        At(i) = ChainVertex{v.x * kFixOne,
                            v.y * kFixOne,
                            v.z * kFixOne,
                            v.shade * kFixOne,
                            static_cast<int16_t>(i + 1),
                            static_cast<int16_t>(i - 1),
                            true};
    }
    At(0).previous = static_cast<int16_t>(n - 1);
    At(n - 1).next = 0;
    if (n < kTableSize) {
        At(n).live = false;
    }
    last_ = n - 1;
    pieceCount_ = 1;
    while (pieceCount_ != 0) {
        if (++steps_ > 8 * kTableSize) {
            return false;
        }
        int d = kNone;
        for (int i = 0; i <= last_; ++i) {
            if (At(i).live) {
                d = i;
                break;
            }
        }
        if (d == kNone) {
            break;
        }
        if (!CutOnce()) {
            return false;
        }
    }
    return true;
}

// One step of the walk: the ring of the first live record is either emitted
// whole (it is monotone) or has its upper piece cut off.
bool Decomposition::CutOnce() {
    int d = 0;
    while (!At(d).live) {
        ++d;
    }
    // Top: least y, then least x; of equal points the later one found.
    int t = d;
    int cur = d;
    int walked = 0;
    do {
        const ChainVertex& c = At(cur);
        if (c.y < At(t).y || (c.y == At(t).y && c.x <= At(t).x)) {
            t = cur;
        }
        cur = Next(cur);
        if (++walked > last_ + 2) {
            return false;
        }
    } while (cur != d);

    // Forward and backward chains: down from t while y does not decrease.
    int f = t;
    for (int guard = 0; Next(f) != t && At(Next(f)).y >= At(f).y; ++guard) {
        f = Next(f);
        if (guard > last_ + 2) {
            return false;
        }
    }
    int b = t;
    bool reachedF = b == f;
    for (int guard = 0; !reachedF && Previous(b) != t && At(Previous(b)).y >= At(b).y; ++guard) {
        b = Previous(b);
        reachedF = b == f;
        if (guard > last_ + 2) {
            return false;
        }
    }
    if (reachedF) {
        --pieceCount_;
        return EmitRing(f);
    }

    // The cut at the higher of the two chain ends.
    const int64_t fy = At(f).y;
    const int64_t by = At(b).y;
    int64_t yc = std::min(fy, by);
    Point left{};
    Point right{};
    int aboveLeft = kNone;   // last upper-piece vertex on the left side
    int aboveRight = kNone;  // last upper-piece vertex on the right side
    int leftLow = f;         // lower end of the left cut edge
    int rightLow = b;        // lower end of the right cut edge
    if (by < fy) {
        right = PointOf(b);
        aboveRight = Next(b);
        int p = t;
        int fPrime = Next(t);
        for (int guard = 0; At(fPrime).y < yc; ++guard) {
            p = fPrime;
            fPrime = Next(fPrime);
            if (guard > last_ + 2) {
                return false;
            }
        }
        left = OnRow(PointOf(p), PointOf(fPrime), yc);
        aboveLeft = p;
        leftLow = fPrime;
    } else if (fy < by) {
        left = PointOf(f);
        aboveLeft = Previous(f);
        int q = t;
        int bPrime = Previous(t);
        for (int guard = 0; At(bPrime).y < yc; ++guard) {
            q = bPrime;
            bPrime = Previous(bPrime);
            if (guard > last_ + 2) {
                return false;
            }
        }
        right = OnRow(PointOf(q), PointOf(bPrime), yc);
        aboveRight = q;
        rightLow = bPrime;
    } else {
        left = PointOf(f);
        right = PointOf(b);
        aboveLeft = Previous(f);
        aboveRight = Next(b);
    }

    // The cut window: the rows of the upper piece and its x range.
    int64_t xmin = std::min(left.x, right.x);
    int64_t xmax = std::max(left.x, right.x);
    for (int i = aboveRight, guard = 0;; i = Next(i), ++guard) {
        xmin = std::min(xmin, At(i).x);
        xmax = std::max(xmax, At(i).x);
        if (i == aboveLeft) {
            break;
        }
        if (guard > last_ + 2) {
            return false;
        }
    }
    const int64_t topY = At(t).y;

    // Boundary of the upper piece on a row: the chain edge b -> c with b the
    // last vertex at or above the row, walked from t.
    struct Boundary {
        int b;
        int c;
    };
    auto boundary = [&](int64_t y, bool forward) {
        int bb = t;
        int cc = forward ? Next(t) : Previous(t);
        for (int steps = 0; At(cc).y <= y && steps <= last_ + 2; ++steps) {
            bb = cc;
            cc = forward ? Next(cc) : Previous(cc);
        }
        return Boundary{bb, cc};
    };

    // Intrusion: a vertex of the lower ring reaching up into the upper piece.
    int winner = kNone;
    int64_t winnerXl = 0;
    int64_t winnerXr = 0;
    Boundary winnerLeft{};
    Boundary winnerRight{};
    int guard = 0;
    for (int v = Next(leftLow); v != rightLow; v = Next(v)) {
        if (++guard > last_ + 2) {
            return false;
        }
        const ChainVertex& cv = At(v);
        if (cv.y < topY || cv.y >= yc || cv.x < xmin || cv.x > xmax) {
            continue;
        }
        const Boundary lb = boundary(cv.y, true);
        const Boundary rb = boundary(cv.y, false);
        const Point vp = PointOf(v);
        const Point w = PointOf(Next(v));
        int64_t xl = 0;
        int64_t xr = 0;
        {
            const Point bp = PointOf(lb.b);
            const Point cp = PointOf(lb.c);
            if (bp.y < cv.y) {
                xl = OnRow(bp, cp, cv.y).x;
            } else {
                xl = bp.x;
                // v on the boundary vertex itself, its own edge leaving the
                // piece to the left of the boundary. (A vertex right of the
                // boundary on that row is inside, wherever its edge goes.)
                const bool keepOut =
                    vp.x == bp.x && ((w.y < cp.y && Product(w.x - vp.x, cp.y - bp.y) <
                                                        Product(cp.x - bp.x, w.y - vp.y)) ||
                                     (w.y >= cp.y && Product(w.x - vp.x, cp.y - vp.y) <
                                                         Product(cp.x - vp.x, w.y - vp.y)));
                if (keepOut) {
                    xl = vp.x + kFixOne;
                }
            }
        }
        {
            const Point bp = PointOf(rb.b);
            const Point cp = PointOf(rb.c);
            if (bp.y < cv.y) {
                xr = OnRow(bp, cp, cv.y).x;
            } else {
                xr = bp.x;
                // The same on the right.
                const bool keepOut =
                    vp.x == bp.x && ((w.y < cp.y && Product(cp.x - w.x, cp.y - bp.y) <
                                                        Product(cp.x - bp.x, cp.y - w.y)) ||
                                     (w.y >= cp.y && Product(cp.x - vp.x, w.y - vp.y) <
                                                         Product(w.x - vp.x, cp.y - vp.y)));
                if (keepOut) {
                    xr = vp.x - kFixOne;
                }
            }
        }
        if (xl <= cv.x && cv.x <= xr) {
            const bool better = winner == kNone || cv.y < At(winner).y ||
                                (cv.y == At(winner).y && cv.x <= At(winner).x);
            if (better) {
                winner = v;
                winnerXl = xl;
                winnerXr = xr;
                winnerLeft = lb;
                winnerRight = rb;
            }
        }
    }
    if (winner != kNone) {
        yc = At(winner).y;
        const Point l = OnRow(PointOf(winnerLeft.b), PointOf(winnerLeft.c), yc);
        const Point r = OnRow(PointOf(winnerRight.b), PointOf(winnerRight.c), yc);
        left = {winnerXl, yc, l.z, l.shade};
        right = {winnerXr, yc, r.z, r.shade};
        aboveLeft = winnerLeft.b;
        aboveRight = winnerRight.b;
    }

    // The upper piece: R, the right side up to t, the left side down, L.
    std::vector<Point> upper{right};
    for (int i = aboveRight;; i = Next(i)) {
        upper.push_back(PointOf(i));
        if (i == aboveLeft) {
            break;
        }
        if (static_cast<int>(upper.size()) > kTableSize) {
            return false;
        }
    }
    upper.push_back(left);
    const int lb = Next(aboveLeft);
    const int rb = Previous(aboveRight);
    for (int i = aboveRight, guard = 0;; i = Next(i), ++guard) {
        At(i).live = false;
        if (i == aboveLeft || guard > last_ + 2) {
            break;
        }
    }
    if (!Emit(upper)) {
        return false;
    }

    if (winner == kNone) {
        // Close the lower ring under the cut.
        if (by < fy) {
            const int l = Allocate(left);
            if (l == kNone) {
                return false;
            }
            Link(b, l);
            Link(l, leftLow);
        } else if (fy < by) {
            const int r = Allocate(right);
            if (r == kNone) {
                return false;
            }
            Link(rightLow, r);
            Link(r, f);
        } else {
            Link(b, f);
        }
        return true;
    }

    // The lower ring splits where its vertices lie on the cut between L and R.
    const int l = Allocate(left);
    const int r = Allocate(right);
    if (l == kNone || r == kNone) {
        return false;
    }
    Link(l, lb);
    int first = l;
    guard = 0;
    for (int u = lb; u != rb; u = Next(u)) {
        if (++guard > last_ + 2) {
            return false;
        }
        const ChainVertex& cu = At(u);
        if (cu.y != yc || cu.x < left.x || cu.x > right.x) {
            continue;
        }
        // Close the current ring at u. The next ring starts at a copy of u,
        // or, when the vertices after u run along the cut, at the last of
        // them (the others die).
        const int oldNext = Next(u);
        Link(u, first);
        ++pieceCount_;
        if (oldNext != rb && At(oldNext).y == yc) {
            int runEnd = oldNext;
            while (Next(runEnd) != rb && At(Next(runEnd)).y == yc) {
                At(runEnd).live = false;
                runEnd = Next(runEnd);
                if (++guard > last_ + 2) {
                    return false;
                }
            }
            first = runEnd;
            u = runEnd;
            continue;
        }
        const int copy = Allocate(PointOf(u));
        if (copy == kNone) {
            return false;
        }
        Link(copy, oldNext);
        first = copy;
        u = copy;
    }
    Link(rb, r);
    Link(r, first);
    return true;
}

}  // namespace

std::optional<size_t> CountPieces(std::span<const ZfVertex> vertices) {
    const std::unique_ptr<Decomposition> decomposition(kdx::heap::New<Decomposition>());
    if (decomposition == nullptr || !decomposition->Run(vertices)) {
        return std::nullopt;
    }
    return decomposition->Pieces().size();
}

bool GeneralFill(std::span<const ZfVertex> vertices) {
    const ZfState& s = State();
    if (vertices.size() <= 3) {
        ConvexFill(vertices);
        return true;
    }
    // The table is kept off the stack; without memory for it the polygon
    // goes to the fan.
    const std::unique_ptr<Decomposition> decomposition(kdx::heap::New<Decomposition>());
    if (decomposition == nullptr || !decomposition->Run(vertices)) {
        return false;
    }
    const bool shaded = (s.flags & ZP_GOURAUD) != 0;
    const BandFiller fill = ChooseBandFiller(s.flags);
    for (const Piece& piece : decomposition->Pieces()) {
        ScanConvert(piece, shaded, FlatColour(s.flags), fill);
    }
    return true;
}

}  // namespace kzf
