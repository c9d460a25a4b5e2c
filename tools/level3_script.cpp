/*
 * Turns level-3 drawing into script text: vertices, flags and region corners are packed into byte
 * blocks, written as hexadecimal and put on LEV3_ZF lines. PolygonData or Region lays out the
 * bytes and WithData makes the line. TorusScene fixes the order of a whole scene: palette and
 * init, open, region, clears, torus, gear, then the closes in reverse. Nothing is kept between
 * calls, so returned strings can be joined as long as that order holds.
 */
#include "level3_script.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "kdx/command_stream.h"

namespace kdx::tool::level3 {
namespace {

namespace st = kdx::stream;

std::string Hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

std::string WithData(int16_t operation, std::span<const uint8_t> data) {
    return "LEV3_ZF op=" + std::to_string(operation) + " data=" + Hex(data) + "\n";
}

// Count and flags come first, then the vertices one stride apart. `size` is a minimum length:
// FillEdges asks for room up to the end of its mask, while Fill passes 0 and gets just header and
// vertices. Bytes left unwritten stay zero, as the vector starts zeroed.
std::vector<uint8_t> PolygonData(uint32_t flags, std::span<const zf::ZfVertex> vertices,
                                 size_t size) {
    std::vector<uint8_t> data(
        std::max(size, st::kZfDataVertices + vertices.size() * st::kZfVertexSize));
    st::WriteU32(data.data(), st::kZfDataCount, static_cast<uint32_t>(vertices.size()));
    st::WriteU32(data.data(), st::kZfDataFlags, flags);
    size_t at = st::kZfDataVertices;
    for (const zf::ZfVertex& v : vertices) {
        st::WriteI16(data.data(), at, v.x);
        st::WriteI16(data.data(), at + 2, v.y);
        st::WriteI16(data.data(), at + 4, v.z);
        st::WriteI16(data.data(), at + 6, v.shade);
        at += st::kZfVertexSize;
    }
    return data;
}

struct Vec {
    double x, y, z;
};

// Turns about z first and then tilts about x; swapping the two gives another pose. With both
// angles at 90 degrees, (1, 0, 0) goes to (0, 1, 0) and then to (0, 0, 1).
Vec Rotate(Vec p, double tiltX, double turnZ) {
    const Vec a{p.x * std::cos(turnZ) - p.y * std::sin(turnZ),
                p.x * std::sin(turnZ) + p.y * std::cos(turnZ), p.z};
    return {a.x, a.y * std::cos(tiltX) - a.z * std::sin(tiltX),
            a.y * std::sin(tiltX) + a.z * std::cos(tiltX)};
}

double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

std::string GearFills(int cx, int cy, int radius, int firstShade, int lineColour) {
    constexpr int kTeeth = 10;
    constexpr int kShades = 32;
    constexpr int16_t kFrontDepth = 31500;
    constexpr int16_t kBackDepth = 29000;
    const int ox = radius / 5;  // the back face lies up and to the right
    const int oy = -radius / 6;
    const double root = radius * 0.76;
    // Four points a tooth, 40 in all: up from the root circle, along the tip, back to the root.
    // `turns` holds fractions of the 36 degree pitch, so the tip spans 0.22 to 0.5 and the stretch
    // from 0.72 to the next tooth is the valley.
    std::vector<zf::ZfVertex> outline;
    for (int i = 0; i < kTeeth; ++i) {
        const double span = 2 * std::numbers::pi / kTeeth;
        const double a = i * span + 0.3;
        const double radii[] = {root, static_cast<double>(radius), static_cast<double>(radius),
                                root};
        const double turns[] = {0.0, 0.22, 0.5, 0.72};
        for (int k = 0; k < 4; ++k) {
            outline.push_back(
                {static_cast<int16_t>(std::lround(cx + radii[k] * std::cos(a + turns[k] * span))),
                 static_cast<int16_t>(std::lround(cy + radii[k] * std::sin(a + turns[k] * span))),
                 kFrontDepth, 0});
        }
    }
    auto shade = [&](double intensity) {
        return static_cast<uint32_t>(firstShade + std::lround(intensity * (kShades - 1)));
    };
    const uint32_t line = static_cast<uint32_t>(lineColour) << zf::ZP_LINE_COLOUR_SHIFT;
    std::string script;
    // The side walls first, each a quadrilateral lit by how it faces up-left.
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i) {
        const zf::ZfVertex& a = outline[i];
        const zf::ZfVertex& b = outline[(i + 1) % n];
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        // On a small gear two neighbours can round to the same pixel; the floor keeps the next
        // line from dividing zero by zero.
        const double length = std::max(1e-9, std::sqrt(ex * ex + ey * ey));
        // (0.6, 0.8) has length 1, so `facing` stays within 0..1, and walls turned away clamp to
        // 0. Wall shades then run from firstShade + 5 (0.15 * 31 = 4.65) to firstShade + 20 (0.65
        // * 31 = 20.15), darker than the front face at + 26.
        const double facing = std::max(0.0, (ey * -0.6 - ex * 0.8) / length);
        const std::array<zf::ZfVertex, 4> wall{
            a, b,
            zf::ZfVertex{static_cast<int16_t>(b.x + ox), static_cast<int16_t>(b.y + oy), kBackDepth,
                         0},
            zf::ZfVertex{static_cast<int16_t>(a.x + ox), static_cast<int16_t>(a.y + oy), kBackDepth,
                         0}};
        const uint32_t flags = zf::ZP_FILL | zf::ZP_CONVEX | zf::ZP_HIDDEN_LINE | zf::ZP_CLIP_TEST |
                               line | (shade(0.15 + 0.5 * facing) << zf::ZP_FLAT_COLOUR_SHIFT);
        script += Fill(flags, wall);
    }
    // The front face: one concave polygon, cut into pieces by the module.
    const uint32_t front = zf::ZP_FILL | zf::ZP_HIDDEN_LINE | zf::ZP_CLIP_TEST | line |
                           (shade(0.85) << zf::ZP_FLAT_COLOUR_SHIFT);
    script += Fill(front, outline);
    return script;
}

std::string Operation(int16_t operation) {
    return "LEV3_ZF op=" + std::to_string(operation) + "\n";
}

std::string Region(int x0, int y0, int x1, int y1) {
    std::array<uint8_t, 8> data{};
    st::WriteI16(data.data(), st::kZfDataCorner0, static_cast<int16_t>(x0));
    st::WriteI16(data.data(), st::kZfDataCorner0 + 2, static_cast<int16_t>(y0));
    st::WriteI16(data.data(), st::kZfDataCorner1, static_cast<int16_t>(x1));
    st::WriteI16(data.data(), st::kZfDataCorner1 + 2, static_cast<int16_t>(y1));
    return WithData(st::kZopOpenZbuffer, data);
}

std::string Fill(uint32_t flags, std::span<const zf::ZfVertex> vertices) {
    return WithData(st::kZopFill, PolygonData(flags, vertices, 0));
}

// The mask is written last at its fixed offset, so a vertex list long enough to reach that offset
// would be overwritten by it. Callers must keep to the vertex limit.
std::string FillEdges(uint32_t flags, std::span<const zf::ZfVertex> vertices, uint32_t mask) {
    std::vector<uint8_t> data = PolygonData(flags, vertices, st::kZfDataEdgeMask + 4);
    st::WriteU32(data.data(), st::kZfDataEdgeMask, mask);
    return WithData(st::kZopFillEdges, data);
}

std::string TorusScene(int left, int top, int width, int height, int frameHeight, int firstShade,
                       int lineColour) {
    constexpr int kAround = 28;  // segments around the ring
    constexpr int kTube = 14;    // segments around the tube
    constexpr double kRing = 1.0;
    constexpr double kRadius = 0.42;
    constexpr double kTilt = 1.05;
    constexpr double kTurn = 0.45;
    constexpr int kShades = 32;
    constexpr double kAmbient = 0.12;
    const Vec light = [] {
        const Vec l{-0.45, 0.55, 0.70};
        const double n = std::sqrt(Dot(l, l));
        return Vec{l.x / n, l.y / n, l.z / n};
    }();

    std::string script = "# a palette ramp for the shades\n";
    for (int i = 0; i < kShades; ++i) {
        script += "SPALRGB " + std::to_string(firstShade + i) + " " + std::to_string(40 + i * 6) +
                  " " + std::to_string(60 + i * 6) + " " + std::to_string(70 + i * 5) + "\n";
    }
    script += "REALIZEPAL\nLEV3_INIT mode=0 value=0\n" + Operation(st::kZopOpen);
    // Frame rows count down from 0, host rows up from 1: with frameHeight 480, top 100 and height
    // 200, rows 100..299 become host rows 380 down to 181.
    const int hostBottom = frameHeight - (top + height - 1);
    const int hostTop = frameHeight - top;
    script += Region(left, hostBottom, left + width - 1, hostTop);
    script += Operation(st::kZopClearDepth) + Operation(st::kZopClearImage);

    // Fits the outer radius 1.42 to the tighter side with an 8 percent margin. Height is divided
    // by 1.4, not 2, because the tilt flattens the ring: 400 x 280 gives 0.92 * 200 / 1.42, about
    // 129.6 pixels a unit.
    const double scale = 0.92 * std::min(width / 2.0, height / 1.4) / (kRing + kRadius);
    const double cx = left + width / 2.0;
    const double cy = top + height / 2.0;
    // Gives the surface point at ring step i and tube step j, with its rotated normal for the
    // facing test. An index equal to kAround or kTube is a full turn, which brings the surface
    // back to its start.
    auto vertex = [&](int i, int j) {
        const double u = 2 * std::numbers::pi * i / kAround;
        const double v = 2 * std::numbers::pi * j / kTube;
        const Vec normal{std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)};
        const Vec p{(kRing + kRadius * std::cos(v)) * std::cos(u),
                    (kRing + kRadius * std::cos(v)) * std::sin(u), kRadius * std::sin(v)};
        const Vec q = Rotate(p, kTilt, kTurn);
        const Vec n = Rotate(normal, kTilt, kTurn);
        const double intensity = kAmbient + (1 - kAmbient) * std::max(0.0, Dot(n, light));
        // The shade carries six fractional bits (times 64). Using 30.99 rather than 31 keeps full
        // light just under the last ramp entry: firstShade 16 gives 46.99 * 64, rounded to 3007,
        // below 47 * 64 = 3008.
        const int shade =
            static_cast<int>(std::lround((firstShade + intensity * (kShades - 1.01)) * 64));
        // q.z stays within -1.42..1.42, so depth stays within 2384..30384 and fits an int16_t.
        // Larger is nearer, and the gear's front at 31500 lies beyond that range.
        const double depth = 16384 + 14000 * q.z / (kRing + kRadius);
        return std::pair{
            zf::ZfVertex{static_cast<int16_t>(std::lround(cx + scale * q.x)),
                         static_cast<int16_t>(std::lround(cy - scale * q.y)),
                         static_cast<int16_t>(std::lround(depth)), static_cast<int16_t>(shade)},
            n};
    };
    const uint32_t flags = zf::ZP_FILL | zf::ZP_CONVEX | zf::ZP_GOURAUD | zf::ZP_HIDDEN_LINE |
                           zf::ZP_CLIP_TEST |
                           (static_cast<uint32_t>(lineColour) << zf::ZP_LINE_COLOUR_SHIFT);
    for (int i = 0; i < kAround; ++i) {
        for (int j = 0; j < kTube; ++j) {
            const auto [a, na] = vertex(i, j);
            const auto [b, nb] = vertex(i + 1, j);
            const auto [c, nc] = vertex(i + 1, j + 1);
            const auto [d, nd] = vertex(i, j + 1);
            // Faces turned away from the viewer are left out, as a host would.
            if (na.z + nb.z + nc.z + nd.z < -0.2) {
                // The limit is a little below 0, so quadrilaterals seen almost edge-on at the rim
                // are kept.
                continue;
            }
            const std::array<zf::ZfVertex, 4> quad{a, b, c, d};
            script += Fill(flags, quad);
        }
    }
    script +=
        GearFills(left + width * 4 / 5, top + height * 7 / 10, height / 5, firstShade, lineColour);
    script += Operation(st::kZopCloseZbuffer) + Operation(st::kZopClose);
    return script;
}

}  // namespace kdx::tool::level3
