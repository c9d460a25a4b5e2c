// GlobalMemoryStatus reports the machine and this process's address space.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "kdx/win32.h"

namespace {

// Checks the reported figures against one another, then against a known change in the process. The
// reservation is 256 MiB, large enough to stand out from other mappings that come and go.
constexpr size_t kReservation = size_t{256} << 20;

win32::MEMORYSTATUS Status() {
    // Zeroed first, so the dwLength checked later must come from the call.
    win32::MEMORYSTATUS status{};
    win32::GlobalMemoryStatus(&status);
    return status;
}

TEST(MemoryStatus, FiguresAreConsistent) {
    const auto status = Status();
    EXPECT_EQ(status.dwLength, sizeof status);
    EXPECT_GT(status.dwTotalPhys, 0u);
    EXPECT_GT(status.dwAvailPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_GE(status.dwTotalPageFile, status.dwTotalPhys);
    EXPECT_GE(status.dwAvailPageFile, status.dwAvailPhys);
    EXPECT_LE(status.dwAvailPageFile, status.dwTotalPageFile);
    EXPECT_GT(status.dwTotalVirtual, 0u);
    EXPECT_GT(status.dwAvailVirtual, 0u);
    EXPECT_LT(status.dwAvailVirtual, status.dwTotalVirtual);
    win32::GlobalMemoryStatus(nullptr);
}

TEST(MemoryStatus, MappingMemoryLeavesLessAddressSpace) {
    const auto before = Status();
    void* reserved =
        mmap(nullptr, kReservation, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    const auto during = Status();
    munmap(reserved, kReservation);
    EXPECT_EQ(during.dwTotalVirtual, before.dwTotalVirtual);
    // Allows 16 MiB of unrelated change, so the available space must fall by at least 240 MiB.
    EXPECT_LE(during.dwAvailVirtual + kReservation, before.dwAvailVirtual + (size_t{16} << 20));
}

}  // namespace
