// Binding an instance to its window (code 1), releasing it (code 2) and
// realising its palette.
#pragma once

#include "server_state.h"

namespace kdx::server {

// Gives the instance's palette to the library: the palette object is brought
// up to date with the logical palette first.
void RealizePalette(ServerInstance& instance);

// The cell of the font installed as the instance's font number: charWidth (0
// for a proportional font) and charHeight from the library's information
// record; the default 8 x 16 cell when the library cannot describe it.
void TakeFontCell(ServerInstance& instance);

// Code 2's work, also done by CloseZentarServer for a bound instance.
void ReleaseWindow(ServerInstance& instance);

}  // namespace kdx::server
