// KZF_Z_FillPolygon: the clip test, the Sutherland-Hodgman clipper with its
// edge masks, the choice of fill path and the edge passes.
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "decompose.h"
#include "kdx/export.h"
#include "scan.h"
#include "writers.h"

namespace kzf {
namespace {

using namespace kdx::zf;

constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kAbove = 4;
constexpr int kBelow = 8;
constexpr uint32_t kScreenDoorBase = 255;
constexpr uint32_t kScreenDoorStep = 16;
constexpr int kShadeIndexShift = 6;  // palette index in bits 6 to 13 of a shade
constexpr uint32_t kMaskBits = 32;   // edges beyond the 32nd have no bit of their own

// The polygon the passes work on: the caller's, or the clipper's output.
struct PolygonView {
    std::span<ZfVertex> vertices;
    uint32_t mask;
};

int OutCode(const ClipRect& c, const ZfVertex& v) {
    int code = v.x < c.xmin ? kLeft : (v.x > c.xmax ? kRight : 0);
    code |= v.y < c.ymin ? kAbove : (v.y > c.ymax ? kBelow : 0);
    return code;
}

struct Codes {
    int all = ~0;  // AND: a side every vertex is outside of
    int any = 0;   // OR: the sides some vertex is outside of
};

Codes Classify(const ClipRect& c, std::span<const ZfVertex> vertices) {
    Codes codes;
    for (const ZfVertex& v : vertices) {
        const int code = OutCode(c, v);
        codes.all &= code;
        codes.any |= code;
    }
    return codes;
}

bool EdgeSelected(uint32_t mask, size_t edge) {
    return mask == kEveryEdge || (edge < kMaskBits && ((mask >> edge) & 1) != 0);
}

// One clipping plane: the coordinate it cuts and the side that is inside.
struct Plane {
    int code;
    bool onX;
    int32_t value;
    bool Inside(const ZfVertex& v) const {
        const int32_t c = onX ? v.x : v.y;
        return (code == kLeft || code == kAbove) ? c >= value : c <= value;
    }
};

// The crossing of the edge from the inside end a towards the outside end b:
// the clipped coordinate is the plane's value, every other field is
// interpolated in floating point and truncated towards zero.
ZfVertex Crossing(const Plane& plane, const ZfVertex& a, const ZfVertex& b) {
    const double ac = plane.onX ? a.x : a.y;
    const double bc = plane.onX ? b.x : b.y;
    const double t = (plane.value - ac) / (bc - ac);
    auto lerp = [t](int16_t from, int16_t to) {
        return static_cast<int16_t>(std::trunc(t * (to - from) + from));
    };
    ZfVertex v{lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z), lerp(a.shade, b.shade)};
    (plane.onX ? v.x : v.y) = static_cast<int16_t>(plane.value);
    return v;
}

// One stage of the clipper: reads `in`, writes `out` (at most twice as many
// vertices) and answers the output mask.
uint32_t ClipStage(const Plane& plane, std::span<const ZfVertex> in, uint32_t mask,
                   std::vector<ZfVertex>& out) {
    out.clear();
    uint32_t outMask = 0;
    auto emit = [&](const ZfVertex& v, bool edgeBit) {
        if (edgeBit && out.size() < kMaskBits) {
            outMask |= 1u << out.size();
        }
        out.push_back(v);
    };
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t prev = i == 0 ? n - 1 : i - 1;
        const ZfVertex& p = in[i];
        const ZfVertex& s = in[prev];
        const bool pIn = plane.Inside(p);
        const bool sIn = plane.Inside(s);
        if (pIn && !sIn) {
            emit(Crossing(plane, p, s), EdgeSelected(mask, prev));
            emit(p, EdgeSelected(mask, i));
        } else if (pIn) {
            emit(p, EdgeSelected(mask, i));
        } else if (sIn) {
            // The edge this crossing starts runs along the clip boundary.
            emit(Crossing(plane, s, p), true);
        }
    }
    if (n == 2 && out.size() > 2) {
        const ZfVertex third = out[2];
        const ZfVertex second = out[1];
        out.assign({third, second});
        return kEveryEdge;
    }
    return (mask == kEveryEdge || out.size() >= kMaskBits) ? kEveryEdge : outMask;
}

