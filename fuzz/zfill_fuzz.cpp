// The polygon filler over arbitrary polygons: a count, flags and edge mask,
// then vertices, drawn into a depth region of a small window (and, when the
// first byte asks, into a private buffer region instead).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kdx/host.h"
#include "kdx/kdx_lib.h"
#include "kdx/kdx_zf.h"

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;
// Vertices beyond this are not read from the input (the filler itself takes
// any count its record holds).
constexpr size_t kMaxVertices = 300;

struct Modules {
    void* lib = nullptr;
    void* zf = nullptr;
    LibWindow* window = nullptr;
    kdx::zf::OpenZBufferProc openZBuffer = nullptr;
    kdx::zf::CloseZBufferProc closeZBuffer = nullptr;
    kdx::zf::FillPolygonProc fill = nullptr;
    kdx::zf::CloseProc close = nullptr;
    kdx::lib::UnregisterWindow unregisterWindow = nullptr;
};

Modules& Loaded();

void Stop() {
    Modules& m = Loaded();
    m.close();
    m.unregisterWindow(m.window);
    kdx_host_free_module(m.zf);
    kdx_host_free_module(m.lib);
}

Modules& Loaded() {
    static Modules modules = [] {
        Modules m;
        m.lib = kdx_host_load_module("kdx_lib.dll");
        m.zf = kdx_host_load_module("kdx_zf.dll");
        const uint16_t window = kdx_host_create_window(kWidth, kHeight, 0);
        if (m.lib == nullptr || m.zf == nullptr || window == 0) {
            __builtin_trap();  // the modules must be found (KDX_MODULE_DIR)
        }
        m.window = reinterpret_cast<kdx::lib::RegisterWindow>(
            kdx_host_get_proc(m.lib, "LIB_RegisterWindow"))(window, 0);
        m.unregisterWindow = reinterpret_cast<kdx::lib::UnregisterWindow>(
            kdx_host_get_proc(m.lib, "LIB_UnregisterWindow"));
        m.openZBuffer =
            reinterpret_cast<kdx::zf::OpenZBufferProc>(kdx_host_get_proc(m.zf, "KZF_OpenZBuffer"));
        m.closeZBuffer = reinterpret_cast<kdx::zf::CloseZBufferProc>(
            kdx_host_get_proc(m.zf, "KZF_CloseZBuffer"));
        m.fill = reinterpret_cast<kdx::zf::FillPolygonProc>(
            kdx_host_get_proc(m.zf, "KZF_Z_FillPolygon"));
        m.close = reinterpret_cast<kdx::zf::CloseProc>(kdx_host_get_proc(m.zf, "KZF_Close"));
        std::atexit(&Stop);
        return m;
    }();
    return modules;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = 1 + sizeof(kdx::zf::ZfPolygon);
    if (size < kHead) {
        return 0;
    }
    Modules& m = Loaded();
    const uint32_t region = data[0] & 1u ? kdx::zf::ZBUF_PRIVATE | kdx::zf::ZBUF_DEPTH
                                         : kdx::zf::ZBUF_FRAME | kdx::zf::ZBUF_DEPTH;
    const size_t vertices = std::min((size - kHead) / sizeof(kdx::zf::ZfVertex), kMaxVertices);
    // The record holds exactly the vertices its count names (at most those given).
    kdx::zf::ZfPolygon head{};
    std::memcpy(&head, data + 1, sizeof head);
    head.count = static_cast<uint32_t>(std::min<size_t>(head.count, vertices));
    std::vector<unsigned char> record(sizeof head + head.count * sizeof(kdx::zf::ZfVertex));
    std::memcpy(record.data(), &head, sizeof head);
    std::memcpy(record.data() + sizeof head, data + kHead, head.count * sizeof(kdx::zf::ZfVertex));
    if (m.openZBuffer(m.window, region, 4, 2, kWidth - 8, kHeight - 6) == 0) {
        m.fill(reinterpret_cast<kdx::zf::ZfPolygon*>(record.data()));
        m.closeZBuffer();
    }
    return 0;
}
