// The server over the real KDX_HW and KDX_LIB: binding a window, the first
// batch's copy of the cleared frame buffer with the logo over it, and the
// release. Skipped while those modules are not built.
#include <filesystem>

#include "server_fixture.h"

namespace kdx::test {
namespace {

// Wide enough for the 128 by 48 logo with a margin on each side, so the corner pixel (0,0) stays
// outside it.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Stands apart from ServerTest because no spies are linked here: results are read from the
// configuration and from the window's pixels instead of from a call log.
class RealModulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only these two lead to a skip. If the server module is absent, the link below points
        // nowhere and the test fails at Load.
        for (const char* file : {"kdx_lib.so", "kdx_hw.so"}) {
            if (!std::filesystem::exists(BuiltModuleDir() + "/" + file)) {
                // Returns from SetUp and skips the test body, but TearDown still runs. It must
                // therefore cope with a window of 0 and a server that was never loaded.
                GTEST_SKIP() << file << " is not built";
            }
        }
        // The links have to be in place before Load, since ModuleFolder has already pointed
        // KDX_MODULE_DIR at this folder.
        for (const char* file : {"zt_serv.so", "kdx_lib.so", "kdx_hw.so"}) {
            folder_.LinkBuiltModule(file);
        }
        kdx_host_clear_logs();
        ASSERT_TRUE(api_.Load());
        VersionInfo info{0, 0, kVersionInfoSize};
        ASSERT_EQ(api_.version(&info), 0) << "the server could not bind the real modules";
        window_ = kdx_host_create_window(kWidth, kHeight, 0);
        ASSERT_NE(window_, 0);
    }
    void TearDown() override {
        if (window_ != 0) {
            kdx_host_destroy_window(window_);
        }
        api_.Free();
    }
    // Sends a batch of one binding record and returns the status the server wrote into it.
    int16_t Bind(ServerToken token, int16_t mode) {
        Batch batch;
        const size_t ginit = batch.Add(stream::kCodeGinit, stream::kGinitLength);
        batch.Word(ginit, stream::kGinitMode, mode);
        api_.dispatch(token, batch.Count(), batch.Data());
        return batch.Answer(ginit, stream::kGinitStatus);
    }
    uint32_t Pixel(int x, int y) {
        std::vector<uint32_t> pixels(kWidth * kHeight);
        kdx_host_read_window(window_, pixels.data(), pixels.size());
        // Rows are kWidth pixels long and follow each other: (16,36) is at 36 * 160 + 16 = 5776.
        return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
    }
    ServerConfig Config(ServerToken token) {
        ServerConfig config{};
        api_.config(token, kConfigRead, &config);
        return config;
    }

    ModuleFolder folder_;
    ServerApi api_;
    uint16_t window_ = 0;
};

TEST_F(RealModulesTest, BindingTakesTheWindowSizeAndShowsTheLogo) {
    const ServerToken token = api_.open(kThunkOwnerKey, window_, 0);
    // Mode 0 sizes the frame buffer from the window, here 161 by 121, and replaces the desktop
    // size the instance was opened with.
    ASSERT_EQ(Bind(token, 0), stream::kGinitReady);
    const ServerConfig config = Config(token);
    // The frame buffer reaches the client area's right and bottom edges inclusive.
    EXPECT_EQ(config.width, kWidth + 1);
    EXPECT_EQ(config.height, kHeight + 1);
    EXPECT_EQ(config.bitsPerPixel, 8);
    // The logo is centred over the copied frame buffer.
    EXPECT_EQ(Pixel((kWidth - 128) / 2, (kHeight - 48) / 2), 0x102050u);
    // The logo starts at (16,36), so a corner in another colour shows that the window was not
    // simply filled with the logo's ground.
    EXPECT_NE(Pixel(0, 0), 0x102050u);
    EXPECT_EQ(api_.close(kThunkOwnerKey, token), kServerOk);
}

TEST_F(RealModulesTest, ModeTenSizesTheFrameBufferToTheScreen) {
    int width = 0;
    int height = 0;
    int bits = 0;
    ASSERT_EQ(kdx_host_get_screen(&width, &height, &bits), 0);
    const ServerToken token = api_.open(kThunkOwnerKey, window_, 0);
    // From mode 10 on the window's size no longer matters. The result is exactly the screen size,
    // without the extra 1 that mode 0 adds.
    ASSERT_EQ(Bind(token, 10), stream::kGinitReady);
    const ServerConfig config = Config(token);
    EXPECT_EQ(config.width, width);
    EXPECT_EQ(config.height, height);
}

// The same token is bound twice with a release in between, so the real library has to accept a
// window again after it was unregistered.
TEST_F(RealModulesTest, ReleaseAndRebind) {
    const ServerToken token = api_.open(kThunkOwnerKey, window_, 0);
    ASSERT_EQ(Bind(token, 0), stream::kGinitReady);
    Batch release;
    release.Add(stream::kCodeGclose, stream::kGcloseLength);
    EXPECT_EQ(api_.dispatch(token, release.Count(), release.Data()), kServerOk);
    EXPECT_EQ(Bind(token, 0), stream::kGinitReady);
    EXPECT_EQ(api_.close(kThunkOwnerKey, token), kServerOk);
}

}  // namespace
}  // namespace kdx::test
