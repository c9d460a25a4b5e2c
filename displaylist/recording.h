// Line recording: chains and segment records built in the work block from the
// line entries the caller writes at the insert positions.
#pragma once

#include "dl_state.h"

namespace kdl {

// Finishes (and draws) every list's open chain and segment records and puts
// their positions back on the staging entry.
void CloseAllOpenRecords();
// The list's open records are gone with the work block: its positions go
// back to the staging entry without finishing anything.
void ForgetOpenRecords(ListState& list);

}  // namespace kdl
