// Script lines of the level-3 commands: LEV3_ZF with its operation and its
// data written out as hexadecimal bytes, and the demo's shaded 3-D object.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "kdx/kdx_zf.h"

namespace kdx::tool::level3 {

// "LEV3_ZF op=N", for the operations without data.
std::string Operation(int16_t operation);
// ZOP_OPEN_ZBUFFER with the region's host corners: (x0, y0) lower left,
// (x1, y1) upper right.
std::string Region(int x0, int y0, int x1, int y1);
// ZOP_FILL with every edge selected, and ZOP_FILL_EDGES with an edge mask
// (at most 37 vertices). Vertices are in frame coordinates, row 0 at the top.
std::string Fill(uint32_t flags, std::span<const zf::ZfVertex> vertices);
std::string FillEdges(uint32_t flags, std::span<const zf::ZfVertex> vertices, uint32_t mask);

// A gear of `radius` pixels around (cx, cy), extruded up and to the right:
// its side walls as flat quadrilaterals and its front face as one concave
// polygon, all with hidden lines, in front of whatever the region holds.
std::string GearFills(int cx, int cy, int radius, int firstShade, int lineColour);

// A torus of shaded quadrilaterals drawn with hidden lines, and a gear in
// front of it, into the frame
// rectangle from (left, top), `width` x `height` pixels, in a frame of
// `frameHeight` rows: palette ramp, region, clears, fills, close. The ramp
// takes palette entries `firstShade` to `firstShade` + 31.
std::string TorusScene(int left, int top, int width, int height, int frameHeight, int firstShade,
                       int lineColour);

}  // namespace kdx::tool::level3
