// The server's logo: bitmap resource 102, shown centred in the window after
// the first batches that drew.
#pragma once

#include "server_state.h"

namespace kdx::server {

constexpr win32::WORD kLogoResource = 102;

// Copies the logo straight into the instance's window (not into the frame
// buffer: the next refresh of that area covers it).
void ShowLogo(const ServerInstance& instance);

}  // namespace kdx::server
