// Debug output and message boxes: recorded for hosts and tests, never blocking.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kdx/host.h"
#include "kdx/win32_kernel.h"
#include "kernel/kernel_state.h"
#include "kernel/text_util.h"

namespace kdx::kernel {
namespace {

constexpr const char* kDebugVariable = "KDX_DEBUG";
// The debug log keeps its newest megabyte.
constexpr size_t kDebugLogLimit = 1u << 20;
constexpr size_t kMessageBoxLimit = 1024;
// A caption or text longer than this is cut when recorded.
constexpr size_t kMessageTextLimit = 4096;
// MessageBoxA's caption when the caller gives none.
constexpr const char* kDefaultCaption = "Error";

bool DebugEchoEnabled() {
    const char* value = std::getenv(kDebugVariable);
    return value != nullptr && value[0] == '1';
}

std::string Bounded(const char* text) {
    if (text == nullptr) {
        return {};
    }
    return std::string(std::string_view(text).substr(0, kMessageTextLimit));
}

// Control characters that would break the one-line-per-box log are written
// as escapes there; the records keep the text as given.
void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
                break;
        }
    }
}

std::string MessageLogText(const DiagnosticsState& diagnostics) {
    std::string log;
    for (const auto& box : diagnostics.messageBoxes) {
        AppendEscaped(log, box.caption);
        log += '\t';
        AppendEscaped(log, box.text);
        log += '\n';
    }
    return log;
}

// Like snprintf: copies what fits (always terminated when capacity > 0) and
// answers the length of the whole text, so a result >= capacity means "cut".
size_t CopyLog(const std::string& log, char* buffer, size_t capacity) {
    CopyTerminated(log, buffer, capacity);
    return log.size();
}

}  // namespace
}  // namespace kdx::kernel

namespace win32 {

void OutputDebugStringA(const char* text) {
    if (text == nullptr) {
        return;
    }
    const std::string_view piece(text);
    auto& diagnostics = kdx::kernel::Kernel().diagnostics;
    {
        std::lock_guard guard(diagnostics.lock);
        std::string& log = diagnostics.debugLog;
        log.append(piece);
        if (log.size() > kdx::kernel::kDebugLogLimit) {
            log.erase(0, log.size() - kdx::kernel::kDebugLogLimit);
        }
    }
    if (kdx::kernel::DebugEchoEnabled()) {
        std::fwrite(piece.data(), 1, piece.size(), stderr);
        std::fflush(stderr);
    }
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    kdx::platform::MessageBoxRecord record{owner, type,
                                           caption != nullptr
                                               ? kdx::kernel::Bounded(caption)
                                               : std::string(kdx::kernel::kDefaultCaption),
                                           kdx::kernel::Bounded(text)};
    std::fprintf(stderr, "%s: %s\n", record.caption.c_str(), record.text.c_str());
    std::fflush(stderr);
    auto& diagnostics = kdx::kernel::Kernel().diagnostics;
    std::lock_guard guard(diagnostics.lock);
    diagnostics.messageBoxes.push_back(std::move(record));
    if (diagnostics.messageBoxes.size() > kdx::kernel::kMessageBoxLimit) {
        diagnostics.messageBoxes.pop_front();
    }
    return IDOK;
}

}  // namespace win32

namespace kdx::platform {

std::vector<MessageBoxRecord> MessageBoxes() {
    auto& diagnostics = kernel::Kernel().diagnostics;
    std::lock_guard guard(diagnostics.lock);
    return {diagnostics.messageBoxes.begin(), diagnostics.messageBoxes.end()};
}

}  // namespace kdx::platform

// Both logs answer the length of the whole log (terminator not counted) and copy
// as much as fits into `capacity` bytes, always terminated; a null buffer or a
// capacity of 0 only asks for the length.
extern "C" KDX_HOST_API size_t kdx_host_message_log(char* buffer, size_t capacity) {
    auto& diagnostics = kdx::kernel::Kernel().diagnostics;
    std::lock_guard guard(diagnostics.lock);
    return kdx::kernel::CopyLog(kdx::kernel::MessageLogText(diagnostics), buffer, capacity);
}

extern "C" KDX_HOST_API size_t kdx_host_debug_log(char* buffer, size_t capacity) {
    auto& diagnostics = kdx::kernel::Kernel().diagnostics;
    std::lock_guard guard(diagnostics.lock);
    return kdx::kernel::CopyLog(diagnostics.debugLog, buffer, capacity);
}

extern "C" KDX_HOST_API void kdx_host_clear_logs(void) {
    auto& diagnostics = kdx::kernel::Kernel().diagnostics;
    std::lock_guard guard(diagnostics.lock);
    diagnostics.debugLog.clear();
    diagnostics.messageBoxes.clear();
}
