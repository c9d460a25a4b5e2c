// The whole host path: the adapter's GINIT and GCLOSE carried by the generic
// thunk through TAVOTH32 to the server, over the real KDX_LIB and KDX_HW.
// Skipped while any of those modules is not built.
#include <filesystem>

#include "server_fixture.h"

namespace kdx::test {
namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;

class EndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* file :
             {"tavow2w.so", "tavoth32.so", "zt_serv.so", "kdx_lib.so", "kdx_hw.so"}) {
            if (!std::filesystem::exists(BuiltModuleDir() + "/" + file)) {
                GTEST_SKIP() << file << " is not built";
            }
            folder_.LinkBuiltModule(file);
        }
        window_ = kdx_host_create_window(kWidth, kHeight, 0);
        ASSERT_NE(window_, 0);
        // The host's device block: its drawing window is the word at offset 2.
        gdiInfo_[1] = window_;
        ASSERT_EQ(kdx_host_export("SWDEVICE", "_GDIINFO", gdiInfo_), 0);
        kdx_host_clear_logs();
        adapter_ = kdx_host_load_module("tavow2w.dll");
        ASSERT_NE(adapter_, nullptr);
        ginit_ = reinterpret_cast<Ginit>(kdx_host_get_proc(adapter_, "GINIT"));
        gclose_ = reinterpret_cast<void (*)()>(kdx_host_get_proc(adapter_, "GCLOSE"));
        ASSERT_NE(ginit_, nullptr);
        ASSERT_NE(gclose_, nullptr);
    }
    void TearDown() override {
        if (adapter_ != nullptr) {
            kdx_host_free_module(adapter_);
        }
        if (window_ != 0) {
            kdx_host_destroy_window(window_);
        }
    }
    uint32_t Pixel(int x, int y) {
        std::vector<uint32_t> pixels(kWidth * kHeight);
        kdx_host_read_window(window_, pixels.data(), pixels.size());
        return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
    }

    using Ginit = void (*)(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t*, char*);
    ModuleFolder folder_;
    uint16_t gdiInfo_[16] = {};
    uint16_t window_ = 0;
    void* adapter_ = nullptr;
    Ginit ginit_ = nullptr;
    void (*gclose_)() = nullptr;
};

TEST_F(EndToEndTest, GinitBindsTheWindowAndShowsTheLogo) {
    int16_t status = 0x5555;
    ginit_(0, 0, 0, 0, 0, &status, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(platform::MessageBoxes().empty());
    EXPECT_EQ(Pixel((kWidth - 128) / 2, (kHeight - 48) / 2), 0x102050u);
    gclose_();
    EXPECT_FALSE(win32::IsWindowVisible(window_));
}

}  // namespace
}  // namespace kdx::test
