// GlobalMemoryStatus from the real machine.
//
// Physical memory: total and available ("MemAvailable" of /proc/meminfo, else
// free plus buffers). Page file: physical plus swap, as the platform's commit
// limit counts them. Virtual: the process's address space (its RLIMIT_AS when
// one is set, else the 47-bit user address space of x86-64), and what the
// process has not yet mapped of it (VmSize of /proc/self/status).
#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "kdx/win32_kernel.h"

namespace kdx::kernel {
namespace {

constexpr uint64_t kUserAddressSpace = uint64_t{1} << 47;
constexpr uint64_t kKilobyte = 1024;
constexpr win32::DWORD kFullLoad = 100;

// A "Name:   1234 kB" line of a /proc file, in bytes.
std::optional<uint64_t> ProcKilobytes(const char* file, std::string_view name) {
    FILE* stream = std::fopen(file, "r");
    if (stream == nullptr) {
        return std::nullopt;
    }
    std::optional<uint64_t> result;
    char line[256];
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        const std::string_view text(line);
        if (text.size() > name.size() && text.substr(0, name.size()) == name &&
            text[name.size()] == ':') {
            unsigned long long kilobytes = 0;
            if (std::sscanf(line + name.size() + 1, "%llu", &kilobytes) == 1) {
                result = kilobytes * kKilobyte;
            }
            break;
        }
    }
    std::fclose(stream);
    return result;
}

uint64_t AddressSpaceLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        return std::min<uint64_t>(limit.rlim_cur, kUserAddressSpace);
    }
    return kUserAddressSpace;
}

}  // namespace
}  // namespace kdx::kernel

namespace win32 {

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (status == nullptr) {
        return;
    }
    std::memset(status, 0, sizeof *status);
    status->dwLength = sizeof *status;
    struct sysinfo info {};
    if (sysinfo(&info) != 0) {
        return;
    }
    const uint64_t unit = info.mem_unit != 0 ? info.mem_unit : 1;
    const uint64_t totalPhysical = uint64_t{info.totalram} * unit;
    const uint64_t availablePhysical =
        std::min(totalPhysical, kdx::kernel::ProcKilobytes("/proc/meminfo", "MemAvailable")
                                    .value_or((uint64_t{info.freeram} + info.bufferram) * unit));
    status->dwTotalPhys = totalPhysical;
    status->dwAvailPhys = availablePhysical;
    status->dwTotalPageFile = totalPhysical + uint64_t{info.totalswap} * unit;
    status->dwAvailPageFile = availablePhysical + uint64_t{info.freeswap} * unit;
    if (totalPhysical != 0) {
        status->dwMemoryLoad = static_cast<DWORD>(
            kdx::kernel::kFullLoad - availablePhysical * kdx::kernel::kFullLoad / totalPhysical);
    }
    const uint64_t totalVirtual = kdx::kernel::AddressSpaceLimit();
    const uint64_t mapped = kdx::kernel::ProcKilobytes("/proc/self/status", "VmSize").value_or(0);
    status->dwTotalVirtual = totalVirtual;
    status->dwAvailVirtual = mapped < totalVirtual ? totalVirtual - mapped : 0;
}

}  // namespace win32
