// The general fill of polygons given without ZP_CONVEX.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "zf_state.h"

namespace kzf {

// Cuts the polygon into y-monotone pieces and draws them when every piece
// passes its check; false (nothing drawn) when the polygon has more than 256
// vertices, a piece fails, or the cutting outgrows its table or step limits.
bool GeneralFill(std::span<const ZfVertex> vertices);

// How many pieces the polygon is cut into; empty when it would go to the fan.
std::optional<size_t> CountPieces(std::span<const ZfVertex> vertices);

}  // namespace kzf
