// The dispatch table of the batch walk. Each handler file registers its own
// handlers from a static initialiser; the walk itself never changes when a
// handler is added:
//
//     namespace {
//     void RunDot(Command& command) { ... }
//     const bool kRegistered = (RegisterHandler(stream::kCodeDot, &RunDot), true);
//     }
//
// Whether a code marks the batch changed, and that code 47 ends the logo, is
// fixed by the table itself, not by the handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "server_state.h"

namespace kdx::server {

// One record handed to its handler. The record lies wholly inside the batch
// and holds at least the bytes of its code's layout (header included); a
// handler that reads a variable part (text, pixels, points) bounds it by
// record.size().
struct Command {
    ServerInstance& instance;
    std::span<uint8_t> record;
    // A handler sets this when it drew although its code does not mark the
    // batch changed by itself.
    bool changed = false;
};

using CommandHandler = void (*)(Command& command);

// Installs the handler of a code from 1 to 122 (a later registration of the
// same code replaces the earlier one). Other codes are ignored.
void RegisterHandler(int16_t code, CommandHandler handler);

// A handler for codes that reach the table but do nothing.
void DoNothing(Command& command);

}  // namespace kdx::server
