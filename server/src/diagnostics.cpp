/*
 * Formats printf-style messages for two outputs: one builds its line in a local buffer for the
 * debugger, the other hands its arguments on to the shared error box.
 */
#include "diagnostics.h"

#include <array>
#include <cstdarg>
#include <cstring>

#include "kdx/error_box.h"
#include "kdx/win32.h"

namespace kdx::server {
namespace {

constexpr size_t kMessageSize = 256;
constexpr const char* kLineEnd = "\r\n";

}  // namespace

void DebugReport(const char* format, ...) {
    std::array<char, kMessageSize> text{};
    const size_t prefix = std::strlen(kDebugPrefix);
    std::memcpy(text.data(), kDebugPrefix, prefix);
    // The message is cut short where needed so that the line end still fits.
    const size_t room = kMessageSize - prefix - std::strlen(kLineEnd);
    va_list args;
    va_start(args, format);
    win32::wvsnprintfA(text.data() + prefix, room, format, args);
    va_end(args);
    // The end is measured from the text because a short message leaves room unused: "abc" after
    // the 15-byte prefix ends at 18, so the line end and its terminating null fill bytes 18 to 20.
    const size_t end = prefix + std::strlen(text.data() + prefix);
    std::memcpy(text.data() + end, kLineEnd, std::strlen(kLineEnd) + 1);
    win32::OutputDebugStringA(text.data());
}

void ShowError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Formatting happens in the callee, so the argument list must stay open until it returns.
    ShowErrorBoxV(kErrorCaption, format, args);
    va_end(args);
}

}  // namespace kdx::server
