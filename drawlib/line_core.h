// Line stepping and clipping shared by the solid, styled and (later) polyline
// primitives.
#pragma once

#include <cstdint>

#include "lib_private.h"

namespace kdx::drawlib {

// Clips (x1, y1)-(x2, y2) to r with the library's outcode walk: exclusive
// codes per axis, intersections cut to 16 bits, at most five moves. false: the
// line is rejected and nothing of it is drawn.
bool ClipLineOutcodes(const ClipRect& r, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);

// Steps the line from (x1, y1) to (x2, y2) and plots fcolor under the ppop.
// Only the pixels inside the buffer are written; they are exactly the pixels
// the unbounded stepping would write there. `pixels` limits the count of
// pixels stepped (the polylines leave out a segment's end pixel); negative
// means the whole line.
void StepSolidLine(LibWindow& w, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   int64_t pixels = -1);

// The same with a style word: set bits plot fcolor, clear bits bcolor (or
// nothing when transparent). styleMask advances over every stepped pixel,
// also over those outside the buffer.
void StepStyledLine(LibWindow& w, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t style,
                    int64_t pixels = -1);

// styleMask after `count` more pixels: shifted left once per pixel, and back
// to bit 0 whenever it runs out (also from 0, the state after registration).
uint32_t AdvanceStyleMask(uint32_t mask, uint64_t count);

// Horizontal span of columns x0 .. x1 on row y and vertical span of rows
// y0 .. y1 in column x, both inclusive, cut to `bounds` (which lies inside the
// buffer), fcolor under the ppop.
void DrawHSpan(LibWindow& w, const ClipRect& bounds, int64_t x0, int64_t x1, int32_t y);
void DrawVSpan(LibWindow& w, const ClipRect& bounds, int32_t x, int64_t y0, int64_t y1);

}  // namespace kdx::drawlib
