/*
 * Drives the drawing modules against a host window and reads back both the window and the frame
 * buffer. One fixture calls the adapter's exports by name and has to flush before pixels are read;
 * the other packs records into a byte block for the server, which answers inside the same block.
 * Both create the window, then load modules; the direct one leaves initialisation and palette to a
 * separate binding call, so a test can act before it. Teardown also runs after a skipped or
 * half-failed setup, closes the session first and destroys the window last.
 */
#include "host_path.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace kdx::test {
namespace {

using HwGetHandleProc = intptr_t (*)(intptr_t surfaceOrWindow, int32_t selector);

// The vector gets its 160 * 120 = 19200 elements before the call, because the host writes through
// a bare pointer and cannot grow it.
Picture ReadWindow(uint16_t window) {
    Picture picture{kClientWidth, kClientHeight, {}};
    picture.rgb.resize(static_cast<size_t>(kClientWidth) * kClientHeight);
    kdx_host_read_window(window, picture.rgb.data(), picture.rgb.size());
    return picture;
}

const uint8_t* FrameBuffer(void* hw, uint16_t window) {
    auto getHandle = reinterpret_cast<HwGetHandleProc>(kdx_host_get_proc(hw, "HW_GetHandle"));
    if (getHandle == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const uint8_t*>(
        getHandle(window, HW_HANDLE_BY_WINDOW + HW_HANDLE_FRAME_BUFFER));
}

// Bytes from one row to the next, rounded up to a multiple of four: (161 + 3) & ~3 = 164. Stepping
// by 161 would slip three bytes further with each row.
constexpr size_t kFrameStride = (kFrameWidth + 3) & ~3;

}  // namespace

// Sizes are compared first because the loop indexes both pictures by the length of a. A flat index
// becomes a position by division: 325 in a picture 160 wide is (5, 2).
std::string Mismatch(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) {
        return "sizes differ";
    }
    int count = 0;
    std::string first;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        // The increment stands behind the &&, so equal pixels are not counted, and its old value
        // of zero picks out the first difference.
        if (a.rgb[i] != b.rgb[i] && count++ == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "first at (%zu, %zu): %06x against %06x",
                          i % static_cast<size_t>(a.width), i / static_cast<size_t>(a.width),
                          a.rgb[i], b.rgb[i]);
            first = text;
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " differ, " + first;
}

// One absent file or an unset directory answers false, which makes both fixtures skip instead of
// fail. The files are looked for as .so, although the fixtures load them by .dll names.
bool RealModulesBuilt() {
    const char* dir = std::getenv("KDX_MODULE_DIR");
    if (dir == nullptr) {
        return false;
    }
    for (const char* stem : {"tavow2w", "tavoth32", "zt_serv", "kdx_lib", "kdx_hw"}) {
        if (!std::filesystem::exists(std::filesystem::path(dir) / (std::string(stem) + ".so"))) {
            return false;
        }
    }
    return true;
}

void HostPath::SetUp() {
    if (!RealModulesBuilt()) {
        GTEST_SKIP() << "the host path is not built";
    }
    kdx_host_clear_logs();
    window_ = kdx_host_create_window(kClientWidth, kClientHeight, 0);
    ASSERT_NE(window_, 0);
    // The handle is stored low byte first: 0x1234 would become 0x34, 0x12.
    gdiInfo_[2] = static_cast<uint8_t>(window_);
    gdiInfo_[3] = static_cast<uint8_t>(window_ >> 8);
    kdx_host_export("SWDEVICE", "_GDIINFO", gdiInfo_.data());
    adapter_ = kdx_host_load_module("tavow2w.dll");
    ASSERT_NE(adapter_, nullptr);
    hw_ = kdx_host_load_module("kdx_hw.dll");
    ASSERT_NE(hw_, nullptr);
    // Starts at a failing value, so a GINIT that leaves the status unwritten does not pass for
    // success.
    int16_t status = -1;
    char text[2] = {};
    Entry<decltype(&GINIT)>("GINIT")(0, 0, 0, 0, 0, &status, text);
    ASSERT_EQ(status, 0);
    auto setEntry = Entry<decltype(&SPALRGB)>("SPALRGB");
    for (int i = 0; i < kPaletteSize; ++i) {
        const uint32_t c = PaletteRgb(i);
        setEntry(static_cast<int16_t>(i), static_cast<int16_t>(c >> 16),
                 static_cast<int16_t>((c >> 8) & 0xFF), static_cast<int16_t>(c & 0xFF));
    }
    Entry<decltype(&REALIZEPAL)>("REALIZEPAL")();
    std::array<uint8_t, 8> pick{};
    Entry<decltype(&DL_SET_PICKID)>("DL_SET_PICKID")(pick.data());  // ends the logo
    Entry<decltype(&CPYMEM2SCR)>("CPYMEM2SCR")();
    Flush();
}

// Each handle is tested because setup may have stopped before setting it. GCLOSE is reached
// through the adapter, so it has to run before that module is freed.
void HostPath::TearDown() {
    if (adapter_ != nullptr) {
        Entry<decltype(&GCLOSE)>("GCLOSE")();
        kdx_host_free_module(adapter_);
    }
    if (hw_ != nullptr) {
        kdx_host_free_module(hw_);
    }
    if (window_ != 0) {
        kdx_host_destroy_window(window_);
    }
}