// Clips the polygon to the clip rectangle, plane by plane, only against the
// sides some vertex crosses. Empty when nothing remains.
std::optional<PolygonView> ClipPolygon(ZfState& s, PolygonView polygon) {
    const Codes codes = Classify(s.clip, polygon.vertices);
    if (codes.any == 0) {
        return polygon;
    }
    if (codes.all != 0) {
        return std::nullopt;
    }
    const ClipRect& c = s.clip;
    const Plane planes[] = {{kLeft, true, c.xmin},
                            {kRight, true, c.xmax},
                            {kAbove, false, c.ymin},
                            {kBelow, false, c.ymax}};
    s.clipIn.assign(polygon.vertices.begin(), polygon.vertices.end());
    uint32_t mask = polygon.mask;
    for (const Plane& plane : planes) {
        if ((codes.any & plane.code) == 0) {
            continue;
        }
        mask = ClipStage(plane, s.clipIn, mask, s.clipOut);
        std::swap(s.clipIn, s.clipOut);
        if (s.clipIn.empty()) {
            return std::nullopt;
        }
    }
    return PolygonView{std::span(s.clipIn), mask};
}

// ---- Edge passes --------------------------------------------------------------------------

using LineWriter = void (*)(const ZfVertex& a, const ZfVertex& b);

