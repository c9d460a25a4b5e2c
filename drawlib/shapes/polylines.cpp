// Solid and styled polylines. Each segment is drawn without its end pixel, so every
// shared vertex is written once, as the start of the following segment; XOR then
// keeps the vertices, and a line style runs on through them.
#include "line_step.h"
#include "shapes.h"

namespace kdx::lib::shapes {

namespace {

struct Point {
    int32_t x;
    int32_t y;
};

Point PointAt(const int32_t* points, int64_t index) {
    return Point{points[2 * index], points[2 * index + 1]};
}

// Walks the n segments of a polyline (n >= 2), skipping runs of repeated points;
// each skipped point uses up one segment. Returns the last point reached.
template <typename Segment>
Point WalkSegments(int32_t n, const int32_t* points, Segment segment) {
    int64_t index = 0;
    Point current = PointAt(points, index);
    int64_t left = int64_t{n} - 1;
    for (;;) {
        Point next = PointAt(points, ++index);
        while (next.x == current.x && next.y == current.y && left > 0) {
            next = PointAt(points, ++index);
            --left;
        }
        segment(current, next);
        current = next;
        if (left <= 0) {
            return current;
        }
        --left;
    }
}

// A general (neither horizontal nor vertical) solid segment, clipped, end excluded.
void SolidSegment(const RasterView& v, const Point& a, const Point& b) {
    LineEnds l{a.x, a.y, b.x, b.y};
    if (v.windowing && !ClipLine(v.clip, l)) {
        return;
    }
    StepSolid(v, l, MakeStepping(l).major);
}

void PolylineSegment(const RasterView& v, const Point& a, const Point& b) {
    if (a.x == b.x) {
        if (a.y < b.y) {
            FillColumnSpan(v, a.x, a.y, int64_t{b.y} - 1);
        } else if (a.y > b.y) {
            FillColumnSpan(v, a.x, int64_t{b.y} + 1, a.y);
        }
    } else if (a.y == b.y) {
        if (a.x < b.x) {
            FillRowSpan(v, a.y, a.x, int64_t{b.x} - 1);
        } else {
            FillRowSpan(v, a.y, int64_t{b.x} + 1, a.x);
        }
    } else {
        SolidSegment(v, a, b);
    }
}

void StyledSegment(const RasterView& v, const Point& a, const Point& b, uint32_t style) {
    LineEnds l{a.x, a.y, b.x, b.y};
    if (v.windowing && !ClipLine(v.clip, l)) {
        return;
    }
    StepStyled(v, l, MakeStepping(l).major, style);
}

}  // namespace

// The end point is written only under plain replace: under XOR (or any other ppop) a
// closed polyline would otherwise lose its first vertex.
void DrawPolyline(const RasterView& v, int32_t n, const int32_t* points) {
    if (points == nullptr) {
        return;
    }
    if (n == 1) {
        DrawLine(v, points[0], points[1], points[2], points[3]);
        return;
    }
    Point end = PointAt(points, 0);
    if (n >= 2) {
        end = WalkSegments(n, points,
                           [&](const Point& a, const Point& b) { PolylineSegment(v, a, b); });
    }
    if (v.ppop == kPpopReplace && v.Bounds().Contains(end.x, end.y)) {
        *v.At(end.x, end.y) = v.Fg();
    }
}

void StyledPolyline(const RasterView& v, int32_t n, const int32_t* points, uint32_t style,
                    int32_t restart) {
    if (n == 1 && points != nullptr) {
        StyledLine(v, points[0], points[1], points[2], points[3], style, restart);
        return;
    }
    if (restart != 0) {
        *v.styleMask = 1;
    }
    if (n < 2 || points == nullptr) {
        return;
    }
    WalkSegments(n, points, [&](const Point& a, const Point& b) { StyledSegment(v, a, b, style); });
}

}  // namespace kdx::lib::shapes