void HostPath::Flush() {
    int16_t r = 0, g = 0, b = 0;
    Entry<decltype(&QPALRGB)>("QPALRGB")(0, &r, &g, &b);
}

Picture HostPath::Window() const {
    return ReadWindow(window_);
}

uint8_t HostPath::Frame(int x, int row) const {
    const uint8_t* frame = FrameBuffer(hw_, window_);
    // 0xEE is no palette index, so a missing frame buffer fails a comparison with one. PaletteRgb
    // wraps it, however: 238 % 16 = 14, so FrameAsPicture would show entry 14 everywhere.
    return frame == nullptr ? 0xEE : frame[static_cast<size_t>(row) * kFrameStride + x];
}

Picture HostPath::FrameAsPicture() const {
    Picture picture{kClientWidth, kClientHeight, {}};
    for (int y = 0; y < kClientHeight; ++y) {
        for (int x = 0; x < kClientWidth; ++x) {
            picture.rgb.push_back(PaletteRgb(Frame(x, y)));
        }
    }
    return picture;
}

void DirectServer::SetUp() {
    if (!RealModulesBuilt()) {
        GTEST_SKIP() << "the server path is not built";
    }
    kdx_host_clear_logs();
    window_ = kdx_host_create_window(kClientWidth, kClientHeight, 0);
    ASSERT_NE(window_, 0);
    server_ = kdx_host_load_module("zt_serv.dll");
    ASSERT_NE(server_, nullptr);
    hw_ = kdx_host_load_module("kdx_hw.dll");
    ASSERT_NE(hw_, nullptr);
    dispatch_ = reinterpret_cast<DispatchZentarEventProc>(
        kdx_host_get_proc(server_, "DispatchZentarEvent"));
    auto open =
        reinterpret_cast<OpenZentarServerProc>(kdx_host_get_proc(server_, "OpenZentarServer"));
    ASSERT_NE(dispatch_, nullptr);
    ASSERT_NE(open, nullptr);
    token_ = open(kThunkOwnerKey, window_, 0);
    ASSERT_NE(token_, kNoServerInstance);
}

void DirectServer::TearDown() {
    // Setup obtains the token last, so a valid one also means that server_ and dispatch_ are set.
    if (token_ != kNoServerInstance) {
        auto close = reinterpret_cast<CloseZentarServerProc>(
            kdx_host_get_proc(server_, "CloseZentarServer"));
        Records records;
        records.Add(stream::kCodeGclose, stream::kGcloseLength);
        Run(records);
        close(kThunkOwnerKey, token_);
    }
    for (void* module : {hw_, server_}) {
        if (module != nullptr) {
            kdx_host_free_module(module);
        }
    }
    if (window_ != 0) {
        kdx_host_destroy_window(window_);
    }
}

void DirectServer::Run(Records& records) {
    dispatch_(token_, records.Count(), records.Data());
}

void DirectServer::Send(int16_t code, int16_t length, std::initializer_list<int32_t> words) {
    Records records;
    const size_t at = records.Add(code, length);
    // Words are written two bytes apart, the third at kParameters + 4. The length passed in must
    // have room for them.
    size_t offset = stream::kParameters;
    for (int32_t word : words) {
        records.Word(at, offset, word);
        offset += 2;
    }
    Run(records);
}

void DirectServer::Bind() {
    Records records;
    // Kept as an offset, not a pointer: later calls to Add may move the bytes, and the answer is
    // read here after the dispatch.
    const size_t ginit = records.Add(stream::kCodeGinit, stream::kGinitLength);
    for (int i = 0; i < kPaletteSize; ++i) {
        const uint32_t c = PaletteRgb(i);
        const size_t entry = records.Add(stream::kCodeSpalrgb, stream::kSpalrgbLength);
        records.Word(entry, stream::kSpalrgbIndex, i);
        records.Word(entry, stream::kSpalrgbRed, static_cast<int32_t>(c >> 16));
        records.Word(entry, stream::kSpalrgbGreen, static_cast<int32_t>((c >> 8) & 0xFF));
        records.Word(entry, stream::kSpalrgbBlue, static_cast<int32_t>(c & 0xFF));
    }
    records.Add(stream::kCodeRealizepal, stream::kRealizepalLength);
    records.Add(stream::kCodeDlSetPickid, stream::kDlSetPickidLength);  // ends the logo
    records.Add(stream::kCodeCpymem2scr, stream::kCpymem2scrLength);
    Run(records);
    ASSERT_EQ(records.AnswerWord(ginit, stream::kGinitStatus), stream::kGinitReady);
}

Picture DirectServer::Window() const {
    return ReadWindow(window_);
}

uint8_t DirectServer::Frame(int x, int row) const {
    const uint8_t* frame = FrameBuffer(hw_, window_);
    return frame == nullptr ? 0xEE : frame[static_cast<size_t>(row) * kFrameStride + x];
}

}  // namespace kdx::test
