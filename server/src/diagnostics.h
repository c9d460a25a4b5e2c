// The server's two error outputs: a debug report the user never sees and a
// task-modal message box.
#pragma once

#include "kdx/error_box.h"

namespace kdx::server {

constexpr const char* kDebugPrefix = "tavo(release): ";
constexpr const char* kErrorCaption = kdx::kHostErrorCaption;

// "tavo(release): <message>\r\n" through OutputDebugStringA, 256 bytes at most.
void DebugReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The formatted message (256 bytes at most) in a message box without owner.
void ShowError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kdx::server
