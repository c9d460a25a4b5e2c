// Error messages the user sees.
#pragma once

namespace kzf {

// Formats the text printf-style into a 256-byte buffer and shows it in a
// task-modal message box with the error icon, caption "ERROR message", and no
// owner window.
void ShowErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kzf
