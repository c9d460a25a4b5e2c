// Binding an instance to its window (code 1), releasing it (code 2) and
// realising its palette.
#pragma once

#include "server_state.h"

namespace kdx::server {

// Gives the instance's palette to the library: the palette object is brought
// up to date with the logical palette first.
void RealizePalette(ServerInstance& instance);

// Code 2's work, also done by CloseZentarServer for a bound instance.
void ReleaseWindow(ServerInstance& instance);

}  // namespace kdx::server
