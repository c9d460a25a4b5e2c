// TAVOTH32 over a missing, an old, a probing and the real server.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kdx/win16.h"
#include "server_fixture.h"

namespace kdx::test {
namespace {

// The thunk module and its entry points, called as plain functions. The pointers are null until
// Load succeeds, and Free does not reset them, so they must not be called after it.
struct ThunkApi {
    void* module = nullptr;
    int32_t (*version)(VersionInfo*) = nullptr;
    uint32_t (*thunkVersion)(uint32_t) = nullptr;
    uint32_t (*open)(uint32_t, uint32_t) = nullptr;
    uint32_t (*close)(uint32_t) = nullptr;
    uint32_t (*config)(uint32_t, uint32_t, uint32_t) = nullptr;
    uint32_t (*dispatch)(uint32_t, uint32_t, uint32_t, uint32_t) = nullptr;
    uint32_t (*wndProc)(uint32_t, uint32_t, uint32_t, uint32_t) = nullptr;

    // The pointer type is deduced from the member passed in, so the member's declaration alone
    // fixes the signature. The cast is unchecked: a declaration that differs from the export still
    // compiles.
    template <typename Proc>
    void Bind(Proc& proc, const char* name) {
        proc = reinterpret_cast<Proc>(kdx_host_get_proc(module, name));
    }
    bool Load() {
        module = kdx_host_load_module("tavoth32.dll");
        if (module == nullptr) {
            return false;
        }
        Bind(version, "GetVersionInfo");
        Bind(thunkVersion, "ThunkGetVersionInfo");
        Bind(open, "ThunkOpenZentarServer");
        Bind(close, "ThunkCloseZentarServer");
        Bind(config, "ThunkConfigZentarServer");
        Bind(dispatch, "ThunkDispatchZentarEvent");
        Bind(wndProc, "ThunkZentarServerWndProc");
        // A missing export makes the load fail here, so the tests can call the pointers without
        // checking them.
        return version && thunkVersion && open && close && config && dispatch && wndProc;
    }
    // Clearing the handle makes a second call harmless, and TearDown can call it even when the
    // load failed.
    void Free() {
        if (module != nullptr) {
            kdx_host_free_module(module);
        }
        module = nullptr;
    }
};

// A block of 16-bit memory: a heap block with a selector over exactly it.
class Segment {
  public:
    // The selector's limit is the last valid offset, hence size - 1: 64 bytes give a limit of 63.
    // A size of 0 would wrap, so at least one byte is needed. make_unique zero-fills the block,
    // which the "first=0" expectations below rely on.
    explicit Segment(size_t size) : size_(size), block_(std::make_unique<uint8_t[]>(size)) {
        selector_ = win32::AllocSelectorFor(block_.get(), static_cast<win32::DWORD>(size - 1));
    }
    // Runs before the members are destroyed, so the selector is gone before its memory is.
    ~Segment() { win32::FreeSelectorFor(selector_); }
    // Builds a 16:16 address, selector in the high word and offset in the low: selector 0x010F
    // with offset 8 gives 0x010F0008. The offset must stay below 65536 or it would alter the
    // selector; it is not checked against the block, so tests can point near or past its end.
    uint32_t Address(size_t offset) const {
        return (static_cast<uint32_t>(selector_) << 16) | static_cast<uint32_t>(offset);
    }
    uint8_t* Data() { return block_.get(); }
    size_t Size() const { return size_; }

  private:
    size_t size_;
    std::unique_ptr<uint8_t[]> block_;
    win32::WORD selector_ = 0;
};

// Demands exactly one box, so an additional message fails the test as well. The size is compared
// first, which keeps boxes[0] from being read when there is none.
bool OnlyBox(const char* caption, const char* text) {
    const auto boxes = platform::MessageBoxes();
    return boxes.size() == 1 && boxes[0].caption == caption && boxes[0].text == text &&
           boxes[0].style == (win32::MB_TASKMODAL | win32::MB_ICONHAND) && boxes[0].owner == 0;
}

class ThunkTest : public ::testing::Test {
  protected:
    void TearDown() override {
        thunk_.Free();
        // The family set by TranslatorTest belongs to the process and would otherwise carry over
        // into later tests.
        unsetenv("KDX_PLATFORM");
    }
    // The thunk layer over the server in `serverFolder` (empty: no server).
    void LoadOver(const std::string& serverFolder) {
        // The modules have to be in the folder before Load, because the thunk looks for its server
        // while it is being loaded. The logs are cleared just before, so the message boxes seen
        // afterwards come from this load.
        folder_.LinkBuiltModule("tavoth32.so");
        if (!serverFolder.empty()) {
            folder_.LinkTestModule(serverFolder, "zt_serv.so");
        }
        kdx_host_clear_logs();
        ASSERT_TRUE(thunk_.Load());
    }
    std::string ProbeLog() {
        // Loads the probe a second time to reach the copy the thunk already holds, whose log is a
        // static in that module. The text is copied before the module is freed, since the pointer
        // leads into it.
        void* server = kdx_host_load_module("zt_serv.dll");
        const auto log =
            reinterpret_cast<const char* (*)()>(kdx_host_get_proc(server, "Probe_Log"));
        std::string text = log != nullptr ? log() : "";
        kdx_host_free_module(server);
        return text;
    }

