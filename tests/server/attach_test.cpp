// The server's attach rules: it loads although its modules are missing, and
// its version entry then shows why, every time it is asked.
#include "server_fixture.h"

namespace kdx::test {
namespace {

std::vector<platform::MessageBoxRecord> Boxes() {
    return platform::MessageBoxes();
}

class AttachTest : public ::testing::Test {
  protected:
    // Runs after a failed assertion too, and unloads the server while the module folder still
    // exists. DetachReleasesTheModules has already called Free by then, so Free must accept a
    // second call.
    void TearDown() override { api_.Free(); }
    ModuleFolder folder_;
    ServerApi api_;
};

TEST_F(AttachTest, WithoutTheLibraryTheVersionEntryRefusesAndSaysWhy) {
    folder_.LinkBuiltModule("zt_serv.so");
    folder_.LinkTestModule("server/hw", "kdx_hw.so");
    // Empties the message box log, so the counts below start from zero.
    kdx_host_clear_logs();
    ASSERT_TRUE(api_.Load());
    EXPECT_TRUE(Boxes().empty());  // nothing is shown at load
    // The count must rise from 1 to 2, which shows that the second call reports the failure again
    // instead of staying silent.
    for (int ask = 1; ask <= 2; ++ask) {
        VersionInfo info{0x11111111, 7, kVersionInfoSize};
        EXPECT_EQ(api_.version(&info), 1);
        EXPECT_EQ(info.version, 0x11111111u);  // not filled
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), static_cast<size_t>(ask));
        EXPECT_EQ(boxes.back().text, "ZT_SERV: Unable to load KDX_LIB.DLL!");
        EXPECT_EQ(boxes.back().caption, "tavoERROR message");
        EXPECT_EQ(boxes.back().style, win32::MB_TASKMODAL | win32::MB_ICONHAND);
        EXPECT_EQ(boxes.back().owner, 0u);
    }
}

// The library is present here and only the hardware module is missing, which pins the load order:
// hardware first, and no attempt at the library once that fails.
TEST_F(AttachTest, WithoutTheHardwareOutputTheLibraryIsNotTried) {
    folder_.LinkBuiltModule("zt_serv.so");
    folder_.LinkTestModule("server/lib", "kdx_lib.so");
    kdx_host_clear_logs();
    ASSERT_TRUE(api_.Load());
    VersionInfo info{0, 0, kVersionInfoSize};
    EXPECT_EQ(api_.version(&info), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes().back().text, "ZT_SERV: Unable to load KDX_HW.DLL!");
    // The message alone would not prove that the library stayed unloaded, so the list of loaded
    // modules is searched as well.
    for (const auto& module : platform::LoadedModules()) {
        EXPECT_EQ(module.path.find("kdx_lib"), std::string::npos) << module.path;
    }
}

TEST_F(AttachTest, WithoutTheLibraryInstancesStillOpenAndBatchesRun) {
    folder_.LinkBuiltModule("zt_serv.so");
    folder_.LinkTestModule("server/hw", "kdx_hw.so");
    ASSERT_TRUE(api_.Load());
    const uint16_t window = kdx_host_create_window(64, 64, 0);
    const ServerToken token = api_.open(1, window, 0);
    ASSERT_NE(token, kNoServerInstance);
    Batch batch;
    // Add returns the record's position, which is needed after the dispatch to read the answer
    // from the same batch.
    const size_t ginit = batch.Add(stream::kCodeGinit, stream::kGinitLength);
    // The dispatch itself succeeds; the failure appears only in the status field of the GINIT
    // record.
    EXPECT_EQ(api_.dispatch(token, batch.Count(), batch.Data()), kServerOk);
    EXPECT_EQ(batch.Answer(ginit, stream::kGinitStatus), stream::kGinitFailed);
    EXPECT_EQ(api_.close(1, token), kServerOk);
    kdx_host_destroy_window(window);
}

TEST_F(AttachTest, DetachReleasesTheModules) {
    folder_.LinkBuiltModule("zt_serv.so");
    folder_.LinkTestModule("server/hw", "kdx_hw.so");
    folder_.LinkTestModule("server/lib", "kdx_lib.so");
    ASSERT_TRUE(api_.Load());
    // Three modules are the server plus the two it loaded itself; freeing the server must release
    // those two as well.
    EXPECT_EQ(platform::LoadedModules().size(), 3u);
    api_.Free();
    EXPECT_TRUE(platform::LoadedModules().empty());
}

}  // namespace
}  // namespace kdx::test
