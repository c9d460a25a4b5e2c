// Named exports of the host program's own modules (such as SWDEVICE _GDIINFO).
#include <string>

#include "kdx/host.h"
#include "kdx/win32_kernel.h"
#include "kernel/kernel_state.h"
#include "kernel/text_util.h"

namespace win32 {

void* GetHostExport(const char* module, const char* name) {
    if (module == nullptr || name == nullptr) {
        return nullptr;
    }
    auto& table = kdx::kernel::Kernel().hostExports;
    std::lock_guard guard(table.lock);
    const auto found = table.exports.find({kdx::kernel::Lowercase(module), name});
    return found == table.exports.end() ? nullptr : found->second;
}

}  // namespace win32

// Module names compare without regard to case, export names exactly. A null
// address withdraws the export. 0 = done, -1 = no module or export name.
extern "C" KDX_HOST_API int kdx_host_export(const char* module, const char* name, void* address) {
    if (module == nullptr || name == nullptr || module[0] == '\0' || name[0] == '\0') {
        return -1;
    }
    auto& table = kdx::kernel::Kernel().hostExports;
    std::lock_guard guard(table.lock);
    std::pair<std::string, std::string> key{kdx::kernel::Lowercase(module), name};
    if (address == nullptr) {
        table.exports.erase(key);
    } else {
        table.exports[std::move(key)] = address;
    }
    return 0;
}