// Edges 0-1 to (n-2)-(n-1) and the closing edge, each when selected; a
// two-vertex polygon has only the edge 0-1.
void SelectedEdges(const PolygonView& p, LineWriter line) {
    const auto v = p.vertices;
    const size_t n = v.size();
    if (n == 2) {
        if (EdgeSelected(p.mask, 0)) {
            line(v[0], v[1]);
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        if (EdgeSelected(p.mask, i)) {
            line(v[i], v[i + 1 == n ? 0 : i + 1]);
        }
    }
}

void OutlinePass(ZfState& s, const PolygonView& p) {
    const ZfWriterTable& w = *s.writers;
    w.setColour(LineColour(s.flags));
    const auto v = p.vertices;
    if (v.size() == 1) {
        w.point(v[0].x, v[0].y);
        return;
    }
    const size_t n = v.size();
    const size_t edges = n == 2 ? 1 : n;
    for (size_t i = 0; i < edges; ++i) {
        if (EdgeSelected(p.mask, i)) {
            const ZfVertex& b = v[i + 1 == n ? 0 : i + 1];
            w.line(v[i].x, v[i].y, b.x, b.y);
        }
    }
}

void DepthEdgePass(ZfState& s, const PolygonView& p) {
    const ZfWriterTable& w = *s.writers;
    const uint32_t colour = LineColour(s.flags);
    if (p.vertices.size() == 1) {
        ZfVertex& v = p.vertices[0];
        uint16_t* cell = DepthCell(s, v.x, v.y);
        if (*cell <= static_cast<uint16_t>(v.z)) {
            *cell = static_cast<uint16_t>(v.z);
            // The point is drawn in the line colour, which the vertex keeps.
            v.shade = static_cast<int16_t>(colour);
            w.setColour(colour);
            w.point(v.x, v.y);
        }
        return;
    }
    w.setColour(colour);
    SelectedEdges(p, (s.flags & ZP_SCREEN_DOOR) != 0 ? w.screenDoorLine : w.depthLine);
}

void MarkedEdgePass(ZfState& s, const PolygonView& p) {
    if (p.vertices.size() < 2) {
        return;
    }
    s.writers->setColour(LineColour(s.flags));
    SelectedEdges(p, s.writers->markedLine);
}

// Every edge, whatever the mask.
void MarkClearingPass(const PolygonView& p) {
    if (p.vertices.size() < 2) {
        return;
    }
    SelectedEdges(PolygonView{p.vertices, kEveryEdge}, &MarkClearingLine);
}

// The polygon's own colour: the shade's index under Gouraud shading, else the
// flat colour.
uint32_t PolygonColour(const ZfState& s, const ZfVertex& first) {
    if ((s.flags & ZP_GOURAUD) != 0) {
        return static_cast<uint32_t>(static_cast<uint16_t>(first.shade) >> kShadeIndexShift) & 0xFF;
    }
    return FlatColour(s.flags);
}

void SetLineColour(ZfState& s, uint32_t colour) {
    s.flags = (s.flags & ~(0xFFu << ZP_LINE_COLOUR_SHIFT)) | (colour << ZP_LINE_COLOUR_SHIFT);
}

// Whether the clipper must run. What reads or writes depth cells is always
// cut to the clip rectangle (the depth buffer covers no more): a vertex
// outside it is clipped even without ZP_CLIP and ZP_CLIP_TEST. Outlines go
// through the library, which bounds them by the window, and through the
// private writers, which bound them by the private buffer.
bool TestAndSetClip(ZfState& s, std::span<const ZfVertex> vertices) {
    const bool fills = (s.flags & ZP_FILL) != 0;
    const bool asked = (s.flags & ZP_CLIP_TEST) != 0;
    if (asked || (fills && (s.flags & ZP_CLIP) == 0)) {
        const Codes codes = Classify(s.clip, vertices);
        if (codes.all != 0) {
            return false;
        }
        if (codes.any != 0) {
            s.flags |= ZP_CLIP;
        } else {
            s.flags &= ~ZP_CLIP;
        }
    }
    return true;
}

void FillPolygon(ZfPolygon& record) {
    ZfState& s = State();
    if (record.count == 0 || !s.open || s.writers == nullptr) {
        return;
    }
    s.flags = record.flags;
    const bool fills = (s.flags & ZP_FILL) != 0;
    if (fills && !HasDepth(s)) {
        return;
    }
    PolygonView polygon{std::span(PolygonVertices(&record), record.count), record.edgeMask};
    if (!TestAndSetClip(s, polygon.vertices)) {
        return;
    }
    if ((s.flags & ZP_CLIP) != 0) {
        const auto clipped = ClipPolygon(s, polygon);
        if (!clipped) {
            return;
        }
        polygon = *clipped;
        s.flags &= ~ZP_CLIP;
    }
    if (!fills) {
        OutlinePass(s, polygon);
        return;
    }
    const uint32_t t = Transparency(s.flags);
    if (t != 0) {
        s.screenDoorLimit = kScreenDoorBase - kScreenDoorStep * t;
        s.flags |= ZP_SCREEN_DOOR;
    } else {
        s.flags &= ~ZP_SCREEN_DOOR;
    }
    if (polygon.vertices.size() <= 2) {
        if ((s.flags & ZP_HIDDEN_LINE) == 0) {
            SetLineColour(s, PolygonColour(s, polygon.vertices[0]));
        }
        DepthEdgePass(s, polygon);
        return;
    }
    if ((s.flags & ZP_WIREFRAME) != 0) {
        DepthEdgePass(s, polygon);
        return;
    }
    if ((s.flags & ZP_HIDDEN_LINE) != 0 && (s.flags & ZP_UNMARK) == 0) {
        MarkedEdgePass(s, polygon);
    }
    if ((s.flags & ZP_CONVEX) != 0) {
        ConvexFill(polygon.vertices);
    } else if (!GeneralFill(polygon.vertices)) {
        FanFill(polygon.vertices);
    }
    if ((s.flags & ZP_HIDDEN_LINE) != 0 && (s.flags & ZP_MARK) == 0) {
        MarkClearingPass(polygon);
    }
}

}  // namespace
}  // namespace kzf

KDX_EXPORT void KZF_Z_FillPolygon(kdx::zf::ZfPolygon* polygon) {
    if (polygon != nullptr) {
        kzf::FillPolygon(*polygon);
    }
}
