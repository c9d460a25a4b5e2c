// The error box every module shows: the text formatted printf-style into 256
// characters, a task-modal box with the error icon and no owner window.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace kdx {

constexpr size_t kErrorTextSize = 256;
// The host adapter and the server report under this caption ...
constexpr const char* kHostErrorCaption = "tavoERROR message";
// ... every other module under this one.
constexpr const char* kErrorCaption = "ERROR message";

void ShowErrorBox(const char* caption, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ShowErrorBoxV(const char* caption, const char* format, va_list args);

}  // namespace kdx
