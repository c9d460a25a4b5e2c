/*
 * Formats a message into a fixed-size buffer and shows it in a modal box; ShowErrorBox only
 * gathers its variable arguments and hands them to ShowErrorBoxV.
 */
#include "kdx/error_box.h"

#include <array>

#include "kdx/win32.h"

namespace kdx {

void ShowErrorBoxV(const char* caption, const char* format, va_list args) {
    std::array<char, kErrorTextSize> text{};
    win32::wvsnprintfA(text.data(), text.size(), format, args);
    constexpr win32::HWND kNoOwner = 0;
    win32::MessageBoxA(kNoOwner, text.data(), caption, win32::MB_TASKMODAL | win32::MB_ICONHAND);
}

void ShowErrorBox(const char* caption, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ShowErrorBoxV(caption, format, args);
    va_end(args);
}

}  // namespace kdx
