#include "error_message.h"

#include <array>
#include <cstdarg>
#include <cstddef>

#include "kdx/win32.h"

namespace kzf {
namespace {

constexpr size_t kMessageBufferSize = 256;
constexpr const char* kErrorCaption = "ERROR message";
constexpr win32::HWND kNoOwner = 0;

}  // namespace

void ShowErrorMessage(const char* format, ...) {
    std::array<char, kMessageBufferSize> text{};
    va_list args;
    va_start(args, format);
    win32::wvsnprintfA(text.data(), text.size(), format, args);
    va_end(args);
    win32::MessageBoxA(kNoOwner, text.data(), kErrorCaption,
                       win32::MB_TASKMODAL | win32::MB_ICONHAND);
}

}  // namespace kzf
