// The adapter over the real thunk and server: the start and end of an
// instance, and answers that cross the whole host path.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "kdx/host.h"
#include "kdx/tavow2w.h"

namespace {

// Takes the adapter module through a full life over its built dependencies: open with GINIT, read
// and change the drawing mode, close with GCLOSE, open again. SetUp() creates a host window,
// publishes its handle in the _GDIINFO bytes and loads the module; Init() and the test then call
// entries looked up by name in that module. TearDown() undoes these steps, and the test is skipped
// where one of the four libraries is absent.
bool RealPathBuilt() {
    for (const char* stem : {"tavoth32", "zt_serv", "kdx_lib", "kdx_hw"}) {
        if (!std::filesystem::exists(std::filesystem::path(KDX_ADAPTER_MODULE_DIR) /
                                     (std::string(stem) + ".so"))) {
            return false;
        }
    }
    return true;
}

class RealPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!RealPathBuilt()) {
            GTEST_SKIP() << "the thunk and server are not built";
        }
        window_ = kdx_host_create_window(200, 100, 0);
        ASSERT_NE(window_, 0);
        // The handle goes in low byte first: 0x1234 is stored as 0x34, 0x12.
        gdiInfo_[2] = static_cast<uint8_t>(window_);
        gdiInfo_[3] = static_cast<uint8_t>(window_ >> 8);
        kdx_host_export("SWDEVICE", "_GDIINFO", gdiInfo_.data());
        adapter_ =
            kdx_host_load_module((std::string(KDX_ADAPTER_MODULE_DIR) + "/tavow2w.dll").c_str());
        ASSERT_NE(adapter_, nullptr);
    }
    void TearDown() override {
        // gtest runs TearDown() even after a skipped or failed SetUp(), so both handles may still
        // be unset here.
        if (adapter_ != nullptr) {
            kdx_host_free_module(adapter_);
        }
        kdx_host_export("SWDEVICE", "_GDIINFO", nullptr);
        if (window_ != 0) {
            kdx_host_destroy_window(window_);
        }
    }
    template <typename Fn>
    Fn Entry(const char* name) {
        return reinterpret_cast<Fn>(kdx_host_get_proc(adapter_, name));
    }
    int16_t Init() {
        // 99 is neither of the expected answers, so a GINIT that leaves the status unwritten fails
        // the test.
        int16_t status = 99;
        char text[4] = "abc";
        Entry<decltype(&GINIT)>("GINIT")(0, 0, 0, 0, 0, &status, text);
        return status;
    }

    uint16_t window_ = 0;
    void* adapter_ = nullptr;
    std::array<uint8_t, 8> gdiInfo_{};
};

TEST_F(RealPathTest, GinitBindsTheWindowAndASecondOneIsRefused) {
    EXPECT_EQ(Init(), 0);
    EXPECT_EQ(Init(), -1);
    int16_t mode = 0;
    Entry<decltype(&QDRWMODE)>("QDRWMODE")(&mode);
    EXPECT_EQ(mode, 42);
    Entry<decltype(&SDRWMODE)>("SDRWMODE")(1);
    Entry<decltype(&QDRWMODE)>("QDRWMODE")(&mode);
    EXPECT_EQ(mode, 1);
    Entry<decltype(&GCLOSE)>("GCLOSE")();
    // A closed instance can be opened again.
    EXPECT_EQ(Init(), 0);
    Entry<decltype(&GCLOSE)>("GCLOSE")();
}

}  // namespace