    ModuleFolder folder_;
    ThunkApi thunk_;
};

// What a caller gets with no server: open gives 0, meaning no instance, the window procedure gives
// 0, and the other forwarded calls give 1. Asking for the version through a flat pointer still
// succeeds, because the thunk answers that itself.
void ExpectEveryExportAnswersWithoutServer(ThunkApi& thunk) {
    Segment segment(64);
    EXPECT_EQ(thunk.open(5, 6), 0u);
    EXPECT_EQ(thunk.close(1), 1u);
    EXPECT_EQ(thunk.config(1, 2, segment.Address(0)), 1u);
    EXPECT_EQ(thunk.dispatch(1, 1, 4, segment.Address(0)), 1u);
    EXPECT_EQ(thunk.thunkVersion(segment.Address(0)), 1u);
    EXPECT_EQ(thunk.wndProc(1, 2, 3, 4), 0u);
    VersionInfo info{0, 0, kVersionInfoSize};
    EXPECT_EQ(thunk.version(&info), 0);
    EXPECT_EQ(info.version, 0x30001u);
}

TEST_F(ThunkTest, WithoutServerItLoadsAndSaysSo) {
    LoadOver("");
    EXPECT_TRUE(OnlyBox("ERROR message", "TAVOTH32: Unable to load ZT_SERV.DLL!"));
    ExpectEveryExportAnswersWithoutServer(thunk_);
}

TEST_F(ThunkTest, AServerOfVersionThreeOneIsRefused) {
    LoadOver("thunk/old");
    EXPECT_TRUE(OnlyBox("ERROR message", "TAVOTH32: Unable to load ZT_SERV.DLL!"));
    // Refusing the server includes unloading it: no module of that name may remain.
    for (const auto& module : platform::LoadedModules()) {
        EXPECT_EQ(module.path.find("zt_serv"), std::string::npos) << module.path;
    }
    ExpectEveryExportAnswersWithoutServer(thunk_);
}

TEST_F(ThunkTest, ItsOwnVersionIsThreeOne) {
    LoadOver("thunk/probe");
    VersionInfo info{0, 0, kVersionInfoSize};
    EXPECT_EQ(thunk_.version(&info), 0);
    // The probe reports 3.2, so 3.1 shows that the answer is the thunk's own and not passed on
    // from the server.
    EXPECT_EQ(info.version, 0x30001u);
    EXPECT_EQ(info.reserved, -1);
    EXPECT_EQ(info.size, 12u);
}

TEST_F(ThunkTest, VersionThroughA1616Address) {
    LoadOver("thunk/probe");
    Segment segment(32);
    // The record takes 12 bytes from offset 4, ending at 16, well inside the 32.
    EXPECT_EQ(thunk_.thunkVersion(segment.Address(4)), 0u);
    VersionInfo info{};
    std::memcpy(&info, segment.Data() + 4, sizeof(info));
    EXPECT_EQ(info.version, 0x30001u);
    EXPECT_EQ(info.reserved, -1);
    EXPECT_EQ(info.size, 12u);
}

// The record is 12 bytes: one that does not fit in the segment is not written.
TEST_F(ThunkTest, VersionRecordRunningPastTheSegmentIsNotWritten) {
    LoadOver("thunk/probe");
    Segment segment(16);
    std::memset(segment.Data(), 0xAB, segment.Size());
    // 8 + 12 = 20 runs past the 16 bytes. The call still returns 0, so the untouched 0xAB fill is
    // what proves that nothing was written, not even the part that would fit.
    EXPECT_EQ(thunk_.thunkVersion(segment.Address(8)), 0u);
    for (size_t i = 0; i < segment.Size(); ++i) {
        EXPECT_EQ(segment.Data()[i], 0xAB) << i;
    }
}

TEST_F(ThunkTest, OpenAndCloseForwardWithTheThunkKey) {
    LoadOver("thunk/probe");
    EXPECT_EQ(thunk_.open(0x55, 0x66), 0x4321u);
    EXPECT_EQ(thunk_.close(0x4321), 5u);
    // The caller passes just the window and host instance; the thunk adds the key 16962 (0x4242)
    // to both calls. In decimal, 0x55 is 85, 0x66 is 102 and 0x4321 is 17185. The probe's results
    // come back unchanged.
    EXPECT_EQ(ProbeLog(), "Open(16962,85,102)\nClose(16962,17185)\n");
}

TEST_F(ThunkTest, ConfigurationReachesTheBlockInPlace) {
    LoadOver("thunk/probe");
    Segment segment(64);
    const int32_t width = 1234;
    std::memcpy(segment.Data() + 8, &width, sizeof(width));
    EXPECT_EQ(thunk_.config(7, 2, segment.Address(8)), 6u);
    EXPECT_EQ(ProbeLog(), "Config(7,2,1234)\n");
    // The block is six 32-bit words, so its last word lies 20 bytes in. Finding the probe's 0x77
    // there shows that the server wrote to the segment's own memory.
    int32_t last = 0;
    std::memcpy(&last, segment.Data() + 8 + 20, sizeof(last));
    EXPECT_EQ(last, 0x77);
}

TEST_F(ThunkTest, ConfigurationBlockRunningPastTheSegmentIsRefused) {
    LoadOver("thunk/probe");
    Segment segment(32);
    // Refusal is 0 here, unlike the 1 given when there is no server, and the empty log confirms
    // that the probe was not called.
    EXPECT_EQ(thunk_.config(7, 2, segment.Address(16)), 0u);  // 24 bytes from 16 > 32
    EXPECT_EQ(thunk_.config(7, 2, 0x00000010), 0u);           // no such selector
    EXPECT_EQ(ProbeLog(), "");
}

TEST_F(ThunkTest, DispatchForwardsTheBatchAndDropsTheServersResult) {
    LoadOver("thunk/probe");
    Segment segment(100);
    segment.Data()[10] = 42;
    // The probe returns 3, yet the caller gets 0. The length 60 serves for the bounds check, 10 +
    // 60 = 70 within 100, while the extent the server sees is 100 - 10 = 90.
    EXPECT_EQ(thunk_.dispatch(7, 3, 60, segment.Address(10)), 0u);
    // The server sees the batch in place, up to the end of the segment.
    EXPECT_EQ(ProbeLog(), "Dispatch(7,3,first=42,extent=90)\n");
}

TEST_F(ThunkTest, DispatchOfNoRecordsStillCallsTheServer) {
    LoadOver("thunk/probe");
    Segment segment(16);
    EXPECT_EQ(thunk_.dispatch(7, 0, 0, segment.Address(0)), 0u);
    EXPECT_EQ(ProbeLog(), "Dispatch(7,0,first=0,extent=16)\n");
}

TEST_F(ThunkTest, ABatchRunningPastTheSegmentIsNotExecuted) {
    LoadOver("thunk/probe");
    Segment segment(64);
    // 32 + 40 = 72 exceeds 64. Dispatch returns 0 for an executed batch too, so the empty log is
    // the evidence that this one was dropped.
    EXPECT_EQ(thunk_.dispatch(7, 2, 40, segment.Address(32)), 0u);
    EXPECT_EQ(ProbeLog(), "");
}

TEST_F(ThunkTest, WindowProcedureForwardsNothing) {
    LoadOver("thunk/probe");
    // The probe's own procedure would log a line and return 9; neither may show up.
    EXPECT_EQ(thunk_.wndProc(1, win32::WM_PAINT, 0, 0), 0u);
    EXPECT_EQ(ProbeLog(), "");
}

// On the Windows 95 family the segment is fixed for the call and released
// after it; on NT the translation is simply left.
struct TranslatorCase {
    // The value for KDX_PLATFORM, and whether the segment's translation should still exist once
    // the call has returned.
    const char* family;
    bool liveAfterwards;
};

// GoogleTest finds this by argument-dependent lookup and prints the family name in place of the
// struct's raw bytes.
void PrintTo(const TranslatorCase& c, std::ostream* out) {
    *out << c.family;
}

class TranslatorTest : public ThunkTest, public ::testing::WithParamInterface<TranslatorCase> {};

TEST_P(TranslatorTest, FollowsTheSystemFamily) {
    // Set before the module is loaded, so that it already holds if the thunk asks for the family
    // during its load.
    setenv("KDX_PLATFORM", GetParam().family, 1);
    LoadOver("thunk/probe");
    Segment segment(32);
    EXPECT_EQ(thunk_.dispatch(7, 1, 8, segment.Address(0)), 0u);
    EXPECT_EQ(ProbeLog(), "Dispatch(7,1,first=0,extent=32)\n");
    // During the call the probe saw all 32 bytes in each family; the difference appears only now,
    // where an extent of 0 means that the translation was released.
    EXPECT_EQ(win32::WOWTranslatedExtent(segment.Data()) != 0, GetParam().liveAfterwards);
}

INSTANTIATE_TEST_SUITE_P(Families, TranslatorTest,
                         ::testing::Values(TranslatorCase{"95", false}, TranslatorCase{"98", false},
                                           TranslatorCase{"NT", true}),
                         [](const auto& info) { return std::string(info.param.family); });

// ---- Over the real server -------------------------------------------------------------

class RealServerTest : public ThunkTest {
  protected:
    // Links the real server but not KDX_LIB, which each test adds or leaves out. The tests then
    // call LoadOver with an empty folder name so that no probe is linked as well.
    void SetUp() override {
        folder_.LinkBuiltModule("zt_serv.so");
        folder_.LinkTestModule("server/hw", "kdx_hw.so");
    }
};

TEST_F(RealServerTest, AServerThatCouldNotBindShowsItsMessageThenOurs) {
    LoadOver("");
    const auto boxes = platform::MessageBoxes();
    // The server fails inside the thunk's own load, so its message comes first and the thunk's
    // report follows.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "tavoERROR message");
    EXPECT_EQ(boxes[0].text, "ZT_SERV: Unable to load KDX_LIB.DLL!");
    EXPECT_EQ(boxes[1].caption, "ERROR message");
    EXPECT_EQ(boxes[1].text, "TAVOTH32: Unable to load ZT_SERV.DLL!");
    EXPECT_EQ(thunk_.open(1, 0), 0u);
}

TEST_F(RealServerTest, ABatchCarriedAsTheAdapterCarriesIt) {
    folder_.LinkTestModule("server/lib", "kdx_lib.so");
    LoadOver("");
    EXPECT_TRUE(platform::MessageBoxes().empty());
    const uint16_t window = kdx_host_create_window(64, 48, 0);
    const uint32_t instance = thunk_.open(window, 3);
    ASSERT_NE(instance, 0u);

    // The adapter's buffer with one binding record.
    Segment segment(stream::kBufferSize);
    uint8_t* buffer = segment.Data();
    stream::WriteHeader(buffer, stream::kCodeGinit, stream::kGinitLength);
    // A marker value the server has to replace; it is written again before each dispatch so that
    // an earlier answer cannot pass for a new one.
    stream::WriteI16(buffer, stream::kGinitStatus, 0x5555);
    EXPECT_EQ(thunk_.dispatch(instance, 1, stream::kGinitLength, segment.Address(0)), 0u);
    EXPECT_EQ(stream::ReadI16(buffer, stream::kGinitStatus), stream::kGinitReady);

    // Through the generic thunk, with the 16-bit side's parameters.
    const uint32_t thunk32 = win32::LoadLibraryEx32W("tavoth32.dll", 0, 0);
    const uint32_t proc = win32::GetProcAddress32W(thunk32, "ThunkDispatchZentarEvent");
    stream::WriteI16(buffer, stream::kGinitStatus, 0x5555);
    // The parameters stand in the order of the export's own arguments. The mask 0 in the call
    // below asks for no address conversion, so the 16:16 address arrives as it is and the thunk
    // translates it itself; 4 is the parameter count.
    const win32::DWORD params[4] = {instance, 1, stream::kGinitLength, segment.Address(0)};
    EXPECT_EQ(win32::CallProc32W(params, proc, 0, 4), 0u);
    EXPECT_EQ(stream::ReadI16(buffer, stream::kGinitStatus), stream::kGinitReady);
    // Gives back just the reference taken above; thunk_ still holds its own, so its pointers stay
    // valid for the close.
    win32::FreeLibrary32W(thunk32);

    // A closed instance: the batch is not executed.
    EXPECT_EQ(thunk_.close(instance), 0u);
    stream::WriteI16(buffer, stream::kGinitStatus, 0x5555);
    EXPECT_EQ(thunk_.dispatch(instance, 1, stream::kGinitLength, segment.Address(0)), 0u);
    // Dispatch returns 0 here as well, so the surviving marker is what shows that the record was
    // not processed.
    EXPECT_EQ(stream::ReadI16(buffer, stream::kGinitStatus), 0x5555);
    kdx_host_destroy_window(window);
}

}  // namespace
}  // namespace kdx::test
