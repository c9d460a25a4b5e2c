/*
 * Widens a bounding box in place, each side on its own, to take in a point or another box;
 * repeated calls build a union.
 */
#include "records.h"

#include <algorithm>

namespace kdl {

void Grow(Box16& box, Point16 p) {
    box.minX = std::min(box.minX, p.x);
    box.minY = std::min(box.minY, p.y);
    box.maxX = std::max(box.maxX, p.x);
    box.maxY = std::max(box.maxY, p.y);
}

void Grow(Box16& box, const Box16& other) {
    box.minX = std::min(box.minX, other.minX);
    box.minY = std::min(box.minY, other.minY);
    box.maxX = std::max(box.maxX, other.maxX);
    box.maxY = std::max(box.maxY, other.maxY);
}

}  // namespace kdl
